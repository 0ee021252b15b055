// --net-timeout and the option files' net-timeout: whole seconds from 1 to a day, the command line's
// winning; anything else is an argument error that names where it came from.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "app/CommandLine.h"
#include "app/NetTimeout.h"
#include "app/ConsoleSide.h"

namespace {

std::vector<std::string> withTimeout(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--source", "u@h/emp001", "--destination", "u@h/emp000"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

TEST(NetTimeoutOption, TakesWholeSecondsUpToADay) {
    EXPECT_EQ(app::parseCommandLine(withTimeout({"--net-timeout", "5"})).netTimeout, 5u);
    EXPECT_EQ(app::parseCommandLine(withTimeout({"--net-timeout=86400"})).netTimeout, 86400u);
    EXPECT_FALSE(app::parseCommandLine(withTimeout({})).netTimeout.has_value());
    for (const char* bad : {"0", "-1", "2.5", "abc", "", "86401", "9999999"})
        EXPECT_THROW(app::parseCommandLine(withTimeout({"--net-timeout", bad})), app::UsageError) << bad;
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
    EXPECT_EQ(source.netTimeout, 30u);

    std::ofstream(file) << "[conversor]\nnet-timeout = soon\n";
    EXPECT_FALSE(app::optionFilesNetTimeout(only).has_value());  // the window passes it over
    EXPECT_THROW(app::resolveConsoleSide(app::parseServerAddress("u@h/emp001"),
                                         db::readClientOptions(only, db::optionGroupsFor("source"))),
                 app::UsageError);
}

}  // namespace
