#pragma once
// A run's tables copied on several lanes at once. The run's thread plans every table, makes the
// lanes past the first (their links logged in here, each joining its server's monitor), lends each
// lane's links to a thread of its own and hands out the tables, biggest first; each lane takes the
// next table when it is done with one, and copies it as one lane would (TableRun). Meanwhile the
// run's thread hands on the log, table after table in the destination's order, and the view of
// the tables in work.
//
// A failure on one lane stops the others (their statements interrupted by the monitors, as a stop
// does); a stop stops them all. Either way every table's result says what became of it: copied,
// failed (in work as the run ended), in doubt, or not started.

#include <vector>

#include "conversion/Lane.h"
#include "conversion/LaneLog.h"
#include "conversion/RunContext.h"
#include "conversion/RunResult.h"
#include "conversion/StopRequest.h"
#include "values/RegionalSettings.h"

namespace conversion {

// lanes: at most this many (the first is `first`, on the run's links). `stop`: the lanes' stop,
// which the monitors watch and run.stop() is; asked here when a lane fails. The monitors tell
// through `monitors` (diverted into the lanes' log while the lanes work). `result` gets one entry
// per destination table, in order. A failure leaves as the first lane's failure, after every lane
// is over.
void runOnLanes(RunContext& run, Lane& first, unsigned lanes, const values::RegionalSettings& regional,
                MonitorFront& monitors, StopRequest& stop, RunResult& result);

}  // namespace conversion
