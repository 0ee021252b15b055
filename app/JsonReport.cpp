/*
 * Builds the run's JSON report and writes it to disk. reportObject turns a RunRecord into one
 * object through the small converters below, and each optional part becomes null when absent.
 * ReportFile checks the path and opens a QSaveFile before the run, so the target is untouched
 * until commit. writeStarted then commits a separate file marked running, and write commits the
 * first file at the end. The calls go in that order: open, writeStarted, write.
 */
#include "app/JsonReport.h"

#include "app/DeviceNames.h"
#include "values/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace app {

namespace {

QString text(const std::string& bytes) { return QString::fromStdString(bytes); }

// A count of 0 or less gives null even when a text was kept. For example, refused 0 with a
// firstRefusal set still yields "first_refusal": null.
QJsonValue countedText(long long count, const std::string& first) {
    return count > 0 ? QJsonValue(text(first)) : QJsonValue(QJsonValue::Null);
}

// "replicated" is the negation of notReplicated, so a table that was replicated normally reads
// true.
QJsonObject tableObject(const conversion::TableResult& table) {
    QJsonArray missing;
    for (const std::string& column : table.missingColumns) missing.append(text(column));
    return QJsonObject{
        {"name", text(table.table)},
        {"outcome", QString::fromLatin1(conversion::outcomeName(table.outcome))},
        {"rows_read", table.read},
        {"rows_inserted", table.inserted},
        {"rows_refused", table.refused},
        {"first_refusal", countedText(table.refused, table.firstRefusal)},
        {"values_adjusted", table.adjusted},
        {"first_warning", countedText(table.adjusted, table.firstWarning)},
        {"missing_columns", missing},
        {"seconds", table.seconds},
        {"replicated", !table.notReplicated},
        {"fragmented", table.fragmented},
        {"commit_answer_lost", table.commitAnswerLost},
        {"parts", table.parts},
    };
}

// Each result completes a Portuguese sentence after "é" ("é um socket"). Every type not listed
// here, including a regular file, falls to the default.
const char* kindName(std::filesystem::file_type type) {
    switch (type) {
    case std::filesystem::file_type::directory: return "uma pasta";
    case std::filesystem::file_type::fifo: return "um pipe (FIFO)";
    case std::filesystem::file_type::character: return "um dispositivo de caracteres";
    case std::filesystem::file_type::block: return "um dispositivo de blocos";
    case std::filesystem::file_type::socket: return "um socket";
    default: return "um arquivo especial";
    }
}

// The rename that replaces the report would put a regular file in place of whatever the path
// names: a device node, a pipe whose reader would get nothing. Only a regular file, or nothing
// yet, may be replaced.
void refuseSpecialFile(const std::string& path) {
    // Reserved device names are refused first, before the file system is asked about the path.
    refuseDeviceName(path);
    std::error_code error;
    // status follows links, so a link to a regular file passes. On error it reports none or
    // not_found, which exists() takes as absent, so a path that cannot be examined is left for the
    // open to report.
    const std::filesystem::file_status target = std::filesystem::status(path, error);
    if (!std::filesystem::exists(target) || std::filesystem::is_regular_file(target)) return;
    // symlink_status does not follow the link, so the message can say whether the path itself is a
    // link to the special file.
    const bool link = std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
    throw ReportPathRefused("o relatório '" + path + "' não é um arquivo comum: " +
                            (link ? "é um link simbólico para " : "é ") + kindName(target.type()));
}

// The report's folder must be there already: the program makes none.
void refuseMissingFolder(const std::string& path) {
    // For a bare name like "relatorio.json", parent_path is empty: the report goes to the working
    // folder and there is nothing to check.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) return;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (!std::filesystem::exists(status))
        throw ReportPathRefused("a pasta do relatório '" + folder.string() + "' não existe");
    if (!std::filesystem::is_directory(status))
        throw ReportPathRefused("o relatório '" + path + "' não está numa pasta: '" + folder.string() + "' é " +
                                kindName(status.type()));
}

// Why a report could not be written, in the program's words: the system's own are English.
std::string writeFailureReason(const QFileDevice& file, const std::string& path) {
    // The folder is the absolute parent of the report path, so a relative name is judged against
    // the working folder.
    const QFileInfo folder(QFileInfo(QString::fromStdString(path)).absolutePath());
    // A permissions error, or a folder that cannot be written, gives the permission text before
    // any other reason. A write error is only reported when neither holds.
    if (file.error() == QFileDevice::PermissionsError || !folder.isWritable())
        return "sem permissão para gravar na pasta " + QDir::toNativeSeparators(folder.filePath()).toStdString();
    if (file.error() == QFileDevice::WriteError) return "a gravação falhou (disco cheio?)";
    return "o arquivo não pôde ser criado";
}

QJsonValue encryptionValue(const std::optional<db::LinkEncryption>& encryption) {
    if (!encryption) return QJsonValue(QJsonValue::Null);
    return QJsonObject{{"protocol", text(encryption->protocol)}, {"cipher", text(encryption->cipher)}};
}

QJsonValue clusterValue(const std::optional<conversion::ClusterNode>& cluster) {
    if (!cluster) return QJsonValue(QJsonValue::Null);
    return QJsonObject{{"node", text(cluster->node)},
                       {"size", cluster->size},
                       {"status", text(cluster->status)},
                       {"state", text(cluster->state)},
                       {"max_ws_size", cluster->maxWriteSetBytes},
                       {"max_ws_rows", cluster->maxWriteSetRows}};
}

QJsonArray snapshotTables(const std::vector<conversion::SnapshotTable>& tables) {
    QJsonArray array;
    for (const conversion::SnapshotTable& table : tables)
        array.append(QJsonObject{{"name", text(table.name)}, {"engine", text(table.engine)}});
    return array;
}

// Used for the snapshot's texts, where an empty string means the thing did not happen.
QJsonValue nullWhenEmpty(const std::string& value) {
    return value.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text(value));
}

