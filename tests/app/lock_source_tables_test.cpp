// --lock-source-tables and the option files' lock-source-tables: off unless asked; a bare name or
// 1, on, true, yes asks; a value that means neither is an argument error that names where it came
// from, and the window passes it over.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "app/CommandLine.h"
#include "app/ConsoleSide.h"
#include "app/LockSourceTables.h"

namespace {

std::vector<std::string> withSides(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--source", "u@h/emp001", "--destination", "u@h/emp000"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

TEST(LockSourceTablesOption, OffUnlessAsked) {
    EXPECT_FALSE(app::parseCommandLine(withSides({})).lockSourceTables);
    EXPECT_TRUE(app::parseCommandLine(withSides({"--lock-source-tables"})).lockSourceTables);
    EXPECT_THROW(app::parseCommandLine(withSides({"--lock-source-tables=1"})), app::UsageError);
    EXPECT_THROW(app::parseCommandLine(withSides({"--lock-source-tables", "--lock-source-tables"})), app::UsageError);
}

TEST(LockSourceTablesOption, ComesFromTheSourcesOptionFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string file = folder.filePath("my.cnf").toStdString();
    db::OptionFileChoice only;
    only.kind = db::OptionFileChoice::Kind::Only;
    only.file = file;
    auto source = [&] {
        return app::resolveConsoleSide(app::parseServerAddress("u@h/emp001"),
                                       db::readClientOptions(only, db::optionGroupsFor("source")));
    };
    struct Case {
        const char* text;
        bool held;
    };
    for (const Case& c :
         {Case{"[conversor-source]\nlock-source-tables\n", true}, Case{"[conversor]\nlock_source_tables = ON\n", true},
          Case{"[conversor-source]\nlock-source-tables = 0\n", false},
          Case{"[conversor-destination]\nlock-source-tables = 1\n", false}}) {
        std::ofstream(file) << c.text;
        EXPECT_EQ(app::optionFilesLockSourceTables(only), c.held) << c.text;
        EXPECT_EQ(source().lockSourceTables, c.held) << c.text;
    }
    std::ofstream(file) << "[conversor-source]\nlock-source-tables = sometimes\n";
    EXPECT_FALSE(app::optionFilesLockSourceTables(only));  // the window passes it over
    EXPECT_THROW(source(), app::UsageError);
}

}  // namespace
