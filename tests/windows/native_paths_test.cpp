// Paths the operator reads on Windows have its separators: "Registro salvo em C:\Users\...".

#include <gtest/gtest.h>

#include <QDir>

#include "app/RunArchive.h"
#include "tests/app/WindowTesting.h"

namespace {

TEST(NativePaths, TheRunsRecordIsNamedWithBackslashes) {
    windowtest::application();
    const QString folder = app::runArchiveFolder();
    EXPECT_TRUE(folder.contains(QLatin1String("\\AppData\\Local\\"))) << folder.toStdString();
    EXPECT_FALSE(folder.contains(QLatin1Char('/'))) << folder.toStdString();
    const app::ArchivedRunPaths paths =
        app::archivedRunPaths(QDateTime(QDate(2025, 3, 1), QTime(12, 0, 0, 120), Qt::UTC));
    EXPECT_EQ(paths.log, folder + QStringLiteral("\\conversao-20250301T120000.120Z.log"));
    EXPECT_EQ(paths.report, folder + QStringLiteral("\\conversao-20250301T120000.120Z.json"));
    // They are the files the record goes to: Windows takes either separator.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(paths.log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(QDir(folder).exists(QStringLiteral("conversao-20250301T120000.120Z.log")));
    file.remove();
}

}  // namespace