// The source's snapshot as the run took it; null before it was taken.
QJsonValue snapshotValue(const std::optional<conversion::SnapshotDescription>& snapshot) {
    if (!snapshot) return QJsonValue(QJsonValue::Null);
    return QJsonObject{{"consistent", snapshot->consistent()},
                       {"links", snapshot->links},
                       {"start", QString::fromLatin1(conversion::startName(snapshot->start))},
                       {"aligned_by", nullWhenEmpty(snapshot->gate)},
                       {"not_aligned_because", nullWhenEmpty(snapshot->refusal)},
                       {"tables_outside", snapshotTables(snapshot->outside)},
                       {"tables_locked", snapshotTables(snapshot->locked)},
                       {"lock_refused_because", nullWhenEmpty(snapshot->lockRefusal)}};
}

QJsonArray brokenKeysArray(const std::vector<conversion::BrokenForeignKey>& keys) {
    QJsonArray array;
    for (const conversion::BrokenForeignKey& key : keys)
        array.append(QJsonObject{{"name", text(key.name)},
                                 {"table", text(key.table)},
                                 {"referenced_table", text(key.referencedTable)},
                                 {"rows_without_parent", key.failure.empty() ? QJsonValue(key.rows) : QJsonValue()},
                                 {"failure", key.failure.empty() ? QJsonValue() : QJsonValue(text(key.failure))}});
    return array;
}

// What a verify found: null when none was asked.
QJsonValue verifyValue(const std::optional<conversion::VerifyResult>& verify) {
    if (!verify) return QJsonValue(QJsonValue::Null);
    QJsonArray tables;
    for (const conversion::TableVerdict& table : verify->tables) {
        const conversion::TableDifference& d = table.difference;
        QJsonArray examples;
        // Examples are trimmed of surrounding whitespace before they go in.
        for (const std::string& example : d.examples) examples.append(text(std::string(values::trimmed(example))));
        tables.append(QJsonObject{{"name", text(table.table)},
                                  {"verdict", d.agrees() ? QStringLiteral("agrees") : QStringLiteral("differs")},
                                  {"rows", d.expectedRows},
                                  {"missing", d.missing},
                                  {"extra", d.extra},
                                  {"different", d.different},
                                  {"examples", examples},
                                  {"seconds", table.seconds}});
    }
    return QJsonObject{{"agrees", verify->agrees()}, {"tables", tables}};
}

}  // namespace

