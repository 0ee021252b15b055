#pragma once
// One table's work as a lane takes it: the table's plan, whose columns hold once what the copy
// needs of them (declared type, form, fill, source field), its place in the destination's order,
// and its result, final when the job ends whatever other lanes do.

#include "conversion/RunResult.h"
#include "conversion/TablePlan.h"

namespace conversion {

struct TableJob {
    TablePlan plan;
    TableResult& result;
    long long place = 0;  // from 1, in the order "show tables" gives the destination's tables
};

}  // namespace conversion
