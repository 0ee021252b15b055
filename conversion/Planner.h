#pragma once
// Works out each destination table's plan: the catalog of both sides asked once, then, table by
// table, the skip and not-found judgements and every column's rule. The copy asks for a table's
// plan when it comes to the table, so its lines keep their order and timing.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conversion/ClusterDestination.h"
#include "conversion/NullColumns.h"
#include "conversion/TablePlan.h"
#include "conversion/Triggers.h"
#include "db/Connection.h"
#include "db/Query.h"

namespace conversion {

struct PlanOptions {
    // Each copied table's rows counted (sourceRows): what --plan shows. The copy counts as it reads.
    bool exactCounts = false;
};

class Planner {
public:
    // Both connections on their databases. Only reads.
    Planner(db::Connection& destination, db::Connection& source, const PlanOptions& options = {});

    // The destination's tables and views, in the order "show tables" gives them.
    const std::vector<std::string>& tables() const { return tables_; }
    // The destination's triggers.
    const std::vector<TableTrigger>& triggers() const { return triggers_; }
    // The tables the run will empty with the delete option, as far as the catalogs tell before it
    // starts: the destination's tables that are copied and that the source has too (all of them
    // when the source's catalog does not say).
    std::set<std::string> tablesToEmpty() const;
    // The cluster the destination is a node of, if any.
    const std::optional<ClusterNode>& cluster() const { return cluster_; }
    // Both sides are the same database of the same server: each table is copied into itself.
    bool intoItself() const { return intoItself_; }

    // The tables whose source a run reads: all but those skipped and the destination's views and
    // sequences, in the destination's order.
    std::vector<std::string> tablesRead();

    // One table's plan: startPlan, then finishPlan unless the table is skipped.
    TablePlan plan(const std::string& table, db::Query& source);

    // What the destination's catalog decides: a skipped table's plan, a view's or a sequence's, is complete; any
    // other is not found until finishPlan has seen the source table.
    TablePlan startPlan(const std::string& table);
    // How a source table's columns come onto the source query: opened with no rows (the default),
    // or opened for reading by the copy, so that judging a table costs no question of its own.
    using SourceOpening = std::function<void(db::Query& source, const TablePlan& table)>;

    // The source table judged by opening it on `source` (a query on the source connection): one
    // the source lacks, or one with a column the reads cannot take, is not found; any other failure
    // leaves. A copied table stays open on `source`. The select reads table.instants.selectList().
    void finishPlan(TablePlan& table, db::Query& source, const SourceOpening& open = {});

private:
    struct DestinationColumn {
        std::string name;
        std::string typeText;
        bool autoIncrement = false;
        bool generated = false;
    };
    using Layout = std::vector<DestinationColumn>;
    Layout destinationLayout(const std::string& table);

    db::Connection& destination_;
    db::Connection& source_;
    PlanOptions options_;
    std::vector<std::string> tables_;
    std::map<std::string, Layout> layouts_;
    std::map<std::string, std::string> engines_;
    std::set<std::string> transactional_;
    std::set<std::string> views_;
    std::set<std::string> sequences_;
    std::vector<TableTrigger> triggers_;
    std::optional<ClusterNode> cluster_;
    bool intoItself_ = false;
    std::map<std::string, SourceEstimate> estimates_;
    TimestampColumns timestamps_;
    KeptNulls nulls_;
};

}  // namespace conversion
