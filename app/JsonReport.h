#pragma once
// The console's record of a run, as JSON, for whoever moves many companies and keeps the record:
//   source, destination      "user@host:port/database" (never a password)
//   delete                   whether each table was emptied first
//   started, finished        ISO 8601, UTC (finished: null while running)
//   outcome                  "succeeded", "failed" or "interrupted" (stopped on request); "running"
//                            in the report written as the run starts, which the end replaces (a
//                            killed run leaves it); failure: the general error report's text,
//                            "Conversão interrompida.", or null
//   source_tls, destination_tls  {"protocol": "TLSv1.3", "cipher": "..."} for an encrypted link, or null
//   destination_cluster      the Galera cluster the destination is a node of: {"node", "size",
//                            "status", "state", "max_ws_size", "max_ws_rows"}, or null
//   tables                   per destination table, in the run's order: name, outcome (copied,
//                            not_found, skipped, skipped_view, skipped_sequence, failed, interrupted, in_doubt),
//                            rows_read, rows_inserted, rows_refused, first_refusal, values_adjusted, first_warning
//                            (null when its count is 0), missing_columns (destination columns the source lacks),
//                            seconds, replicated (false: its rows stay on the cluster node written to),
//                            fragmented (its transaction replicated to the cluster in fragments),
//                            commit_answer_lost (the link dropped during its commit: copied, failed or
//                            in_doubt then say what a count on a new link told)
//   broken_foreign_keys      the destination's foreign keys left with child rows that have no parent
//                            after a whole run: name, table, referenced_table, rows_without_parent,
//                            failure (the server's message for a key it would not count; its rows then null)

#include <QDateTime>
#include <QJsonObject>
#include <QSaveFile>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/RunRecord.h"

namespace app {

QJsonObject reportObject(const RunRecord& record);

// A report path that names something other than a regular file: a pipe, a device, a folder, a
// socket, or a symbolic link to one of them. What() names the path and what it is.
class ReportPathRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The report's file, opened before the run so that a place it cannot go stops the run before it
// starts; written whole as the run starts (saying it runs, so that a killed run never leaves the
// report of the run before), and again when it ends. It goes to a regular file only: a new one,
// or an existing one (or the one a link leads to) replaced by a rename in its own folder, so a
// reader sees the old report or the new one, never half of one.
class ReportFile {
public:
    explicit ReportFile(const std::string& path);
    void open();  // throws ReportPathRefused, or std::runtime_error saying why
    void writeStarted(const RunRecord& record);  // the same; the record as running
    void write(const RunRecord& record);  // the same; once only

private:
    [[noreturn]] void fail();

    std::string path_;
    QSaveFile file_;
};

}  // namespace app
