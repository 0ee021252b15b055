#pragma once
// The value a destination column's parameter gets for one source row. The destination column's
// declared type picks one of four kinds; the same-named source field is read the way the kind asks,
// and a read that fails (no such source column included) binds the kind's fallback instead, so that
// differences between the two layouts never stop a run.

#include <optional>

#include "conversion/DeclaredType.h"
#include "conversion/ServerDateText.h"
#include "db/Field.h"
#include "db/ParamBinding.h"

namespace conversion {

// How one destination column takes its values, decided once from its declared type and the kind
// of the source field that feeds it.
struct ColumnForm {
    DestinationKind kind = DestinationKind::Text;
    bool numberColumn = false;                       // see DeclaredType::numberText
    ServerDateForm dateForm = ServerDateForm::None;  // a temporal column fed from a date or time
    // n of a datetime(n), timestamp(n) or time(n) column: a source's fraction of a second goes with it
    int fractionDigits = 0;
    // A YEAR or BIT column fed from an integer or a BIT: the number itself
    bool wholeNumber = false;
    // A NULL stays NULL: a nullable column whose fallback the destination would refuse or adjust
    // (JSON, TIMESTAMP, TIME, ...) or find no parent for (a foreign key); see NullColumns.h
    bool keepsNull = false;
};

// sourceKind: nullopt when the source table lacks the column. keepsNull is the catalog's to say.
ColumnForm columnForm(const DeclaredType& type, std::optional<db::FieldKind> sourceKind);

// The form of a TIMESTAMP column that keeps a source TIMESTAMP's instant, fed by its seconds since
// 1970 (see TimestampInstants.h).
ColumnForm instantForm();

// Binds param from sourceField (nullptr: the source table lacks the column, so the read fails).
//   Date:    the date-time, or the text "0000-00-00" for the date-time zero; fallback "0000-00-00".
//            Into a column with fractions of a second, a source's fraction goes with it.
//   Integer: the source's whole integer (64-bit; the server holds it to what the column can take);
//            fallback -1
//   Decimal: the text FormataDecimal(value); fallback the floating value 0
//   Text:    the text; fallback the empty text. A timestamp, time or year column fed from a date or
//            time gets the server's own form of it instead (see ServerDateText.h), its fraction of a
//            second too where the column holds one. A YEAR or BIT column fed from an integer or a BIT
//            gets the number: the text '0' would be the year 2000, and a text goes into a BIT as
//            its bytes.
// An old server's partial date ("2019-05-00", "2019-05-00 08:30:00", see Field::partialDate) goes
// as the source holds it: into a date column in the server's form, into a text column in the
// user's; a column that cannot hold it (a TIMESTAMP) gets the server's zero, which it then tells.
// A NULL stays NULL where the form says so (keepsNull). Every failure of the read is swallowed into
// the fallback.
void bindColumnValue(const ColumnForm& form, const db::Field* sourceField, db::ParamValue& param);

}  // namespace conversion
