#pragma once
// The split prototype: one big source table loaded into one destination table from several links at
// once, by primary-key ranges, in one of the ways that could keep the table atomic:
//
//   plain     one link, one transaction (what the program does today); plain-bulk the same with
//             unique_checks off, InnoDB's bulk load into an empty table
//   xa        one XA branch per link (XA START, inserts, XA END, XA PREPARE), then XA COMMIT on every
//             link; branch 0 is prepared last and committed first, and holds the run's mark in
//             conversor_xa, which tells the next run whether the branches left prepared are to be
//             committed (the mark is there) or rolled back (it is not)
//   shadow    every link loads a shadow table T__carga in transactions of its own, then one RENAME
//             TABLE swaps it in
//   staging   every link loads T__carga, then one transaction copies it into T on the server

#include <string>
#include <vector>

#include "bench/SplitLink.h"

namespace bench {

struct SplitServer {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string database;
};

struct LoadPlan {
    std::string method;
    int links = 1;
    std::string table = "pontos";
    std::vector<std::string> columns;
    long firstKey = 1, lastKey = 0;
    long chunkRows = 200000;
    std::size_t batchRows = 8191;
    std::string gtrid;  // xa: the run's global id
    std::string dieAt;  // a fault test's point: loading, prepared, first-commit; empty: none
};

struct LoadFigures {
    double seconds = 0;  // the whole load, from the first link's login to the table in place
    double loadSeconds = 0;  // until every link had its rows in
    double prepareSeconds = 0;  // xa: the prepares
    double commitWindowMs = 0;  // xa: from the first XA COMMIT's answer to the last's
    double finalSeconds = 0;  // shadow: the rename; staging: the server's copy
};

LoadFigures loadTable(const SplitServer& source, const SplitServer& destination, const LoadPlan& plan);

// What a run finds left by one before it: XA branches of ours still prepared, each committed when
// its run's mark is in conversor_xa and rolled back otherwise; the shadow table dropped.
struct Recovery {
    int committed = 0;
    int rolledBack = 0;
    int ofLiveRuns = 0;  // still held by a session: a run that goes on, left alone
    bool droppedShadow = false;
};
Recovery recoverLeftovers(st_mysql* destination, const std::string& table);
// Our branches XA RECOVER lists: gtrid, bqual.
std::vector<std::pair<std::string, std::string>> preparedBranches(st_mysql* destination);

std::string shadowName(const std::string& table);
void createMarkTable(st_mysql* destination);

}  // namespace bench
