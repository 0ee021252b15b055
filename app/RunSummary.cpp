/*
 * Counts a run's tables into the end box's lines: copied tables, refused rows and adjusted values
 * summed over every table, and the tables not found, with at most ten of their names.
 */
#include "app/RunSummary.h"

#include "values/Text.h"

namespace app {

namespace {

// A box is no list: past these names the rest are counted.
constexpr std::size_t kNamesShown = 10;

std::string namesOf(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i)
        text += (i == 0 ? "" : ", ") + values::printable(names[i]);
    // With 13 names the text is the first ten, then " e mais 3".
    if (names.size() > kNamesShown) text += " e mais " + std::to_string(names.size() - kNamesShown);
    return text;
}

}  // namespace

std::string runSummaryText(const conversion::RunResult& result) {
    long long copied = 0, refused = 0, adjusted = 0;
    std::vector<std::string> notFound;
    for (const conversion::TableResult& table : result.tables) {
        if (table.outcome == conversion::TableOutcome::Copied) ++copied;
        if (table.outcome == conversion::TableOutcome::NotFound) notFound.push_back(table.table);
        // Summed whatever the table's outcome.
        refused += table.refused;
        adjusted += table.adjusted;
    }
    std::string text = "Tabelas copiadas: " + std::to_string(copied) + "\n" +
                       "Registros recusados: " + std::to_string(refused) + "\n" +
                       "Valores ajustados pelo servidor: " + std::to_string(adjusted) + "\n" +
                       "Tabelas não encontradas na origem: " + std::to_string(notFound.size());
    // No parentheses when every table was found.
    if (!notFound.empty()) text += " (" + namesOf(notFound) + ")";
    return text;
}

}  // namespace app
