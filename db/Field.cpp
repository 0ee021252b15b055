/*
 * Turns the server's text of one field into the values the program reads: text in the user's
 * regional settings, a wrapped 32-bit integer, a whole 64-bit integer, a double, or a date-time
 * number. Each public read switches on the field's kind and passes the raw text to a parser in the
 * anonymous namespace. Integers and decimals are kept as digit strings, BIT values as bytes, and
 * dates and times are checked part by part, so every digit survives until the last conversion.
 * Each as read calls its try read first and builds the error only when that gives nothing, so both
 * share one conversion path. A date that reads as NULL gives 0 as a number and empty text.
 */
#include "db/Field.h"

#include <charconv>
#include <cmath>

#include "values/DateText.h"
#include "values/DateTime.h"
#include "db/Error.h"
#include "values/FloatText.h"
#include "values/IntegerText.h"
#include "values/NumberText.h"
#include "values/RegionalSettings.h"
#include "values/Text.h"

namespace db {

namespace {

// 2^32, the modulus roundToLowBits wraps a rounded double into before taking its low 32 bits.
constexpr double kTwoTo32 = 4294967296.0;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An integer as the server writes it ("-42", "00042" for zerofill), of any length: decimal(65,0)
// exceeds 64 bits, and every read below works from the digits.
struct ServerInteger {
    bool negative = false;
    std::string digits = "0";  // no leading zeros
};

// Accepts an optional sign followed by one or more digits and nothing else. Leading zeros are
// stripped but one is kept, so "00042" gives "42" and "000" gives "0". A minus on zero is dropped,
// so "-0" reads as "0"; an empty text or a bare sign fails.
bool parseServerInteger(std::string_view text, ServerInteger& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    for (std::size_t k = i; k < text.size(); ++k)
        if (!isDigit(text[k])) return false;
    while (i + 1 < text.size() && text[i] == '0') ++i;
    value.digits = std::string(text.substr(i));
    value.negative = negative && value.digits != "0";
    return true;
}

std::string integerText(const ServerInteger& value) { return (value.negative ? "-" : "") + value.digits; }

// Reduces the decimal digits modulo 2^32 one at a time, so no length can overflow, then negates
// modulo 2^32 for a negative value. For "-1", bits is 1, then 4294967295, which reads as -1;
// "4294967297" gives 1.
std::int32_t lowBits(const ServerInteger& value) {
    std::uint64_t bits = 0;
    for (const char c : value.digits) bits = (bits * 10 + static_cast<unsigned>(c - '0')) % 4294967296ull;
    if (value.negative) bits = (4294967296ull - bits) % 4294967296ull;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

// Builds the magnitude in 64 bits and saturates to UINT64_MAX as soon as another digit would
// overflow. A negative value at or beyond 2^63 becomes INT64_MIN. A positive one above INT64_MAX
// goes into unsignedValue with isUnsigned set, so 18446744073709551615 stays exact and anything
// longer reads as UINT64_MAX.
WholeInteger wholeValue(const ServerInteger& value) {
    constexpr std::uint64_t kMax = UINT64_MAX;
    constexpr std::uint64_t kSignedMagnitude = std::uint64_t{1} << 63;  // of INT64_MIN
    std::uint64_t magnitude = 0;
    for (const char c : value.digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (kMax - digit) / 10) {
            magnitude = kMax;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    WholeInteger whole;
    if (value.negative) {
        whole.value = magnitude >= kSignedMagnitude ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    } else if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) {
        whole.isUnsigned = true;
        whole.unsignedValue = magnitude;
    } else {
        whole.value = static_cast<std::int64_t>(magnitude);
    }
    return whole;
}

// A DECIMAL as the server writes it ("-12.50", "0.000001", "12345678901234567890.0123456789"):
// every digit is kept, whatever the precision; a double would keep about 15.
struct ServerDecimal {
    bool negative = false;
    std::string whole = "0";  // no leading zeros
    std::string fraction;     // no trailing zeros
};

// The part before the point goes through parseServerInteger, so it carries the sign and needs at
// least one digit: ".5" fails. The part after the point may be empty or digits only, and it loses
// its trailing zeros, so "12.50" keeps "12" and "5".
bool parseServerDecimal(std::string_view text, ServerDecimal& value) {
    const std::size_t point = text.find('.');
    ServerInteger whole;
    if (!parseServerInteger(text.substr(0, point), whole)) return false;
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    for (const char c : fraction)
        if (!isDigit(c)) return false;
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    value.whole = whole.digits;
    value.fraction = std::string(fraction);
    // The sign is read again from the first character because parseServerInteger drops it on a
    // zero whole part, and "-0.5" must stay negative; "-0.00" ends up not negative.
    value.negative = (text.front() == '-') && (value.whole != "0" || !value.fraction.empty());
    return true;
}

// The general form a floating value's text has (no trailing zeros, no point without a fraction),
// with all the digits.
std::string decimalText(const ServerDecimal& value, std::string_view decimalSymbol) {
    std::string text = value.negative ? "-" : "";
    text += value.whole;
    if (!value.fraction.empty()) {
        // The user's symbol when called from asText, a point when called from asServerNumberText.
        text += decimalSymbol;
        text += value.fraction;
    }
    return text;
}

// Rounded to the nearest integer, ties to the even one, on the exact digits.
ServerInteger roundedDecimal(const ServerDecimal& value) {
    ServerInteger rounded;
    rounded.digits = value.whole;
    const std::string_view fraction = value.fraction;
    bool up = false;
    if (!fraction.empty()) {
        // Trailing zeros are already gone, so a 5 followed by more digits is strictly above half,
        // while a lone 5 is an exact tie that goes up only from an odd whole part: 2.5 gives 2,
        // 3.5 gives 4, 2.51 gives 3.
        if (fraction[0] > '5' || (fraction[0] == '5' && fraction.size() > 1)) up = true;
        else if (fraction[0] == '5') up = (rounded.digits.back() - '0') % 2 != 0;
    }
    if (up) {
        // Carries through trailing nines: 999.7 turns the digits into "000", and a leading 1 makes
        // 1000.
        std::size_t i = rounded.digits.size();
        while (i > 0 && rounded.digits[i - 1] == '9') rounded.digits[--i] = '0';
        if (i == 0) rounded.digits.insert(rounded.digits.begin(), '1');
        else ++rounded.digits[i - 1];
    }
    // -0.4 rounds to 0, which drops the sign.
    rounded.negative = value.negative && rounded.digits != "0";
    return rounded;
}

// A BIT's bytes, most significant first, as its unsigned number; BIT(64) is the widest.
std::uint64_t bitsValue(std::string_view bytes) {
    std::uint64_t value = 0;
    // Each byte shifts the earlier ones up by 8 bits: bytes 0x01 0x00 give 256.
    for (const char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

// Converts the whole digit string with std::from_chars, so a value past 2^53, or past 64 bits,
// gets a nearby double rather than a wrapped integer.
double integerAsFloat(const ServerInteger& value) {
    const std::string text = integerText(value);
    double result = 0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

// Ties go to the even neighbour whatever the processor's rounding mode, then the low 32 bits.
std::int32_t roundToLowBits(double value) {
    // NaN and infinities give 0.
    if (!std::isfinite(value)) return 0;
    const double below = std::floor(value);
    const double rest = value - below;
    double rounded = below;
    // Negative halves follow the same rule: -2.5 has floor -3 and rest 0.5, and -3 is odd, so the
    // result is -2.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2.0) != 0)) rounded = below + 1;
    // fmod keeps the sign, so a negative remainder is moved up by 2^32: -1 becomes 4294967295,
    // which the casts read as -1.
    double bits = std::fmod(rounded, kTwoTo32);
    if (bits < 0) bits += kTwoTo32;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

double serverFloat(std::string_view text) {
    double value = 0;
    // The server writes floats with a point whatever the user's settings; text that does not parse
    // reads as 0.
    return values::tryParseFloatText(text, ".", value) ? value : 0.0;
}

// A date, time or date-time from the server's text, or NULL for the values that read as NULL
// (a NULL, zero or impossible dates, a zero time, the date-time zero itself).
struct DateValue {
    // Starts as NULL, so each early return in the parsers below yields NULL with number 0.
    bool null = true;
    // For a time, signed days: 36:00:00 is 1.5.
    double number = 0;
    values::DateTimeParts parts;    // for a time: hour may exceed 23 (the server's times are durations)
    bool negative = false;  // a negative time
};

// Fixed-width run of digits at pos.
bool readDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
    // On a short text pos is left unmoved, so callers can chain reads with && and stop at the
    // first failure.
    if (pos + count > text.size()) return false;
    value = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const char c = text[pos + k];
        if (!isDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool readChar(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// "hh:mm:ss" with an optional fraction of a second, which is ignored.
bool readServerClock(std::string_view text, std::size_t& pos, int& hour, int& minute, int& second) {
    if (!readDigits(text, pos, 2, hour) || !readChar(text, pos, ':') || !readDigits(text, pos, 2, minute) ||
        !readChar(text, pos, ':') || !readDigits(text, pos, 2, second))
        return false;
    if (readChar(text, pos, '.'))
        while (pos < text.size() && isDigit(text[pos])) ++pos;
    // The clock must end the text. The hour is not limited here, which leaves serverDateTime and
    // partialDate to apply their own limit of 23.
    return pos == text.size() && minute < 60 && second < 60;
}

// Exactly four, two and two digits, so "2019-5-1" fails; no part is range-checked here.
bool readServerDate(std::string_view text, std::size_t& pos, values::DateTimeParts& parts) {
    return readDigits(text, pos, 4, parts.year) && readChar(text, pos, '-') && readDigits(text, pos, 2, parts.month) &&
           readChar(text, pos, '-') && readDigits(text, pos, 2, parts.day);
}

// Only a whole "yyyy-mm-dd" that is a valid calendar date gets a number; zero and impossible dates
// keep the default NULL. null then follows the encoded number, so a date that encodes as 0 also
// reads as NULL.
DateValue serverDate(std::string_view text) {
    DateValue value;
    std::size_t pos = 0;
    if (!readServerDate(text, pos, value.parts) || pos != text.size()) return value;
    if (!values::isValidDate(value.parts.year, value.parts.month, value.parts.day)) return value;
    value.number = values::encodeDate(value.parts.year, value.parts.month, value.parts.day);
    value.null = value.number == 0;
    return value;
}

// Needs the date, one blank and a clock with an hour of at most 23, or it gives NULL. The clock
// parts are filled in either way, but the date parts only for a valid date; as with dates, a
// number of 0 means NULL.
DateValue serverDateTime(std::string_view text) {
    DateValue value;
    values::DateTimeParts date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::size_t pos = 0;
    if (!readServerDate(text, pos, date) || !readChar(text, pos, ' ') || !readServerClock(text, pos, hour, minute, second) ||
        hour > 23)
        return value;
    const double time = values::encodeTime(hour, minute, second);
    if (values::isValidDate(date.year, date.month, date.day)) {
        value.number = values::combineDateAndTime(values::encodeDate(date.year, date.month, date.day), time);
        value.parts = date;
    } else {
        // a zero or impossible day with a time of day: that time on the first day of the count
        value.number = time;
    }
    value.parts.hour = hour;
    value.parts.minute = minute;
    value.parts.second = second;
    value.null = value.number == 0;
    return value;
}

// The server's times run from -838:59:59 to 838:59:59: kept as a signed count of days.
DateValue serverTime(std::string_view text) {
    DateValue value;
    std::size_t pos = 0;
    // A leading minus is noted before the hours are scanned.
    const bool negative = readChar(text, pos, '-');
    const std::size_t hourStart = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    const std::size_t hourDigits = pos - hourStart;
    // Two to four hour digits, so "838:59:59" fits and "5:00:00" fails.
    if (hourDigits < 2 || hourDigits > 4) return value;
    int hour = 0;
    std::size_t at = hourStart;
    // The scan above already checked these digits, so this read cannot fail.
    readDigits(text, at, hourDigits, hour);
    int minute = 0;
    int second = 0;
    if (!readChar(text, pos, ':') || !readDigits(text, pos, 2, minute) || !readChar(text, pos, ':') ||
        !readDigits(text, pos, 2, second))
        return value;
    if (readChar(text, pos, '.'))
        while (pos < text.size() && isDigit(text[pos])) ++pos;
    if (pos != text.size() || minute > 59 || second > 59) return value;
    // 00:00:00 and -00:00:00 read as NULL.
    if (hour == 0 && minute == 0 && second == 0) return value;
    value.parts.hour = hour;
    value.parts.minute = minute;
    value.parts.second = second;
    value.negative = negative;
    // -01:30:00 gives -(5400 / 86400) = -0.0625 days.
    value.number = (negative ? -1 : 1) * ((hour * 60.0 + minute) * 60.0 + second) / 86400.0;
    value.null = false;
    return value;
}

bool isDateKind(FieldKind kind) {
    return kind == FieldKind::Date || kind == FieldKind::Time || kind == FieldKind::DateTime;
}

// Every kind other than Date and Time goes to the date-time parser; each caller reaches this only
// for the three date kinds.
DateValue dateValueOf(FieldKind kind, std::string_view text) {
    switch (kind) {
    case FieldKind::Date: return serverDate(text);
    case FieldKind::Time: return serverTime(text);
    default: return serverDateTime(text);
    }
}

// Formats the field's name into the pattern and throws it as db::Error; [[noreturn]] lets the as
// reads end without a return.
[[noreturn]] void refuse(std::string_view pattern, std::string_view fieldName) {
    throw Error(formatMessage(pattern, fieldName));
}

// A date with a zero part, each part within what a calendar date could hold.
bool isPartialDate(const values::DateTimeParts& date) {
    // All three zero is the zero date itself, not a partial one.
    if (date.year == 0 && date.month == 0 && date.day == 0) return false;
    if (date.month > 12 || date.day > 31) return false;
    // A date with no zero part is full, valid or not. A zero year is checked as 2000, a leap year,
    // so 0000-02-29 counts as partial.
    if (date.year != 0 && date.month != 0 && date.day != 0) return false;
    // a day past its month's end is an impossible date, not a partial one
    return date.month == 0 || date.day == 0 ||
           values::isValidDate(date.year == 0 ? 2000 : date.year, date.month, date.day);
}

}  // namespace

// Parses the raw text again because serverDate and serverDateTime mark these dates NULL. For a
// Date the clock parts are set to zero; a DateTime still needs a valid clock.
std::optional<values::DateTimeParts> Field::partialDate() const {
    if (isNull() || (kind_ != FieldKind::Date && kind_ != FieldKind::DateTime)) return std::nullopt;
    const std::string_view text = raw();
    values::DateTimeParts parts;
    std::size_t pos = 0;
    if (!readServerDate(text, pos, parts)) return std::nullopt;
    if (kind_ == FieldKind::Date) {
        if (pos != text.size()) return std::nullopt;
        parts.hour = parts.minute = parts.second = 0;
    } else if (!readChar(text, pos, ' ') || !readServerClock(text, pos, parts.hour, parts.minute, parts.second) ||
               parts.hour > 23) {
        return std::nullopt;
    }
    if (!isPartialDate(parts)) return std::nullopt;
    return parts;
}

std::string Field::asText() const {
    // NULL gives empty text, as does a date value that reads as NULL; integer or decimal text that
    // fails to parse gives "0".
    if (isNull()) return std::string();
    const std::string_view text = raw();
    switch (kind_) {
    case FieldKind::Integer:
    case FieldKind::LargeInteger: {
        ServerInteger value;
        return parseServerInteger(text, value) ? integerText(value) : "0";
    }
    case FieldKind::Floating:
        // Goes through a double, so only about 15 significant digits survive, unlike ExactNumber
        // below.
        return values::floatToGeneralText(serverFloat(text), settings_.decimalSymbol);
    case FieldKind::ExactNumber: {
        ServerDecimal value;
        return parseServerDecimal(text, value) ? decimalText(value, settings_.decimalSymbol) : "0";
    }
    case FieldKind::Bits:
        // The unsigned number of the BIT bytes in decimal: b'101' gives "5".
        return std::to_string(bitsValue(text));
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime: {
        const DateValue value = dateValueOf(kind_, text);
        if (value.null) return std::string();
                if (kind_ == FieldKind::Date) return values::formatDateTimeParts(settings_.shortDateFormat, value.parts, settings_);
        if (kind_ == FieldKind::Time)
            return (value.negative ? "-" : "") + values::formatDateTimeParts(settings_.longTimeFormat, value.parts, settings_);
        std::string out = values::formatDateTimeParts(settings_.shortDateFormat, value.parts, settings_);
        // A date-time at midnight shows only its date.
        if (value.parts.hour != 0 || value.parts.minute != 0 || value.parts.second != 0)
            out += ' ' + values::formatDateTimeParts(settings_.longTimeFormat, value.parts, settings_);
        return out;
    }
    case FieldKind::YesNo:
        // "Y" in either case gives "Sim"; any other text gives "Não".
        return values::equalsIgnoringCase(text, "Y") ? "Sim" : "Não";
    case FieldKind::Text:
    case FieldKind::Raw:
        // Text and Raw come back as the server's bytes, unchanged.
        break;
    }
    return std::string(text);
}

std::string Field::asServerNumberText() const {
    if (kind_ == FieldKind::Floating) return values::floatToGeneralText(isNull() ? 0.0 : serverFloat(raw()), ".");
    if (kind_ != FieldKind::ExactNumber) return asText();
    ServerDecimal value;
    if (isNull() || !parseServerDecimal(raw(), value)) return "0";
    return decimalText(value, ".");
}

std::optional<std::int32_t> Field::tryInteger() const {
    // Text is checked before NULL, so a NULL text field is handed to the parser as empty text
    // instead of reading as 0.
    if (kind_ == FieldKind::Text) {
        std::int32_t value = 0;
        if (!values::tryParseIntegerText(std::string(raw()), value)) return std::nullopt;
        return value;
    }
    // Every other NULL reads as 0.
    if (isNull()) return 0;
    switch (kind_) {
    case FieldKind::Integer:
    case FieldKind::LargeInteger: {
        ServerInteger value;
        // Wraps to the low 32 bits: 4294967297 reads as 1, 2147483648 as -2147483648.
        return parseServerInteger(raw(), value) ? lowBits(value) : 0;
    }
    case FieldKind::Floating:
        return roundToLowBits(serverFloat(raw()));
    case FieldKind::ExactNumber: {
        ServerDecimal value;
        // Rounds on the digits before wrapping: 2.5 reads as 2, -7.5 as -8.
        return parseServerDecimal(raw(), value) ? lowBits(roundedDecimal(value)) : 0;
    }
    case FieldKind::Bits:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(bitsValue(raw())));
    default:
        // A date value that reads as NULL gives 0; a real date, a YesNo or a Raw value gives
        // nothing.
        if (isDateKind(kind_) && dateValueOf(kind_, raw()).null) return 0;
        return std::nullopt;
    }
}

std::int32_t Field::asInteger() const {
    if (const auto value = tryInteger()) return *value;
    // Only a failed tryInteger gets here; for Text the strict parser is run again so that its own
    // message is what the caller sees.
    if (kind_ == FieldKind::Text) return values::parseIntegerText(std::string(raw()));  // throws its message
    refuse("Campo '%s' não pode ser lido como inteiro", name_);
}

std::optional<WholeInteger> Field::tryWholeInteger() const {
    // A BIT value uses unsignedValue only above INT64_MAX, so a BIT(64) of all ones gives
    // 18446744073709551615.
    if (kind_ == FieldKind::Bits) {
        const std::uint64_t value = isNull() ? 0 : bitsValue(raw());
        if (value > static_cast<std::uint64_t>(INT64_MAX)) return WholeInteger{true, 0, value};
        return WholeInteger{false, static_cast<std::int64_t>(value), 0};
    }
    // Every non-integer kind falls back on tryInteger, with its 32-bit wrap and its failures.
    if (kind_ != FieldKind::Integer && kind_ != FieldKind::LargeInteger) {
        const auto value = tryInteger();
        if (!value) return std::nullopt;
        return WholeInteger{false, *value, 0};
    }
    ServerInteger value;
    // NULL, or integer text that does not parse, gives a zero WholeInteger.
    if (isNull() || !parseServerInteger(raw(), value)) return WholeInteger{};
    return wholeValue(value);
}

WholeInteger Field::asWholeInteger() const {
    // tryWholeInteger gives nothing only where tryInteger does, so the call below ends in
    // asInteger's failure paths.
    if (const auto value = tryWholeInteger()) return *value;
    return {false, asInteger(), 0};  // throws the read's message
}

std::optional<double> Field::tryFloat() const {
    if (kind_ == FieldKind::Text) {
        double value = 0;
        // Text parses with the user's decimal symbol, whereas the server's numbers parse with a
        // point.
        if (!values::tryParseFloatText(raw(), settings_.decimalSymbol, value)) return std::nullopt;
        return value;
    }
    if (isNull()) return 0.0;
    switch (kind_) {
    case FieldKind::Integer:
    case FieldKind::LargeInteger: {
        ServerInteger value;
        // The digits go straight to a double, so values beyond 64 bits still read.
        return parseServerInteger(raw(), value) ? integerAsFloat(value) : 0.0;
    }
    case FieldKind::Floating:
    case FieldKind::ExactNumber:
        // An ExactNumber goes through a double here and keeps only about 15 significant digits.
        return serverFloat(raw());
    case FieldKind::Bits:
        return static_cast<double>(bitsValue(raw()));
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        // A date reads as its day number, 0 if it reads as NULL; a time reads as signed days.
        return dateValueOf(kind_, raw()).number;
    default: return std::nullopt;
    }
}

double Field::asFloat() const {
    if (const auto value = tryFloat()) return *value;
    if (kind_ == FieldKind::Text) throw Error(formatMessage("'%s' is not a valid floating point value", raw()));
    refuse("Campo '%s' não pode ser lido como número", name_);
}

std::optional<double> Field::tryDateTime() const {
    // Unlike tryFloat, number kinds give nothing here, although NULL of any kind other than Text
    // gives 0.
    if (kind_ == FieldKind::Text) {
        double value = 0;
        if (!values::tryParseDateTimeText(raw(), value, settings_)) return std::nullopt;
        return value;
    }
    if (isNull()) return 0.0;
    if (isDateKind(kind_)) return dateValueOf(kind_, raw()).number;
    return std::nullopt;
}

double Field::asDateTime() const {
    if (const auto value = tryDateTime()) return *value;
    if (kind_ == FieldKind::Text) throw Error(formatMessage("'%s' is not a valid date and time", raw()));
    refuse("Campo '%s' não pode ser lido como data e hora", name_);
}

}  // namespace db
