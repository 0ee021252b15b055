// The manual pages, English and Portuguese, against --help: every option the help shows has its
// entry under OPTIONS, and no other; the exit statuses the help lists are the pages' own.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/CommandLine.h"

namespace {

using Names = std::set<std::string>;

// Reads the whole page at once; a path that can't be opened gives an empty string, and the test
// stops on that before comparing anything.
std::string pageText(const std::string& relative) {
    std::ifstream in(std::string(CONVERSOR_PACKAGING_DIR) + "/" + relative);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page's lines from the ".SH" heading (one of `headings`) to the next one.
std::vector<std::string> section(const std::string& page, const Names& headings) {
    std::vector<std::string> lines;
    std::istringstream in(page);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH ", 0) == 0) {
            std::string heading = line.substr(4);
            // Headings with spaces are quoted in roff, so the first and last characters are cut:
            // .SH "EXIT STATUS" becomes EXIT STATUS.
            if (heading.size() >= 2 && heading.front() == '"') heading = heading.substr(1, heading.size() - 2);
            // Every .SH line resets the flag, so a section ends at the next heading, whatever it
            // is, and lines before the first heading are never kept.
            inside = headings.count(heading) > 0;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

// What each ".TP" entry of a section names: the line after it.
std::vector<std::string> entryTags(const std::vector<std::string>& lines) {
    std::vector<std::string> tags;
    // Stopping at the second-last line means a .TP on the very last line, with no tag after it, is
    // skipped rather than read past the end.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == ".TP") tags.push_back(lines[i + 1]);
    return tags;
}

Names matches(const std::string& text, const std::regex& pattern) {
    // Keeps capture group 1 of each match in a set, so an option or number that appears more than
    // once counts once.
    Names found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1]);
    return found;
}

// Any --name token anywhere in the usage text counts, so an option named only in running prose is
// still expected on the pages; a trailing = or space ends the name.
Names helpOptions() { return matches(app::usageText(), std::regex(R"((--[a-z][a-z-]*))")); }

Names helpExitStatuses() {
    const std::string help = app::usageText();
    // Only numbers after this label are taken as statuses, so numbers earlier in the help are not.
    const std::size_t from = help.find("Saída:");
    EXPECT_NE(from, std::string::npos) << help;
    return matches(help.substr(from), std::regex(R"(\b([0-9]+)\b)"));
}

Names pageOptions(const std::string& page, const Names& headings) {
    Names found;
    // Roff escapes each hyphen as \-, so the captured name may hold backslashes; the tag must open
    // with .B or .BI, and tags of other forms are skipped.
    const std::regex option(R"(^\.BI? +\\-\\-([a-z][a-z\\-]*))");
    for (const std::string& tag : entryTags(section(page, headings))) {
        std::smatch match;
        if (!std::regex_search(tag, match, option)) continue;
        std::string name = match[1];
        // Turns the roff escapes back into hyphens, so net\-timeout becomes net-timeout before the
        // leading -- is added.
        for (std::size_t at; (at = name.find("\\-")) != std::string::npos;) name.replace(at, 2, "-");
        found.insert("--" + name);
    }
    return found;
}

Names pageExitStatuses(const std::string& page, const Names& headings) {
    Names found;
    for (const std::string& tag : entryTags(section(page, headings)))
        for (const std::string& status : matches(tag, std::regex(R"(\b([0-9]+)\b)"))) found.insert(status);
    return found;
}

struct PageCase {
    const char* name;
    std::string file;
    Names options;  // the OPTIONS section's heading
    Names exitStatus;
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

class ManualPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(ManualPage, DocumentsEveryOptionAndExitStatusTheHelpShows) {
    const std::string page = pageText(GetParam().file);
    ASSERT_FALSE(page.empty()) << GetParam().file;
    const Names options = helpOptions();
    // A floor on the count keeps an empty or near-empty help list from matching a page that has
    // few or no entries.
    ASSERT_GE(options.size(), 10u) << ::testing::PrintToString(options);
    EXPECT_EQ(pageOptions(page, GetParam().options), options);
    const Names statuses = helpExitStatuses();
    EXPECT_EQ(statuses, (Names{"0", "1", "2", "3", "130", "143"}));
    EXPECT_EQ(pageExitStatuses(page, GetParam().exitStatus), statuses);
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPage,
                         ::testing::Values(PageCase{"English", "conversor.1", {"OPTIONS"}, {"EXIT STATUS"}},
                                           PageCase{
                                               "Portuguese", "pt_BR/conversor.1", {"OPÇÕES"}, {"STATUS DE SAÍDA"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
