#pragma once
// What a run does with one destination table, decided before any of it is written: whether it is
// copied, what the catalog says of it, and how each of its columns gets its value. The copy
// carries it out; the plan printed by --plan is the same object.

#include <optional>
#include <string>
#include <vector>

#include "conversion/ColumnRules.h"
#include "conversion/DeclaredType.h"
#include "conversion/NullColumns.h"
#include "conversion/RunResult.h"
#include "conversion/ServerDateText.h"
#include "conversion/SourceTable.h"
#include "conversion/TimestampInstants.h"
#include "conversion/Triggers.h"

namespace conversion {

// Why a column is left out of the insert, its value left to the server.
enum class ServerFill {
    None,           // it takes part
    Idponto,        // "idponto", which the destination gives
    AutoIncrement,  // an AUTO_INCREMENT column the source table lacks: the server numbers the rows
    Generated,      // a generated column (VIRTUAL, STORED, PERSISTENT): the server computes it
};

// One destination column, everything the copy needs of it held once: its name and declared type,
// how the server fills it when it takes no part, the source field its value is read from, and the
// form the value is bound in.
struct ColumnPlan {
    std::string name;
    DeclaredType type;
    ServerFill serverFill = ServerFill::None;
    bool autoIncrement = false;  // declared AUTO_INCREMENT
    // How its value is read and bound (see ColumnRules.h). A nullable column whose fallback the
    // destination would not take as it is keeps a NULL (form.keepsNull, see NullColumns.h);
    // a column that takes no part has no date form.
    ColumnForm form;
    NullKept nullKept = NullKept::No;  // why form.keepsNull
    // A TIMESTAMP column fed a wall clock (a DATETIME, a text) in a table whose session is on UTC for
    // its instants: the wall clock is read in the destination session's own zone (see TableCopier).
    bool destinationClock = false;
    bool controle = false;    // "controle" of "pontos": the controle rule follows the column's own
    bool inSource = true;     // false: the source table lacks it, so every row gets the fallback
    int sourceField = -1;     // the source field its value is read from (an instant's extra field); -1: none
    // A split table's AUTO_INCREMENT id, numbered by the run in the source's order as one lane's
    // inserts would have the server number it (SplitTable.h); it then takes part.
    bool numberedByRun = false;

    // Whether the insert names it (see serverFill).
    bool takesPart() const { return serverFill == ServerFill::None; }
};

struct TablePlan {
    std::string table;
    // The table the rows go into: the table itself (empty), or a verify's twin of it.
    std::string insertInto;
    const std::string& target() const { return insertInto.empty() ? table : insertInto; }
    TableOutcome outcome = TableOutcome::NotFound;  // Copied, NotFound, Skipped, View or Sequence
    long long sourceRows = 0;                       // Copied, when the planner was asked for exact counts
    std::string engine;                             // the destination table's engine
    bool transactional = false;                     // its engine has transactions
    bool controleRule = false;                      // "pontos": the controle rule follows the column rules
    bool readWhole = false;                         // copied into itself: its rows are read before any is written
    std::optional<SourceEstimate> estimate;         // the source's statistics, when they tell
    InstantReads instants;                          // the source TIMESTAMPs read as instants
    // Copied only, in the destination's order: the one list of the table's columns, which the
    // insert, its values and the plan's lines all read.
    std::vector<ColumnPlan> columns;
    std::vector<TableTrigger> triggers;  // the destination table's own
};

}  // namespace conversion
