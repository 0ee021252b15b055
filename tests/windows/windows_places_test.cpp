// What only the Windows build has: the option files where the MySQL clients look for them on
// Windows, and report paths that name the system's devices.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/DeviceNames.h"
#include "app/JsonReport.h"
#include "db/OptionFiles.h"

namespace {

// WINDIR is put back right after the call and before any ASSERT, because a failed ASSERT returns
// at once and would otherwise leave "D:\Win" in place for the tests that run after it.
TEST(WindowsOptionFiles, TheWindowsFolderThenTheRootOfCThenTheProgramsFolder) {
    const std::string saved = std::getenv("WINDIR") ? std::getenv("WINDIR") : "";
    _putenv_s("WINDIR", "D:\\Win");
    const std::vector<std::string> files = db::standardOptionFiles();
    _putenv_s("WINDIR", saved.c_str());
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files[0], "D:\\Win\\my.ini");
    EXPECT_EQ(files[1], "D:\\Win\\my.cnf");
    EXPECT_EQ(files[2], "C:\\my.ini");
    EXPECT_EQ(files[3], "C:\\my.cnf");
    // The folder this test program runs from.
    EXPECT_TRUE(files[4].ends_with("\\my.ini")) << files[4];
    EXPECT_TRUE(files[5].ends_with("\\my.cnf")) << files[5];
    // Dropping the six characters of "my.ini" and "my.cnf" leaves each file's folder, so both
    // files must sit in the same folder.
    EXPECT_EQ(files[4].substr(0, files[4].size() - 6), files[5].substr(0, files[5].size() - 6));
    // A colon can only come from a drive letter here, so the program's folder is given as a full
    // path and not a relative one.
    EXPECT_NE(files[4].find(':'), std::string::npos) << "a full path: " << files[4];
}

// The help names the places the program reads on Windows, and none of Linux's.
TEST(WindowsOptionFiles, TheHelpNamesTheWindowsPlaces) {
    const std::string help = app::usageText();
    for (const char* place :
         {"%WINDIR%\\my.ini", "%WINDIR%\\my.cnf", "C:\\my.ini", "C:\\my.cnf", "my.ini e my.cnf na pasta do programa",
          "--defaults-extra-file ARQUIVO  lê também este arquivo, depois dos outros"})
        EXPECT_NE(help.find(place), std::string::npos) << place;
    // None of the Linux places may appear, and neither may the marks "@FILES@" and "@EXTRA@".
    for (const char* other : {"~/.my.cnf", "/etc/", "@FILES@", "@EXTRA@"})
        EXPECT_EQ(help.find(other), std::string::npos) << other;
}

// One report path, and whether refuseDeviceName must refuse it (true) or let it pass (false).
struct PathCase {
    const char* path;
    bool device;
};

class ReportDeviceNames : public ::testing::TestWithParam<PathCase> {};

// A path that passes must not throw. A refused path must throw ReportPathRefused with the message
// that quotes the path. ADD_FAILURE is reached only when nothing was thrown, and an exception of
// any other type escapes to gtest and fails the test.
TEST_P(ReportDeviceNames, AreRefusedWhereverTheyStand) {
    const PathCase& c = GetParam();
    if (!c.device) {
        EXPECT_NO_THROW(app::refuseDeviceName(c.path));
        return;
    }
    try {
        app::refuseDeviceName(c.path);
        ADD_FAILURE() << c.path << " accepted";
    } catch (const app::ReportPathRefused& refusal) {
        EXPECT_EQ(std::string(refusal.what()),
                  std::string("o relatório '") + c.path + "' não é um arquivo comum: é um dispositivo de caracteres");
    }
}

// Device names are refused in any letter case, with an extension ("lpt9.txt"), with a trailing
// blank ("aux "), as the last part after "/" or "\", and in the "\\.\" namespace. Longer names
// such as "COM10", "console.json" and "nulo" pass, and so does NUL when it is only a folder on the
// way.
INSTANTIATE_TEST_SUITE_P(Paths, ReportDeviceNames,
                         ::testing::Values(PathCase{"NUL", true}, PathCase{"nul", true}, PathCase{"con", true},
                                           PathCase{"C:\\relatorios\\NUL.json", true}, PathCase{"COM1", true},
                                           PathCase{"lpt9.txt", true}, PathCase{"aux ", true},
                                           PathCase{"sub/prn", true}, PathCase{"\\\\.\\pipe\\x", true},
                                           PathCase{"relatorio.json", false}, PathCase{"COM10", false},
                                           PathCase{"console.json", false}, PathCase{"C:\\NUL\\r.json", false},
                                           PathCase{"nulo", false}));

}  // namespace
