#include "values/RegionalSettings.h"

#include <cctype>
#include <string_view>

#include "values/Text.h"

namespace values {

namespace {

bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Bytes of the UTF-8 character that starts with this byte: a separator may be any character.
std::size_t utf8Length(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (byte >= 0xF0) return 4;
    if (byte >= 0xE0) return 3;
    if (byte >= 0xC0) return 2;
    return 1;
}

// Invisible marks that some locales put around their separators; never a separator themselves.
bool isDirectionMark(std::string_view character) {
    return character == "\u200E" || character == "\u200F" || character == "\u061C";
}

struct NormalizedPattern {
    std::string pattern;
    std::string separator;
    std::string fieldOrder;  // 'd', 'm' and 'y' in the order they first appear
};

// Rewrites a locale's pattern into the classic lowercase letters, its separator into sepMark.
NormalizedPattern normalizePattern(std::string_view in, bool timePattern, char sepMark) {
    NormalizedPattern out;
    bool afterHour = false;
    std::size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        if (c == '\'' || c == '"') {
            const std::size_t close = in.find(c, i + 1);
            const std::size_t end = close == std::string_view::npos ? in.size() : close + 1;
            out.pattern.append(in.substr(i, end - i));
            i = end;
            continue;
        }
        if (startsWithIgnoringCase(in, i, "am/pm") || startsWithIgnoringCase(in, i, "a/p")) {
            const std::size_t length = startsWithIgnoringCase(in, i, "am/pm") ? 5 : 3;
            out.pattern += length == 5 ? "am/pm" : "a/p";
            i += length;
            continue;
        }
        if (isLetter(c)) {
            const char letter = asciiLower(c);
            std::size_t run = 1;
            while (i + run < in.size() && asciiLower(in[i + run]) == letter) ++run;
            i += run;
            switch (letter) {
            case 'd':
            case 'y':
                // A two-digit year would lose the century of every date written, and read back
                // through a cut-off: the year is always written whole.
                out.pattern.append(letter == 'y' && !timePattern && run < 4 ? 4 : run, letter);
                if (out.fieldOrder.find(letter) == std::string::npos) out.fieldOrder += letter;
                afterHour = false;
                break;
            case 'm':
                // Upper-case M is the month in a locale's patterns; any m after an hour, or in a
                // time pattern, is the minutes.
                if (!(c == 'M' && !timePattern) && (afterHour || timePattern)) {
                    out.pattern.append(run, 'n');
                } else {
                    out.pattern.append(run, 'm');
                    if (out.fieldOrder.find('m') == std::string::npos) out.fieldOrder += 'm';
                }
                afterHour = false;
                break;
            case 'h':
                out.pattern.append(run > 2 ? 2 : run, 'h');
                afterHour = true;
                break;
            case 'n':
            case 's':
            case 'z':
                out.pattern.append(run, letter);
                afterHour = false;
                break;
            case 'a':
                if (i < in.size() && asciiLower(in[i]) == 'p') ++i;
                out.pattern += "am/pm";
                break;
            case 't':
                // a time zone: never written
                while (!out.pattern.empty() && out.pattern.back() == ' ') out.pattern.pop_back();
                break;
            default:
                out.pattern.append(in.substr(i - run, run));
                break;
            }
            continue;
        }
        const std::string_view character = in.substr(i, utf8Length(c));
        if (c != ' ' && !isDirectionMark(character) && out.separator.empty() && !out.pattern.empty())
            out.separator = std::string(character);
        if (character == out.separator) {
            out.pattern += sepMark;
        } else if (c == '/' || c == ':') {
            out.pattern += '\'';
            out.pattern += c;
            out.pattern += '\'';
        } else {
            out.pattern.append(character);
        }
        i += character.size();
    }
    while (!out.pattern.empty() && out.pattern.back() == ' ') out.pattern.pop_back();
    while (!out.pattern.empty() && out.pattern.front() == ' ') out.pattern.erase(0, 1);
    return out;
}

}  // namespace

RegionalSettings makeRegionalSettings(const std::string& decimalSymbol, const std::string& shortDatePattern,
                                      const std::string& longTimePattern) {
    RegionalSettings settings;
    settings.decimalSymbol = decimalSymbol;

    const NormalizedPattern date = normalizePattern(shortDatePattern, false, '/');
    settings.shortDateFormat = date.pattern;
    if (!date.separator.empty()) settings.dateSeparator = date.separator;
    if (!date.fieldOrder.empty() && date.fieldOrder[0] == 'y')
        settings.dateOrder = DateOrder::YearMonthDay;
    else if (date.fieldOrder.find('m') < date.fieldOrder.find('d'))
        settings.dateOrder = DateOrder::MonthDayYear;
    else
        settings.dateOrder = DateOrder::DayMonthYear;

    const NormalizedPattern time = normalizePattern(longTimePattern, true, ':');
    settings.longTimeFormat = time.pattern;
    if (!time.separator.empty()) settings.timeSeparator = time.separator;
    return settings;
}

}  // namespace values
