#pragma once
// What a run does with one destination table, decided before any of it is written: whether it is
// copied, what the catalog says of it, and how each of its columns gets its value. The copy
// carries it out; the plan printed by --plan is the same object.

#include <optional>
#include <string>
#include <utility>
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

struct ColumnPlan {
    std::string name;
    DeclaredType type;
    bool takesPart = true;   // false: see serverFill
    ServerFill serverFill = ServerFill::None;
    bool autoIncrement = false;  // declared AUTO_INCREMENT
    DestinationKind kind = DestinationKind::Text;
    bool numberText = false;  // a number column of the text kind (DeclaredType::numberText)
    ServerDateForm dateForm = ServerDateForm::None;  // a temporal column fed from a date or time
    int fractionDigits = 0;  // the fraction of a second the column holds (see ColumnForm)
    bool wholeNumber = false;  // a YEAR or BIT column fed from an integer or a BIT
    bool keepsNull = false;  // a source NULL stays NULL (see NullColumns.h)
    NullKept nullKept = NullKept::No;  // and why
    // A TIMESTAMP column fed a wall clock (a DATETIME, a text) in a table whose session is on UTC for
    // its instants: the wall clock is read in the destination session's own zone (see TableCopier).
    bool destinationClock = false;
    bool controle = false;    // "controle" of "pontos": the controle rule follows the column's own
    bool inSource = true;     // false: the source table lacks it, so every row gets the fallback
    int sourceField = -1;     // the source field its value is read from (an instant's extra field); -1: none

    ColumnForm form() const { return ColumnForm{kind, numberText, dateForm, fractionDigits, wholeNumber, keepsNull}; }
};

struct TablePlan {
    std::string table;
    TableOutcome outcome = TableOutcome::NotFound;  // Copied, NotFound, Skipped, View or Sequence
    long long sourceRows = 0;                       // Copied, when the planner was asked for exact counts
    std::string engine;                             // the destination table's engine
    bool transactional = false;                     // its engine has transactions
    bool controleRule = false;                      // "pontos": the controle rule follows the column rules
    bool readWhole = false;                         // copied into itself: its rows are read before any is written
    std::optional<SourceEstimate> estimate;         // the source's statistics, when they tell
    InstantReads instants;                          // the source TIMESTAMPs read as instants
    std::vector<ColumnPlan> columns;                // Copied only, in the destination's order
    std::vector<TableTrigger> triggers;             // the destination table's own

    // Name and declared type of every column the insert names, in the destination's order.
    std::vector<std::pair<std::string, DeclaredType>> insertLayout() const {
        std::vector<std::pair<std::string, DeclaredType>> pairs;
        for (const ColumnPlan& column : columns)
            if (column.takesPart) pairs.emplace_back(column.name, column.type);
        return pairs;
    }
};

}  // namespace conversion
