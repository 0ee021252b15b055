/*
 * Turns a SnapshotDescription into Portuguese text: snapshotLogLines gives the warnings said once
 * as the run starts, and snapshotPlanLines gives the plan's description of how the read links
 * began. startName gives each Start its fixed name, and tableList formats the table lists that
 * both use.
 */
#include "conversion/SnapshotDescription.h"

namespace conversion {

namespace {

// Joins tables as "name (engine)" with ", ", e.g. m/MyISAM and n/Aria give "m (MyISAM), n (Aria)";
// an empty vector gives an empty string.
std::string tableList(const std::vector<SnapshotTable>& tables) {
    std::string list;
    for (const SnapshotTable& table : tables)
        list += (list.empty() ? "" : ", ") + table.name + " (" + table.engine + ")";
    return list;
}

}  // namespace

const char* startName(SnapshotDescription::Start start) {
    switch (start) {
    case SnapshotDescription::Start::Together: return "together";
    case SnapshotDescription::Start::OneLink: return "one_link";
    case SnapshotDescription::Start::OneAfterAnother: return "one_after_another";
    case SnapshotDescription::Start::None: return "none";
    }
    // Reached only if start holds a value outside the four enumerators the switch covers.
    return "none";
}

std::vector<std::string> snapshotLogLines(const SnapshotDescription& snapshot) {
    using Start = SnapshotDescription::Start;
    std::vector<std::string> lines;
    // With no snapshot this is the only line; outside, locked and lockRefusal are not reported.
    if (snapshot.start == Start::None) {
        lines.push_back("Origem: sem instantâneo da origem (" + snapshot.refusal +
                        "): cada tabela é lida como estiver quando a cópia chegar a ela");
        return lines;
    }
    // Together or OneLink with nothing outside, nothing locked and no lockRefusal yields an empty
    // vector.
    if (snapshot.start == Start::OneAfterAnother)
        lines.push_back("Origem: as " + std::to_string(snapshot.links) +
                        " conexões de leitura começaram uma após a outra, sem um instante comum (" + snapshot.refusal +
                        "): o que outro programa gravou entre elas pode estar numa tabela e "
                        "faltar em outra");
    if (!snapshot.lockRefusal.empty())
        lines.push_back("Origem: as tabelas sem transações não puderam ser travadas para leitura (" +
                        snapshot.lockRefusal + ")");
    if (!snapshot.outside.empty())
        lines.push_back("Origem: tabelas sem transações, lidas como estiverem quando a cópia chegar a elas: " +
                        tableList(snapshot.outside));
    if (!snapshot.locked.empty())
        lines.push_back("Origem: tabelas sem transações travadas para leitura até o fim da conversão: " +
                        tableList(snapshot.locked));
    return lines;
}

std::vector<std::string> snapshotPlanLines(const SnapshotDescription& snapshot) {
    using Start = SnapshotDescription::Start;
    std::string how;
    switch (snapshot.start) {
    case Start::Together:
        how = "conexões de leitura num só instante";
        // An empty gate (links that read no table) leaves the text without "alinhadas por".
        if (!snapshot.gate.empty()) how += ", alinhadas por " + snapshot.gate;
        break;
    case Start::OneLink: how = "uma conexão de leitura, num só instante"; break;
    case Start::OneAfterAnother:
        how = "conexões de leitura iniciadas uma após a outra, sem um instante comum (" + snapshot.refusal + ")";
        break;
    case Start::None:
        how = "nenhum (" + snapshot.refusal + "), cada tabela lida como estiver quando a cópia chegar a ela";
        break;
    }
    // This line is always first, so the result is never empty.
    std::vector<std::string> lines{"instantâneo da origem: " + how};
    // Under None every table is already read as reached, so outside is not repeated; locked tables
    // are still listed.
    if (snapshot.start != Start::None && !snapshot.outside.empty())
        lines.push_back("  fora do instantâneo, sem transações: " + tableList(snapshot.outside));
    if (!snapshot.locked.empty())
        lines.push_back("  travadas para leitura até o fim da conversão, sem transações: " +
                        tableList(snapshot.locked));
    return lines;
}

}  // namespace conversion
