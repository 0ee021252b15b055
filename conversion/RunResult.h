#pragma once
// What a run did, table by table: the data behind the run log, for reports.

#include <optional>
#include <string>
#include <vector>

#include "conversion/ClusterDestination.h"
#include "conversion/SnapshotDescription.h"

namespace conversion {

enum class TableOutcome {
    Copied,  // "Tabela: T OK!"
    NotFound,  // "Tabela: T - NÃO ENCONTRADA "
    Skipped,  // "turnos": never copied, never logged
    View,  // a view of the destination: "Tabela: T - VISÃO, ignorada", nothing written through it
    Sequence,  // a sequence of the destination: "Tabela: T - SEQUÊNCIA, ignorada", never written
    Failed,  // the run ended while this table was being copied
    Interrupted,  // the run was stopped while this table was being copied
    InDoubt,  // the link dropped during its commit and nothing could tell whether it was made
    NotStarted,  // several lanes at work: the run ended before any lane came to this table
};

// "copied", "not_found", "skipped", "skipped_view", "skipped_sequence", "failed", "interrupted", "in_doubt",
// "not_started"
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
    bool commitAnswerLost = false;  // the link dropped during its commit: the outcome is what a count told
    int parts = 0;  // filled from this many lanes at once, as one XA transaction (0: by one lane)
};

// A foreign key of the destination that the run left with child rows pointing at no parent row
// (the checks are off during the copy).
struct BrokenForeignKey {
    std::string name;
    std::string table;            // the child table
    std::string referencedTable;  // the parent table
    long long rows = 0;           // child rows, their key columns all set, without a parent row
    std::string failure;          // why it could not be checked (no right to read a table); rows is then 0
};

// What the run found of a killed run's prepared branches and ended before its first table
// (BranchRecovery.h): committed by the killed run's mark, rolled back without one, or left to the
// live run that holds them.
struct RecoveredBranches {
    long long committed = 0;
    long long rolledBack = 0;
    long long left = 0;
};

struct RunResult {
    std::string sourceDatabase;
    std::string destinationDatabase;
    std::vector<TableResult> tables;
    std::optional<ClusterNode> cluster;  // the destination, when it is a node of a Galera cluster
    std::vector<BrokenForeignKey> brokenKeys;  // found after the last table, in the catalog's order
    std::optional<SnapshotDescription> snapshot;  // the source's, once the run has taken it
    int lanes = 1;  // the tables copied at once at most, each on a lane of its own
    RecoveredBranches recoveredBranches;
};

}  // namespace conversion
