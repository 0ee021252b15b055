#pragma once
// The destination's triggers, and the tables their bodies write. The run fires them: its inserts
// fire a table's INSERT triggers and, with "Apagar dados ao importar", its delete the DELETE ones.
// A trigger that writes another table which the run empties loses what it wrote there, or adds to
// what the copy brings, without a word; the plan names every trigger and the run's log says it.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"

namespace conversion {

struct TableTrigger {
    std::string name;
    std::string table;  // the table it belongs to
    std::string timing;  // BEFORE, AFTER
    std::string event;  // INSERT, UPDATE, DELETE
    std::vector<std::string> writes;  // the tables of this database its body writes, in the body's order
};

// The connection's database's triggers, by table in the catalog's order (those the login may see).
std::vector<TableTrigger> destinationTriggers(db::Connection& destination);

// The tables a trigger body writes: the names after INSERT [INTO], REPLACE [INTO], UPDATE and
// DELETE ... FROM, outside quotes and comments; a name qualified with another database than
// `database` is not this one's. Simple and conservative: a name it may take wrongly only adds to
// what is told.
std::vector<std::string> tablesWrittenBy(std::string_view body, std::string_view database);

// The tables among trigger.writes that are in `emptied` (compared ignoring ASCII case).
std::vector<std::string> emptiedBy(const TableTrigger& trigger, const std::set<std::string>& emptied);

// For --plan, under its table's line:
//   "  gatilho tg_a (AFTER INSERT): grava em b, que esta conversão apaga"
//   "  gatilho tg_c (BEFORE UPDATE)"
std::string triggerPlanLine(const TableTrigger& trigger, const std::set<std::string>& emptied);

// For the run's log, once per trigger that writes a table the run empties:
//   "Aviso: o gatilho tg_a da tabela a grava em b, que esta conversão apaga (Apagar dados ao importar)"
std::string triggerWarningLine(const TableTrigger& trigger, const std::vector<std::string>& emptied);

}  // namespace conversion
