#pragma once
// What the run's snapshot of the source came to (SourceSnapshot.h), as data for the log, the plan
// and the report: how its links began their transactions, and which tables no snapshot holds.

#include <string>
#include <vector>

namespace conversion {

struct SnapshotTable {
    std::string name;
    std::string engine;
};

struct SnapshotDescription {
    enum class Start {
        Together,  // the links began while the server held every commit back (`gate`)
        OneLink,  // one link alone: its own moment
        OneAfterAnother,  // no gate (`refusal` says why): a commit between two starts shows on one link only
        None,  // no snapshot at all (`refusal` says why): each table is read as it is when reached
    };
    Start start = Start::None;
    // How (Together only): "LOCK TABLES ... READ", "BACKUP STAGE", "FLUSH TABLES WITH READ LOCK";
    // empty when the links read no table, which needs no common moment.
    std::string gate;
    int links = 0;  // the source's links that read rows
    std::string refusal;  // why the links were not lined up, or why there is no snapshot
    // Tables without transactions (MyISAM, Aria): read as they are when the copy reaches them ...
    std::vector<SnapshotTable> outside;
    // ... or held for reading (LOCK TABLES ... READ) from before the snapshot's moment to the run's end.
    std::vector<SnapshotTable> locked;
    std::string lockRefusal;  // why the tables could not be held, when asked to

    // Every table the run reads shows the source at one moment.
    bool consistent() const { return (start == Start::Together || start == Start::OneLink) && outside.empty(); }
};

// "together", "one_link", "one_after_another", "none"
const char* startName(SnapshotDescription::Start start);

// What the run could not make consistent, or holds, said once as the run starts; nothing when every
// table is read at one moment without holding any:
//   Origem: as 2 conexões de leitura começaram uma após a outra, sem um instante comum (...): ...
//   Origem: tabelas sem transações, lidas como estiverem quando a cópia chegar a elas: m (MyISAM)
std::vector<std::string> snapshotLogLines(const SnapshotDescription& snapshot);

// The plan's lines, the first always:
//   instantâneo da origem: conexões de leitura num só instante, alinhadas por BACKUP STAGE
//     fora do instantâneo (sem transações): m (MyISAM)
std::vector<std::string> snapshotPlanLines(const SnapshotDescription& snapshot);

}  // namespace conversion
