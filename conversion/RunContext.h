#pragma once
// What every table of a run shares, whichever lane copies it: the plans, the options, the run's
// observer, what the destination is (a cluster's node or a server of its own) and the stop.

#include <atomic>
#include <optional>

#include "conversion/ClusterDestination.h"
#include "conversion/Planner.h"
#include "conversion/RunObserver.h"
#include "conversion/SourceSnapshot.h"
#include "conversion/StopRequest.h"
#include "conversion/TableCopy.h"

namespace conversion {

struct RunContext {
    Planner& planner;
    // The run's own lines (the foreign keys', the monitors'); a table's lines go through its lane.
    RunObserver& observer;
    const CopyOptions& options;
    const std::optional<ClusterNode>& cluster;  // the destination's, if it is a node of one
    // The source refused a stream its link: big tables are read whole on their lanes' source links
    // from then on, said once for the run.
    std::atomic<bool> streamRefused{false};
    // The source's one moment, whose links are the lanes' source links (null: none taken).
    const SourceSnapshot* snapshot = nullptr;

    const StopRequest* stop() const { return options.stop; }
};

}  // namespace conversion
