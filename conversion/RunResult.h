#pragma once
// What a run did, table by table: the data behind the run log, for reports.

#include <optional>
#include <string>
#include <vector>

#include "conversion/ClusterDestination.h"

namespace conversion {

enum class TableOutcome {
    Copied,     // "Tabela: T OK!"
    NotFound,   // "Tabela: T - NÃO ENCONTRADA "
    Skipped,    // "turnos": never copied, never logged
    Failed,       // the run ended while this table was being copied
    Interrupted,  // the run was stopped while this table was being copied
};

// "copied", "not_found", "skipped", "failed", "interrupted"
const char* outcomeName(TableOutcome outcome);

struct TableResult {
    std::string table;
    TableOutcome outcome = TableOutcome::Failed;
    long long read = 0;      // source rows read
    long long inserted = 0;  // rows the destination took
    long long refused = 0;   // rows the destination refused for their data
    std::string firstRefusal;
    long long adjusted = 0;  // values the server changed on the way in (its warnings)
    std::string firstWarning;
    std::vector<std::string> missingColumns;  // destination columns the source table lacks
    double seconds = 0;
    std::string engine;          // the destination table's engine (copied tables)
    bool notReplicated = false;  // copied into a cluster that keeps its rows on the node written to
    bool fragmented = false;     // its transaction replicated to the cluster in fragments
};

struct RunResult {
    std::string sourceDatabase;
    std::string destinationDatabase;
    std::vector<TableResult> tables;
    std::optional<ClusterNode> cluster;  // the destination, when it is a node of a Galera cluster
};

}  // namespace conversion
