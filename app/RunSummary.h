#pragma once
// What the end box says under the design's text, since the program closes after it and the
// operator loses the log: the tables copied, the rows the destination refused, the values its
// server adjusted, and the destination's tables the source lacks.

#include <string>

#include "conversion/RunResult.h"

namespace app {

// Lines joined by "\n"; names from the databases written out printable.
std::string runSummaryText(const conversion::RunResult& result);

}  // namespace app
