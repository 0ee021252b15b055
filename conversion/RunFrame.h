#pragma once
// What a run stands on from its first table to its last, whether it copies, verifies or both: the
// stop every lane and monitor looks at, one monitor per server, the lanes with every link logged
// in, the planner, and the source's one snapshot over every lane's reads. A verify after a copy
// reads the source in the copy's own snapshot, so that what others wrote meanwhile reads as
// neither copied nor different.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conversion/Lane.h"
#include "conversion/LaneLog.h"
#include "conversion/Planner.h"
#include "conversion/RunContext.h"
#include "conversion/RunResult.h"
#include "conversion/ServerMonitor.h"
#include "conversion/SourceSnapshot.h"
#include "conversion/StopRequest.h"
#include "conversion/TableCopy.h"
#include "conversion/VerifyResult.h"

namespace conversion {

// What the frame is for: a copy first ends what a killed run left on the destination (its prepared
// branches, BranchRecovery.h); a verify alone writes nothing and only says what is left.
enum class FrameUse { Copy, VerifyOnly };

class RunFrame {
public:
    // Both connections on their databases. `result` gets the run's cluster, lanes, snapshot and
    // recovered branches, and must outlive the frame. Failures leave, what was set up let go.
    RunFrame(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
             RunObserver& observer, const CopyOptions& options, RunResult& result, FrameUse use = FrameUse::Copy);
    RunFrame(const RunFrame&) = delete;
    RunFrame& operator=(const RunFrame&) = delete;

    // Every destination table walked and copied, then the foreign keys the copy broke told.
    void copyTables();
    // Every table a run would copy (those in `only`, when given) verified, each its line.
    void verifyTables(VerifyResult& verified, const std::set<std::string>* only = nullptr);
    // The snapshot let go, the destination session's settings back, the monitors' own failures
    // raised. Not reached on a failure: the destructors let go as far as the links allow.
    void end();

private:
    RunObserver& observer_;
    RunResult& result_;
    StopRequest stop_;
    CopyOptions shared_;
    MonitorFront monitors_;
    ServerMonitor destinationMonitor_;
    ServerMonitor sourceMonitor_;
    Lane lane_;
    Planner planner_;
    RunContext run_;
    std::vector<std::unique_ptr<Lane>> more_;
    std::vector<Lane*> lanes_;
    std::optional<SourceSnapshot> snapshot_;
};

}  // namespace conversion
