#pragma once
// A run's tables copied on several lanes at once. The run's thread makes the lanes past the first
// before the run starts (their links logged in on the run's thread, each joining its server's
// monitor), then plans every table, lends each lane's links to a thread of its own and hands out
// the tables, biggest first; each lane takes the
// next table when it is done with one, and copies it as one lane would (TableRun). Meanwhile the
// run's thread hands on the log, table after table in the destination's order, and the view of
// the tables in work.
//
// A failure on one lane stops the others (their statements interrupted by the monitors, as a stop
// does); a stop stops them all. Either way every table's result says what became of it: copied,
// failed (in work as the run ended), in doubt, or not started.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "conversion/Lane.h"
#include "conversion/LaneLog.h"
#include "conversion/RunContext.h"
#include "conversion/RunResult.h"
#include "conversion/TableJob.h"
#include "conversion/StopRequest.h"
#include "values/RegionalSettings.h"

namespace conversion {

// The lanes past `first` for a run of `lanes` at most, on links of their own made like first's and
// logged in here: every link of every lane exists before any table is read. A server that refuses a
// lane's login (fewer links free than it said) leaves the run with the lanes it has, said once
// through `observer`; any other failure leaves.
std::vector<std::unique_ptr<Lane>> moreLanes(Lane& first, unsigned lanes, const values::RegionalSettings& regional,
                                             const CopyOptions& options, RunObserver& observer);

// lanes: the first on the run's links, then moreLanes'. `stop`: the lanes' stop, which the monitors
// watch and run.stop() is; asked here when a lane fails. The monitors tell through `monitors`
// (diverted into the lanes' log while the lanes work). `result` gets one entry per destination
// table, in order. A failure leaves as the first lane's failure, after every lane is over.
void runOnLanes(RunContext& run, const std::vector<Lane*>& lanes, MonitorFront& monitors, StopRequest& stop,
                RunResult& result);

// The same lanes for other work than a copy: `tableWork` done for each table a run would copy (those in
// `only`, when given), handed out the same way, its lines kept in the destination's order; the
// tables left out say nothing. A failure leaves as above.
using TableWork = std::function<void(Lane& lane, TableJob& job)>;
void runOnLanes(RunContext& run, const std::vector<Lane*>& lanes, MonitorFront& monitors, StopRequest& stop,
                RunResult& result, const TableWork& tableWork, const std::set<std::string>* only);

}  // namespace conversion
