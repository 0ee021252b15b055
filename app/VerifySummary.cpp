/*
 * Builds the verify's summary line from the number of tables whose difference does not agree with
 * the source.
 */
#include "app/VerifySummary.h"

namespace app {

std::string verifySummary(const conversion::VerifyResult& verify) {
    long long differing = 0;
    for (const conversion::TableVerdict& table : verify.tables)
        if (!table.difference.agrees()) ++differing;
    // An empty table list also lands here and reads "0 tabelas conferem com a origem."
    if (differing == 0)
        return "Conferência: " + std::to_string(verify.tables.size()) + " tabelas conferem com a origem.";
    return "Conferência: " + std::to_string(differing) + " de " + std::to_string(verify.tables.size()) +
           " tabelas diferem da origem.";
}

}  // namespace app
