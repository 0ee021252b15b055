#pragma once
// What the Convert button does: refuse until both panels are connected, point both connections at
// the chosen databases, write the run's header and copy the tables.

#include <string>

#include "app/WindowOps.h"
#include "db/DatabaseObjects.h"

namespace conversion {

// destinationDatabase and sourceDatabase are the items selected in the panels' lists (empty when
// nothing is selected). Failures other than the two refusals leave as db::Error for the window's
// general error report; the Convert button is enabled again before they leave.
void btConverterClick(db::DatabaseObjects& objects, app::WindowOps& window,
                      const std::string& destinationDatabase, const std::string& sourceDatabase);

}  // namespace conversion
