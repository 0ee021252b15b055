#include "app/RunArchive.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

namespace app {

// The local one: on Windows the records stay on this machine rather than roaming with the profile
// (on Linux the two are the same folder).
QString runArchiveFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation); }

ArchivedRunPaths archivedRunPaths(const QDateTime& started) {
    // UTC, as the report's times, with no ":" that some file systems and tools refuse.
    const QString base = QDir(runArchiveFolder())
                             .filePath(QStringLiteral("conversao-") +
                                       started.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'")));
    return {base + QStringLiteral(".log"), base + QStringLiteral(".json")};
}

void archiveRunStart(const RunRecord& record) {
    if (!QDir().mkpath(runArchiveFolder()))
        throw std::runtime_error("Não foi possível criar a pasta " + runArchiveFolder().toStdString());
    ReportFile(archivedRunPaths(record.started).report.toStdString()).writeStarted(record);
}

ArchivedRunPaths archiveRun(const RunRecord& record, const QStringList& logLines) {
    const ArchivedRunPaths paths = archivedRunPaths(record.started);
    if (!QDir().mkpath(runArchiveFolder()))
        throw std::runtime_error("Não foi possível criar a pasta " + runArchiveFolder().toStdString());

    QSaveFile log(paths.log);
    QByteArray text;
    for (const QString& line : logLines) text += line.toUtf8() + '\n';
    if (!log.open(QIODevice::WriteOnly) || log.write(text) != text.size() || !log.commit())
        throw std::runtime_error("Não foi possível gravar o registro " + paths.log.toStdString() + ": " +
                                 log.errorString().toStdString());

    ReportFile report(paths.report.toStdString());
    report.open();
    report.write(record);
    return paths;
}

}  // namespace app
