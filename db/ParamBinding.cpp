#include "db/ParamBinding.h"

#include <charconv>

#include "values/DateTime.h"
#include "values/Text.h"

namespace db {

namespace {

// The literal appendLiteral writes for a floating value decides how the server reads it: digits
// alone are an integer, a point makes an exact decimal, an exponent a double; NAN and INF are no
// number to the server at all.
void bindFloatLiteral(BoundValue& out) {
    const std::string& text = out.scratch;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (text.find_first_of("NI") != std::string::npos) {
        out.bindClass = BindClass::NotBindable;
    } else if (text.find('E') != std::string::npos) {
        out.bindClass = BindClass::Double;
        std::from_chars(first, last, out.real);
    } else if (text.find('.') != std::string::npos) {
        out.bindClass = BindClass::Decimal;
        out.bytes = text;
    } else {
        std::int64_t integer = 0;
        std::from_chars(first, last, integer);  // at most 15 digits: always fits
        out.bindClass = BindClass::Signed;
        out.integer = static_cast<std::uint64_t>(integer);
    }
}

// A date-time the server takes as such: a real calendar date, whole seconds (the text path drops
// the fraction too).
bool bindDateTime(double value, BoundValue& out) {
    const values::DateTimeParts parts = values::decodeDateTime(value);
    if (!values::isValidDate(parts.year, parts.month, parts.day)) return false;
    out.bindClass = BindClass::DateTime;
    out.dateTime = packDateTime({static_cast<unsigned>(parts.year), static_cast<unsigned>(parts.month),
                                 static_cast<unsigned>(parts.day), static_cast<unsigned>(parts.hour),
                                 static_cast<unsigned>(parts.minute), static_cast<unsigned>(parts.second)});
    return true;
}

bool isDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (!values::isDigit(c)) return false;
    return true;
}

unsigned digitsValue(std::string_view text) {
    unsigned value = 0;
    for (const char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
}

// [-]h:mm:ss, h of one to three digits, within what a TIME column holds; a negative zero is left
// to the text, which the server reads as zero.
bool bindTime(std::string_view text, BoundValue& out) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon < 1 || colon > 3 || text.size() != colon + 6 || text[colon + 3] != ':')
        return false;
    const std::string_view hours = text.substr(0, colon);
    const std::string_view minutes = text.substr(colon + 1, 2);
    const std::string_view seconds = text.substr(colon + 4, 2);
    if (!isDigits(hours) || !isDigits(minutes) || !isDigits(seconds)) return false;
    const unsigned h = digitsValue(hours), m = digitsValue(minutes), s = digitsValue(seconds);
    if (h > 838 || m > 59 || s > 59) return false;
    const std::uint64_t total = std::uint64_t{h} * 3600 + m * 60 + s;
    if (negative && total == 0) return false;
    out.bindClass = BindClass::Time;
    out.dateTime = total | (negative ? std::uint64_t{1} << 63 : 0);
    return true;
}

// [-]digits[.digits]: the server reads it as the nearest double, as from_chars does.
bool bindFloatingText(std::string_view text, BoundValue& out) {
    std::string_view number = text;
    if (!number.empty() && number.front() == '-') number.remove_prefix(1);
    const std::size_t point = number.find('.');
    if (number.size() > 64 || !isDigits(number.substr(0, point)) ||
        (point != std::string_view::npos && !isDigits(number.substr(point + 1))))
        return false;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), out.real);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return false;
    out.bindClass = BindClass::Double;
    return true;
}

}  // namespace

std::uint64_t packDateTime(const DateTimeFields& f) {
    return (((((std::uint64_t{f.year} * 16 + f.month) * 32 + f.day) * 32 + f.hour) * 64 + f.minute) * 64) + f.second;
}

DateTimeFields unpackDateTime(std::uint64_t packed) {
    DateTimeFields f;
    f.second = static_cast<unsigned>(packed % 64);
    packed /= 64;
    f.minute = static_cast<unsigned>(packed % 64);
    packed /= 64;
    f.hour = static_cast<unsigned>(packed % 32);
    packed /= 32;
    f.day = static_cast<unsigned>(packed % 32);
    packed /= 32;
    f.month = static_cast<unsigned>(packed % 16);
    f.year = static_cast<unsigned>(packed / 16);
    return f;
}

void bindParamValue(const ParamValue& value, BoundValue& out, ColumnType column) {
    out.bytes = {};
    switch (value.kind) {
        case ParamValue::Kind::Unset:
            out.bindClass = BindClass::Null;
            return;
        case ParamValue::Kind::Text:
            if (column == ColumnType::Date && value.text == "0000-00-00") {
                out.bindClass = BindClass::DateTime;
                out.dateTime = 0;
                return;
            }
            if (column == ColumnType::Time && bindTime(value.text, out)) return;
            if (column == ColumnType::Floating && bindFloatingText(value.text, out)) return;
            out.bindClass = BindClass::String;
            out.bytes = value.text;
            return;
        case ParamValue::Kind::Integer:
            out.bindClass = BindClass::Signed;
            out.integer = static_cast<std::uint64_t>(value.integer);
            return;
        case ParamValue::Kind::UnsignedInteger:
            out.bindClass = BindClass::Unsigned;
            out.integer = value.unsignedInteger;
            return;
        case ParamValue::Kind::Float:
            out.scratch.clear();
            appendPlainLiteral(out.scratch, value);
            bindFloatLiteral(out);
            return;
        case ParamValue::Kind::DateTime:
            if (column == ColumnType::Date && bindDateTime(value.number, out)) return;
            // The literal is the quoted date-time text; the server gets the text.
            out.scratch.clear();
            appendPlainLiteral(out.scratch, value);
            out.bindClass = BindClass::String;
            out.bytes = std::string_view(out.scratch).substr(1, out.scratch.size() - 2);
            return;
    }
    out.bindClass = BindClass::NotBindable;
}

}  // namespace db