// The outcome is chosen by precedence: running, then succeeded, then interrupted, else failed. A
// record both running and interrupted therefore reads "running". Times are written in UTC with
// milliseconds. "finished" and "failure" are null while the run is running, and "failure" is also
// null after success.
QJsonObject reportObject(const RunRecord& record) {
    QJsonArray tables;
    for (const conversion::TableResult& table : record.result.tables) tables.append(tableObject(table));
    return QJsonObject{
        {"source", text(record.source)},
        {"destination", text(record.destination)},
        {"delete", record.deleteFirst},
        {"started", record.started.toUTC().toString(Qt::ISODateWithMs)},
        {"finished", record.running ? QJsonValue(QJsonValue::Null)
                                    : QJsonValue(record.finished.toUTC().toString(Qt::ISODateWithMs))},
        {"outcome", record.running       ? QStringLiteral("running")
                    : record.succeeded   ? QStringLiteral("succeeded")
                    : record.interrupted ? QStringLiteral("interrupted")
                                         : QStringLiteral("failed")},
        {"failure",
         record.succeeded || record.running ? QJsonValue(QJsonValue::Null) : QJsonValue(text(record.failure))},
        {"source_tls", encryptionValue(record.sourceTls)},
        {"destination_tls", encryptionValue(record.destinationTls)},
        {"destination_cluster", clusterValue(record.result.cluster)},
        {"lanes", record.result.lanes},
        {"source_snapshot", snapshotValue(record.result.snapshot)},
        {"recovered_branches", QJsonObject{{"committed", record.result.recoveredBranches.committed},
                                           {"rolled_back", record.result.recoveredBranches.rolledBack},
                                           {"left", record.result.recoveredBranches.left}}},
        {"tables", tables},
        {"broken_foreign_keys", brokenKeysArray(record.result.brokenKeys)},
        {"verify", verifyValue(record.verify)},
    };
}

// Only names the file; nothing is opened or created until open().
ReportFile::ReportFile(const std::string& path) : path_(path), file_(QString::fromStdString(path)) {}

// The reason is taken from file_'s own error, so fail() describes the report file and not the
// writeStarted copy.
void ReportFile::fail() {
    throw std::runtime_error("Não foi possível gravar o relatório " + path_ + ": " + writeFailureReason(file_, path_));
}

// The folder is checked before the file, so a missing folder gets its own message rather than a
// file-type one. Opening a QSaveFile writes to a temporary file in the same folder, so an existing
// report stays as it was until commit.
void ReportFile::open() {
    refuseMissingFolder(path_);
    refuseSpecialFile(path_);
    if (!file_.open(QIODevice::WriteOnly)) fail();
}

void ReportFile::writeStarted(const RunRecord& record) {
    refuseSpecialFile(path_);
    // A copy, so the caller's record keeps its own running flag.
    RunRecord running = record;
    running.running = true;
    // A file of its own: the one opened for the end stays uncommitted until then.
    QSaveFile file(QString::fromStdString(path_));
    const QByteArray json = QJsonDocument(reportObject(running)).toJson(QJsonDocument::Indented);
    // A short write counts as failure. Commit is the rename that puts the file in place, so any
    // failure leaves the previous report untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        throw std::runtime_error("Não foi possível gravar o relatório " + path_ + ": " +
                                 writeFailureReason(file, path_));
}

void ReportFile::write(const RunRecord& record) {
    // The path may have changed during the run; an uncommitted file leaves nothing behind.
    refuseSpecialFile(path_);
    const QByteArray json = QJsonDocument(reportObject(record)).toJson(QJsonDocument::Indented);
    // commit closes file_, so write is meant for one call after open.
    if (file_.write(json) != json.size() || !file_.commit()) fail();
}

}  // namespace app
