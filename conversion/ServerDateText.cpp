#include "conversion/ServerDateText.h"

#include <algorithm>
#include <optional>

#include "values/DateTime.h"
#include "values/Text.h"

namespace conversion {

namespace {

// Seconds since 1970 in UTC, as the server writes a TIMESTAMP in a '+00:00' session; its fraction
// goes as it came. The empty text when the field holds no such number.
std::string utcText(std::string_view seconds) {
    const std::size_t point = seconds.find('.');
    const std::string_view whole = seconds.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : seconds.substr(point);
    if (whole.empty() || whole.size() > 12) return std::string();
    long long value = 0;
    for (const char c : whole) {
        if (!values::isDigit(c)) return std::string();
        value = value * 10 + (c - '0');
    }
    for (const char c : fraction.substr(std::min<std::size_t>(1, fraction.size())))
        if (!values::isDigit(c)) return std::string();
    // A TIMESTAMP holds no instant at 0: that is its zero, which the server writes as such.
    if (value == 0) return "0000-00-00 00:00:00";
    constexpr long long kDaysTo1970 = 25569;  // from 30 December 1899
    const long long days = value / 86400;
    const long long rest = value % 86400;
    values::DateTimeParts parts = values::decodeDateTime(static_cast<double>(kDaysTo1970 + days));
    parts.hour = static_cast<int>(rest / 3600);
    parts.minute = static_cast<int>(rest / 60 % 60);
    parts.second = static_cast<int>(rest % 60);
    std::string out;
    values::appendServerDateTime(out, parts);
    out += fraction;
    return out;
}

}  // namespace

ServerDateForm serverDateForm(const DeclaredType& type, db::FieldKind sourceKind) {
    if (sourceKind != db::FieldKind::Date && sourceKind != db::FieldKind::Time &&
        sourceKind != db::FieldKind::DateTime)
        return ServerDateForm::None;
    switch (type.serverType) {
    case ServerType::Timestamp: return ServerDateForm::Timestamp;
    case ServerType::Time: return ServerDateForm::Time;
    case ServerType::Year: return ServerDateForm::Year;
    case ServerType::Bit:
    case ServerType::None: break;
    }
    return ServerDateForm::None;
}

bool isServerDateTimeText(std::string_view text) {
    std::size_t at = 0;
    // A run of `least` to `most` digits at `at`.
    const auto number = [&](std::size_t least, std::size_t most, int& value) {
        value = 0;
        std::size_t count = 0;
        for (; at < text.size() && count < most && values::isDigit(text[at]); ++at, ++count)
            value = value * 10 + (text[at] - '0');
        return count >= least;
    };
    const auto mark = [&](char c) {
        if (at >= text.size() || text[at] != c) return false;
        ++at;
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
    if (!number(4, 4, year) || !mark('-') || !number(1, 2, month) || !mark('-') || !number(1, 2, day) ||
        !values::isValidDate(year, month, day))
        return false;
    if (at == text.size()) return true;
    if (!(mark(' ') || mark('T')) || !number(1, 2, hour) || !mark(':') || !number(1, 2, minute) || hour > 23 ||
        minute > 59)
        return false;
    if (at == text.size()) return true;
    if (!mark(':') || !number(1, 2, second) || second > 59) return false;
    if (at == text.size()) return true;
    return mark('.') && number(1, 6, fraction) && at == text.size();
}

std::string_view secondFraction(const db::Field& field) {
    if (field.isNull() || (field.kind() != db::FieldKind::Time && field.kind() != db::FieldKind::DateTime)) return {};
    const std::string_view text = field.raw();
    const std::size_t point = text.rfind('.');
    if (point == std::string_view::npos) return {};
    const std::string_view digits = text.substr(point + 1);
    if (digits.empty() || digits.find_first_not_of('0') == std::string_view::npos) return {};
    for (const char c : digits)
        if (!values::isDigit(c)) return {};
    return digits;
}

std::string serverDateText(ServerDateForm form, const db::Field& field, bool withFraction) {
    if (form == ServerDateForm::Instant) return utcText(field.raw());
    std::string out;
    const std::string_view fraction = withFraction ? secondFraction(field) : std::string_view();
    const auto addFraction = [&] {
        if (out.empty() || fraction.empty()) return;
        out += '.';
        out += fraction;
    };
    // Before the zero test below: midnight is a time like any other for a TIME column, which the
    // empty text would only reach as a truncated value.
    if (form == ServerDateForm::Time && field.kind() == db::FieldKind::Time && !field.isNull()) {
        const std::string_view text = field.raw();
        out.assign(text.substr(0, text.find('.')));
        addFraction();
        return out;
    }
    // An old server's partial date keeps its parts: a TIMESTAMP cannot hold it, and the server then
    // stores its zero and says so; a TIME takes its time of day, a YEAR its year.
    const std::optional<values::DateTimeParts> partial = field.partialDate();
    // The date-time read gives the zero for every other value that reads as empty, and for one
    // that reads as no date-time at all.
    const double value = partial ? 0 : field.tryDateTime().value_or(0);
    if (!partial && value == 0) return out;
    if (partial && form == ServerDateForm::Year && partial->year == 0) return out;
    const values::DateTimeParts parts = partial ? *partial : values::decodeDateTime(value);
    switch (form) {
    case ServerDateForm::Timestamp:
        values::appendServerDateTime(out, parts);
        addFraction();
        break;
    case ServerDateForm::Time:
        values::appendServerClock(out, parts);
        addFraction();
        break;
    case ServerDateForm::Year:
        out += std::to_string(parts.year);
        break;
    case ServerDateForm::None:
    case ServerDateForm::Instant:
        break;
    }
    return out;
}

}  // namespace conversion
