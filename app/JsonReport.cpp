#include "app/JsonReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

namespace app {

namespace {

QString text(const std::string& bytes) { return QString::fromStdString(bytes); }

QJsonValue countedText(long long count, const std::string& first) {
    return count > 0 ? QJsonValue(text(first)) : QJsonValue(QJsonValue::Null);
}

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
    };
}

QJsonValue encryptionValue(const std::optional<db::LinkEncryption>& encryption) {
    if (!encryption) return QJsonValue(QJsonValue::Null);
    return QJsonObject{{"protocol", text(encryption->protocol)}, {"cipher", text(encryption->cipher)}};
}

}  // namespace

QJsonObject reportObject(const RunRecord& record) {
    QJsonArray tables;
    for (const conversion::TableResult& table : record.result.tables) tables.append(tableObject(table));
    return QJsonObject{
        {"source", text(record.source)},
        {"destination", text(record.destination)},
        {"delete", record.deleteFirst},
        {"started", record.started.toUTC().toString(Qt::ISODateWithMs)},
        {"finished", record.finished.toUTC().toString(Qt::ISODateWithMs)},
        {"outcome", record.succeeded ? QStringLiteral("succeeded") : QStringLiteral("failed")},
        {"failure", record.succeeded ? QJsonValue(QJsonValue::Null) : QJsonValue(text(record.failure))},
        {"source_tls", encryptionValue(record.sourceTls)},
        {"destination_tls", encryptionValue(record.destinationTls)},
        {"tables", tables},
    };
}

ReportFile::ReportFile(const std::string& path) : path_(path), file_(QString::fromStdString(path)) {}

void ReportFile::fail() {
    throw std::runtime_error("Não foi possível gravar o relatório " + path_ + ": " +
                             file_.errorString().toStdString());
}

void ReportFile::open() {
    if (!file_.open(QIODevice::WriteOnly)) fail();
}

void ReportFile::write(const RunRecord& record) {
    const QByteArray json = QJsonDocument(reportObject(record)).toJson(QJsonDocument::Indented);
    if (file_.write(json) != json.size() || !file_.commit()) fail();
}

}  // namespace app
