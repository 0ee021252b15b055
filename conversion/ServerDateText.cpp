#include "conversion/ServerDateText.h"

#include <charconv>

#include "values/DateTime.h"
#include "values/Text.h"

namespace conversion {

namespace {

bool startsWith(std::string_view lowered, std::string_view prefix) {
    return values::firstChars(lowered, prefix.size()) == prefix;
}

void appendDigits(std::string& out, int value, int width) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    for (auto written = result.ptr - buffer; written < width; ++written) out += '0';
    out.append(buffer, result.ptr);
}

void appendClock(std::string& out, const values::DateTimeParts& parts) {
    appendDigits(out, parts.hour, 2);
    out += ':';
    appendDigits(out, parts.minute, 2);
    out += ':';
    appendDigits(out, parts.second, 2);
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
    // The date-time read gives the zero for every value that reads as empty.
    const double value = field.asDateTime();
    if (value == 0) return std::string();
    std::string out;
    if (form == ServerDateForm::Time && field.kind() == db::FieldKind::Time) {
        const std::string_view text = field.raw();
        out.assign(text.substr(0, text.find('.')));
        return out;
    }
    const values::DateTimeParts parts = values::decodeDateTime(value);
    switch (form) {
    case ServerDateForm::Timestamp:
        appendDigits(out, parts.year, 4);
        out += '-';
        appendDigits(out, parts.month, 2);
        out += '-';
        appendDigits(out, parts.day, 2);
        out += ' ';
        appendClock(out, parts);
        break;
    case ServerDateForm::Time:
        appendClock(out, parts);
        break;
    case ServerDateForm::Year:
        appendDigits(out, parts.year, 1);
        break;
    case ServerDateForm::None:
        break;
    }
    return out;
}

}  // namespace conversion
