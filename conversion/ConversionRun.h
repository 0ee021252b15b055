#pragma once
// One conversion: both connections pointed at the chosen databases, the run's header, the copy.
// Whether the panels are connected, and what happens around the run (buttons, boxes, closing, the
// exit status), is for the face that started it.

#include <string>

#include "conversion/RunObserver.h"
#include "conversion/RunResult.h"
#include "conversion/TableCopy.h"
#include "conversion/VerifyResult.h"
#include "db/Connection.h"
#include "values/RegionalSettings.h"

namespace conversion {

// The destination is re-pointed before the source; the source's fields are read with `regional`.
// Every text the observer gets has its control characters written out (values::printable).
// A failure leaves as an exception, `result` then holding what happened up to it (the table in
// work marked failed). verifyAfter: the tables copied are then verified (see TableCopy.h).
void runConversion(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                   RunObserver& observer, const std::string& destinationDatabase, const std::string& sourceDatabase,
                   RunResult& result, const CopyOptions& options = {}, VerifyResult* verifyAfter = nullptr);

// A verify instead of a run (see VerifyRun.h): both connections pointed as for a run, then every
// table a run would copy compared, each one's line told as it is done; nothing is written. A run
// followed by a verify of what it copied, in the run's own snapshot, is runConversion's verifyAfter.
void verifyConversion(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                      RunObserver& observer, const std::string& destinationDatabase, const std::string& sourceDatabase,
                      VerifyResult& result, const CopyOptions& options = {});

// Moves a panel's connection onto its chosen database: disconnect, name the database, connect.
// Host, user, password and port stay as the panel left them.
void pointAt(db::Connection& connection, const std::string& database);

// "IMPORTANDO EMPVELM" and the run's number: the digits that end the source database's name.
std::string runHeader(const std::string& sourceDatabase);

}  // namespace conversion
