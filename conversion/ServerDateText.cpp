#include "conversion/ServerDateText.h"

#include "values/DateTime.h"
#include "values/Text.h"

namespace conversion {

namespace {

bool startsWith(std::string_view lowered, std::string_view prefix) {
    return values::firstChars(lowered, prefix.size()) == prefix;
}

}  // namespace

ServerDateForm serverDateForm(std::string_view typeText, db::FieldKind sourceKind) {
    if (sourceKind != db::FieldKind::Date && sourceKind != db::FieldKind::Time &&
        sourceKind != db::FieldKind::DateTime)
        return ServerDateForm::None;
    const std::string type = values::lowercase(typeText);
    if (startsWith(type, "timestamp")) return ServerDateForm::Timestamp;
    if (startsWith(type, "time")) return ServerDateForm::Time;
    if (startsWith(type, "year")) return ServerDateForm::Year;
    return ServerDateForm::None;
}

std::string serverDateText(ServerDateForm form, const db::Field& field) {
    std::string out;
    // Before the zero test below: midnight is a time like any other for a TIME column, which the
    // empty text would only reach as a truncated value.
    if (form == ServerDateForm::Time && field.kind() == db::FieldKind::Time && !field.isNull()) {
        const std::string_view text = field.raw();
        out.assign(text.substr(0, text.find('.')));
        return out;
    }
    // The date-time read gives the zero for every value that reads as empty.
    const double value = field.asDateTime();
    if (value == 0) return out;
    const values::DateTimeParts parts = values::decodeDateTime(value);
    switch (form) {
    case ServerDateForm::Timestamp:
        values::appendServerDateTime(out, parts);
        break;
    case ServerDateForm::Time:
        values::appendServerClock(out, parts);
        break;
    case ServerDateForm::Year:
        out += std::to_string(parts.year);
        break;
    case ServerDateForm::None:
        break;
    }
    return out;
}

}  // namespace conversion
