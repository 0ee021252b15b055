#pragma once
// The value a destination column's parameter gets for one source row. The destination column's
// declared type picks one of four kinds; the same-named source field is read the way the kind asks,
// and a read that fails (no such source column included) binds the kind's fallback instead, so that
// differences between the two layouts never stop a run.

#include <string>
#include <string_view>

#include "db/Field.h"
#include "db/Query.h"

namespace conversion {

enum class DestinationKind { Date, Integer, Decimal, Text };

// By prefix of the ASCII-lowercased type text, first match wins: "date", "int", "tinyint" (integer),
// "float", "double" (decimal), else text. So smallint, bigint and decimal(10,2) are text.
DestinationKind destinationKind(std::string_view typeText);

// Binds param from sourceField (nullptr: the source table lacks the column, so the read fails).
//   Date:    the date-time, or the text "0000-00-00" for the date-time zero; fallback "0000-00-00"
//   Integer: the integer; fallback -1
//   Decimal: the text FormataDecimal(value); fallback the floating value 0
//   Text:    the text; fallback the empty text
// Every failure of the read is swallowed into the fallback.
// numberColumn: the destination is a number column of the text kind (see takesNumberText).
void bindColumnValue(DestinationKind kind, const db::Field* sourceField, db::Param& param,
                     bool numberColumn = false);

// Number columns that the prefixes above leave to the text kind: smallint, mediumint, bigint,
// decimal, numeric, fixed, real. A floating source value goes to them with a point, whatever the
// user's decimal symbol: the server would cut "12,5" to 12 and lose the fraction.
bool takesNumberText(std::string_view typeText);

// The rule for destination column `column` of declared type `typeText`: binds insert's parameter
// "p" + column from source's current row, the field found ignoring case. The parameter lookup is not
// guarded: a parameter that the insert does not define throws "<query>: Parameter '...' not found".
void applyColumnRule(const std::string& column, const std::string& typeText, db::Query& source,
                     db::Query& insert);

}  // namespace conversion
