#pragma once
// Dates and times for the server's own temporal column types. Those columns fall to the text kind,
// but the server reads neither the user's date form nor a 12-hour clock: a source date or time goes
// to them the way the server writes it, whatever the user's settings.

#include <string>
#include <string_view>

#include "conversion/DeclaredType.h"
#include "db/Field.h"
#include "db/FieldKind.h"

namespace conversion {

enum class ServerDateForm {
    None,       // not such a column, or a source that is no date, time or date-time
    Timestamp,  // 'yyyy-mm-dd hh:nn:ss'
    Time,       // 'hh:nn:ss'
    Year,       // the year's number
    Instant,    // 'yyyy-mm-dd hh:nn:ss[.ffffff]' in UTC: a source TIMESTAMP into a TIMESTAMP column, read
                // as its seconds since 1970 (see TimestampInstants.h)
};

// The form for a destination column of this declared type fed from a source field of this kind.
ServerDateForm serverDateForm(const DeclaredType& type, db::FieldKind sourceKind);

// A date or date-time the server reads as a wall clock without a warning: 'yyyy-m-d[ h:n[:s[.f]]]'
// (one or two digits each, a T or a blank between date and time) of a real calendar day.
bool isServerDateTimeText(std::string_view text);

// The digits of the field's fraction of a second ("999999" of '2024-05-10 08:00:01.999999'), for a
// time or date-time field; empty when it has none or only zeros.
std::string_view secondFraction(const db::Field& field);

// The field's value in that form (form is not None, the field of a date, time or date-time kind);
// withFraction: the source's fraction of a second goes with it (the column holds one).
// A value that reads as empty (NULL, zero dates, a zero time into a timestamp or year), or as no
// date-time, gives the empty text, as the text read does; an old server's partial date
// ("2019-05-00") keeps its parts (into a year, a zero year gives the empty text). A source time into
// a time column keeps the server's own text,
// to whole seconds unless withFraction, so durations past 24 hours, negative ones and 00:00:00 arrive
// as they were.
// Instant takes the field of the source's seconds since 1970 ("2147483647", "1700000000.250"): NULL
// gives the empty text, 0 the zero date-time (a TIMESTAMP's zero).
std::string serverDateText(ServerDateForm form, const db::Field& field, bool withFraction = false);

}  // namespace conversion
