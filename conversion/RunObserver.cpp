/*
 * Turns a WorkInProgress view into one status line: each table as its step or its row count (with
 * "/total" once counted), then the run's finished and total tables.
 */
#include "conversion/RunObserver.h"

namespace conversion {

std::string workInProgressText(const WorkInProgress& work) {
    std::string text = "Em andamento: ";
    bool first = true;
    for (const TableInWork& table : work.tables) {
        if (!first) text += ", ";
        first = false;
        if (!table.step.empty()) {
            text += table.step;
            continue;
        }
        text += table.table + " " + std::to_string(table.done);
        if (table.total) text += "/" + std::to_string(*table.total);
    }
    // With no table in work the line still ends in the counts.
    if (first) text += "nenhuma tabela";
    return text + " - " + std::to_string(work.finished) + " de " + std::to_string(work.count) + " tabelas prontas";
}

}  // namespace conversion
