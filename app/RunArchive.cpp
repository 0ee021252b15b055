#include "app/RunArchive.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

#include "app/AppInfo.h"
#include "app/JsonReport.h"

namespace app {

namespace {

QString timeText(const QDateTime& when) {
    return when.isValid() ? when.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("-");
}

void writeLog(const QString& path, const QByteArray& text) {
    QSaveFile log(path);
    if (!log.open(QIODevice::WriteOnly) || log.write(text) != text.size() || !log.commit())
        throw std::runtime_error("Não foi possível gravar o registro " + path.toStdString() + ": " +
                                 log.errorString().toStdString());
}

}  // namespace

// The local one: on Windows the records stay on this machine rather than roaming with the profile
// (on Linux the two are the same folder). With the system's own separators, as the operator reads
// paths there ("C:\Users\...").
QString runArchiveFolder() {
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

ArchivedRunPaths archivedRunPaths(const QDateTime& started) {
    // UTC, as the report's times, with no ":" that some file systems and tools refuse.
    const QString base =
        QDir::toNativeSeparators(QDir(runArchiveFolder())
                                     .filePath(QStringLiteral("conversao-") +
                                               started.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"))));
    return {base + QStringLiteral(".log"), base + QStringLiteral(".json")};
}

void archiveRunStart(const RunRecord& record) {
    if (!QDir().mkpath(runArchiveFolder()))
        throw std::runtime_error("Não foi possível criar a pasta " + runArchiveFolder().toStdString());
    const ArchivedRunPaths paths = archivedRunPaths(record.started);
    ReportFile(paths.report.toStdString()).writeStarted(record);
    // The log's header as well: a run that never ends still says what it was.
    RunRecord running = record;
    running.running = true;
    writeLog(paths.log, archivedLogText(running, {}));
}

QByteArray archivedLogText(const RunRecord& record, const QStringList& logLines) {
    const QString outcome = record.succeeded     ? QStringLiteral("concluída")
                            : record.interrupted ? QStringLiteral("interrompida")
                            : record.running     ? QStringLiteral("em andamento")
                                                 : QStringLiteral("falhou");
    QStringList lines{
        QStringLiteral("Conversor ") + applicationVersion(),
        QStringLiteral("Origem: ") + QString::fromStdString(record.source),
        QStringLiteral("Destino: ") + QString::fromStdString(record.destination),
        QStringLiteral("Apagar dados ao importar: ") +
            (record.deleteFirst ? QStringLiteral("sim") : QStringLiteral("não")),
        QStringLiteral("Início: ") + timeText(record.started),
        QStringLiteral("Fim: ") + timeText(record.finished),
        QStringLiteral("Resultado: ") + outcome,
        QString(),
    };
    lines += logLines;
    // The window shows waits in Portuguese for as long as they last; the record keeps the servers'
    // own words, which their documentation and a DBA know.
    if (!record.waits.told.empty()) {
        lines << QString() << QStringLiteral("Esperas do servidor:");
        for (const ServerWaits::Wait& wait : record.waits.told)
            lines << QString::fromStdString((wait.place.empty() ? "" : wait.place + " - ") + wait.state + " (" +
                                            std::to_string(wait.seconds) + " s)");
    }
    // A stop already has its line in the log; a failure's text is only in its box.
    if (!record.succeeded && !record.interrupted && !record.failure.empty()) {
        QString failure = QString::fromStdString(record.failure);
        failure.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        lines << QString() << QStringLiteral("Falha: ") + failure;
    }
    QByteArray text;
    for (const QString& line : lines) text += line.toUtf8() + '\n';
    return text;
}

ArchivedRunPaths archiveRun(const RunRecord& record, const QStringList& logLines) {
    const ArchivedRunPaths paths = archivedRunPaths(record.started);
    if (!QDir().mkpath(runArchiveFolder()))
        throw std::runtime_error("Não foi possível criar a pasta " + runArchiveFolder().toStdString());

    writeLog(paths.log, archivedLogText(record, logLines));

    ReportFile report(paths.report.toStdString());
    report.open();
    report.write(record);
    return paths;
}

}  // namespace app
