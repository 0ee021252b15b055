// --net-timeout and the option files' net-timeout: whole seconds from 1 to a day, the command line's
// winning; anything else is an argument error that names where it came from. --jobs and jobs
// likewise: 1 to 64 tables at once.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "app/CommandLine.h"
#include "app/NetTimeout.h"
#include "app/ConsoleSide.h"

namespace {

// Both sides are always given, so each test varies only the options appended after them.
std::vector<std::string> withTimeout(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--source", "u@h/emp001", "--destination", "u@h/emp000"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

TEST(NetTimeoutOption, TakesWholeSecondsUpToADay) {
    EXPECT_EQ(app::parseCommandLine(withTimeout({"--net-timeout", "5"})).netTimeout, 5u);
    // Both the separate-argument and the = forms are read; 86400, a day in seconds, is the largest
    // accepted.
    EXPECT_EQ(app::parseCommandLine(withTimeout({"--net-timeout=86400"})).netTimeout, 86400u);
    // Left out, the option stays unset rather than taking a value here.
    EXPECT_FALSE(app::parseCommandLine(withTimeout({})).netTimeout.has_value());
    // Zero, signs, fractions, words, an empty value and anything past a day are all refused, 86401
    // being the first such count.
    for (const char* bad : {"0", "-1", "2.5", "abc", "", "86401", "9999999"})
        EXPECT_THROW(app::parseCommandLine(withTimeout({"--net-timeout", bad})), app::UsageError) << bad;
    // A repeat is an error even when both values are valid; the later one does not override the
    // earlier.
    EXPECT_THROW(app::parseCommandLine(withTimeout({"--net-timeout", "5", "--net-timeout", "6"})), app::UsageError);
}

TEST(NetTimeoutOption, ComesFromTheOptionFilesGroups) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string file = folder.filePath("my.cnf").toStdString();
    std::ofstream(file) << "[conversor-source]\nnet-timeout = 30\n[conversor-destination]\nnet-timeout = 12\n";
    db::OptionFileChoice only;
    only.kind = db::OptionFileChoice::Kind::Only;
    only.file = file;
    EXPECT_EQ(app::optionFilesNetTimeout(only), 12u);  // the shorter of the sides'
    const app::ConsoleSide source =
        app::resolveConsoleSide(app::parseServerAddress("u@h/emp001"), db::readClientOptions(only, db::optionGroupsFor("source")));
    // The source side takes 30 from its own group, not the destination's 12.
    EXPECT_EQ(source.netTimeout, 30u);

    // Opening the ofstream truncates the file, so this text replaces the groups above; [conversor]
    // is read for the source side too, which is why its resolution now throws.
    std::ofstream(file) << "[conversor]\nnet-timeout = soon\n";
    EXPECT_FALSE(app::optionFilesNetTimeout(only).has_value());  // the window passes it over
    EXPECT_THROW(app::resolveConsoleSide(app::parseServerAddress("u@h/emp001"),
                                         db::readClientOptions(only, db::optionGroupsFor("source"))),
                 app::UsageError);
}

TEST(JobsOption, TakesOneToSixtyFourTablesAtOnce) {
    EXPECT_EQ(app::parseCommandLine(withTimeout({"--jobs", "1"})).jobs, 1u);
    EXPECT_EQ(app::parseCommandLine(withTimeout({"--jobs=64"})).jobs, 64u);
    EXPECT_FALSE(app::parseCommandLine(withTimeout({})).jobs.has_value());
    // 008 is in range but refused, so leading zeros are not accepted; 65 is the first count over
    // the limit.
    for (const char* bad : {"0", "-1", "2.5", "abc", "", "65", "008"})
        EXPECT_THROW(app::parseCommandLine(withTimeout({"--jobs", bad})), app::UsageError) << bad;
    EXPECT_THROW(app::parseCommandLine(withTimeout({"--jobs", "2", "--jobs", "3"})), app::UsageError);
}

TEST(SplitAboveOption, TakesRowsOrZeroForNever) {
    // Zero is accepted here, unlike for --jobs and --net-timeout.
    EXPECT_EQ(app::parseCommandLine(withTimeout({"--split-above", "0"})).splitAbove, 0);
    EXPECT_EQ(app::parseCommandLine(withTimeout({"--split-above=250000"})).splitAbove, 250000);
    EXPECT_FALSE(app::parseCommandLine(withTimeout({})).splitAbove.has_value());
    // Negative, fractional, exponent and non-numeric values are refused, and so is the 14-digit
    // count.
    for (const char* bad : {"-1", "2.5", "abc", "", "1e6", "99999999999999"})
        EXPECT_THROW(app::parseCommandLine(withTimeout({"--split-above", bad})), app::UsageError) << bad;
    EXPECT_THROW(app::parseCommandLine(withTimeout({"--split-above", "2", "--split-above", "3"})), app::UsageError);
}

TEST(JobsOption, ComesFromTheOptionFilesGroups) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string file = folder.filePath("my.cnf").toStdString();
    std::ofstream(file) << "[conversor]\njobs = 6\n[conversor-destination]\njobs = 3\n";
    db::OptionFileChoice only;
    only.kind = db::OptionFileChoice::Kind::Only;
    only.file = file;
    EXPECT_EQ(app::optionFilesJobs(only), 3u);  // the fewer of the sides'
    const app::ConsoleSide source = app::resolveConsoleSide(app::parseServerAddress("u@h/emp001"),
                                                            db::readClientOptions(only, db::optionGroupsFor("source")));
    // The source side takes the 6 from [conversor]; the destination group's 3 does not reach it.
    EXPECT_EQ(source.jobs, 6u);

    // A word where a count belongs: the window's reader yields nothing, while the console's
    // resolution of the source throws.
    std::ofstream(file) << "[conversor]\njobs = many\n";
    EXPECT_FALSE(app::optionFilesJobs(only).has_value());  // the window passes it over
    EXPECT_THROW(app::resolveConsoleSide(app::parseServerAddress("u@h/emp001"),
                                         db::readClientOptions(only, db::optionGroupsFor("source"))),
                 app::UsageError);
}

}  // namespace
