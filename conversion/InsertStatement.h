#pragma once
// Which destination columns a table's insert names: every column but "idponto", in table order
// (TablePlan's columns say which, ColumnPlan::takesPart).

#include <string>

namespace conversion {

// "idponto" in any letter case never takes part: the destination gives it.
bool takesPart(const std::string& column);

}  // namespace conversion
