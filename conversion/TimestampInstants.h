#pragma once
// A TIMESTAMP copied into a TIMESTAMP column keeps its instant, whatever the time zones of the two
// servers and of their sessions.
//
// Its wall-clock text cannot carry the instant: the source session writes it in its zone, the
// destination session reads it in its own, and in a zone with daylight saving one autumn hour
// reads twice. So such a source column is read a second time as unix_timestamp(column), the
// TIMESTAMP's stored value, which no zone touches, and goes out as UTC text while the destination
// session is on '+00:00', a zone with no hour twice (UtcSession). Giving the destination session
// the source session's zone instead would fail on SYSTEM (a zone only the source's machine knows),
// on named zones the destination has no tables for, and on that autumn hour.
//
// Every other column keeps the wall clock the source shows: DATETIME, DATE and text columns take
// the source's text, which no session zone changes; a TIMESTAMP column fed a wall clock (a DATETIME,
// a text) gets it converted on the server from the session's own zone (see TableCopier). While a
// table with such a column is copied, the destination's own clock reads UTC: a default or trigger
// that takes the current time into a DATETIME column reads its wall clock in UTC.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "conversion/DeclaredType.h"
#include "db/Connection.h"

namespace conversion {

struct ColumnPlan;

// The source database's TIMESTAMP columns by table, names lowercased; asked once per run.
using TimestampColumns = std::map<std::string, std::set<std::string>>;
TimestampColumns sourceTimestampColumns(db::Connection& source);

// One table's source TIMESTAMP columns that feed destination TIMESTAMP columns, read as extra
// fields after the source's own.
struct InstantReads {
    std::vector<std::string> columns;  // destination column names, in the order of their extra fields

    // "*", or "*, unix_timestamp(`a`), ..." for the source's select.
    std::string selectList() const;
    // The place of destination column `name` among the extra fields, or -1.
    int indexOf(const std::string& name) const;
};

// destinationColumns: the destination table's columns; those the insert names are looked at.
InstantReads instantReads(const TimestampColumns& source, const std::string& table,
                          const std::vector<ColumnPlan>& destinationColumns);

}  // namespace conversion
