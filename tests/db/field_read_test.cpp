// The four reads of a field, kind by kind, from the bytes a server sends, under a comma and under a
// point as the user's decimal symbol.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "db/Error.h"
#include "db/Field.h"
#include "values/RegionalSettings.h"

namespace {

using db::FieldKind;

// Selects which of the four Field reads a case calls: readField maps each value to asText,
// asInteger, asFloat or asDateTime, and nameOf turns it into the read's part of the generated test
// name.
enum class Read { Text, Integer, Float, DateTime };
// Sets the decimal symbol a case runs under. In expand, Both becomes two params (comma, then
// point), while Comma or Point becomes a single param.
enum class Under { Both, Comma, Point };

// Marks a case where the read must throw db::Error instead of giving a value. A non-empty message
// must equal what() exactly, as in the TextFifteenPointZero rows.
struct Fails {
    std::string message;  // empty: any db::Error will do
};
using Outcome = std::variant<std::string, std::int32_t, double, Fails>;

// One row of kCases: the field's kind, the bytes it holds, the read to call, and what that read
// must give. The Outcome alternative picks the check: a string or int32 must match exactly, a
// double must match within a few ULPs, and Fails expects a throw.
struct ReadCase {
    std::string label;
    FieldKind kind;
    // An empty string is not NULL here: TextEmpty passes a real pointer with size 0, while
    // TextNull passes nullptr.
    std::optional<std::string> stored;  // nullopt is NULL
    Read read;
    Outcome expected;
    // Defaults to Both, so most rows run once under each symbol; only rows whose text or float
    // result depends on the symbol pin one.
    Under under = Under::Both;
};

// Shorthand that keeps the rows aligned; as stored, it makes the test pass nullptr and size 0 to
// the field.
const std::optional<std::string> null = std::nullopt;
// Whole days count from the zero date, so 1899-12-29 (DateDayBeforeZero) reads as -1.0 and
// 1899-12-30 itself as 0.0.
constexpr double kMay2010 = 40299;                          // 2010-05-01 counted from 1899-12-30
// 8*3600 + 30*60 + 15 = 30615 seconds, and 30615 / 86400 ≈ 0.35434. A date-time read adds this to
// the day number, so 2010-05-01 08:30:15 reads as 40299.35434.
constexpr double k0830_15 = (8 * 3600 + 30 * 60 + 15) / 86400.0;  // 08:30:15 as a fraction of a day

// Gives the read's method name as a test-name part. For example, the Integer42 row with
// Read::Integer under a comma becomes Integer42_AsInteger_Comma.
std::string nameOf(Read read) {
    switch (read) {
    case Read::Text: return "AsText";
    case Read::Integer: return "AsInteger";
    case Read::Float: return "AsFloat";
    case Read::DateTime: return "AsDateTime";
    }
    // Reached only for a value outside the four enumerators; it keeps every path returning.
    return "";
}

// clang-format off
const std::vector<ReadCase> kCases = {
    // integer
    {"IntegerNull", FieldKind::Integer, null, Read::Text, std::string("")},
    {"IntegerNull", FieldKind::Integer, null, Read::Integer, 0},
    {"IntegerNull", FieldKind::Integer, null, Read::Float, 0.0},
    {"IntegerNull", FieldKind::Integer, null, Read::DateTime, 0.0},
    {"Integer42", FieldKind::Integer, "42", Read::Text, std::string("42")},
    {"Integer42", FieldKind::Integer, "42", Read::Integer, 42},
    {"Integer42", FieldKind::Integer, "42", Read::Float, 42.0},
    {"Integer42", FieldKind::Integer, "42", Read::DateTime, Fails{}},
    {"IntegerNegative", FieldKind::Integer, "-7", Read::Text, std::string("-7")},
    {"IntegerNegative", FieldKind::Integer, "-7", Read::Integer, -7},
    {"IntegerZerofill", FieldKind::Integer, "00042", Read::Text, std::string("42")},
    {"IntegerZerofill", FieldKind::Integer, "00042", Read::Integer, 42},
    {"IntegerLowest", FieldKind::Integer, "-2147483648", Read::Integer, INT32_MIN},
    {"IntegerNotANumber", FieldKind::Integer, "abc", Read::Text, std::string("0")},
    {"IntegerNotANumber", FieldKind::Integer, "abc", Read::Integer, 0},
    {"IntegerNotANumber", FieldKind::Integer, "abc", Read::Float, 0.0},
    {"IntegerEmpty", FieldKind::Integer, "", Read::Integer, 0},

    // large integer: low 32 bits, never a range failure
    {"LargeTwoTo32Plus1", FieldKind::LargeInteger, "4294967297", Read::Integer, 1},
    {"LargeTwoTo32Plus1", FieldKind::LargeInteger, "4294967297", Read::Text, std::string("4294967297")},
    {"LargeTwoTo32Plus1", FieldKind::LargeInteger, "4294967297", Read::Float, 4294967297.0},
    {"LargeTwoTo32Plus1", FieldKind::LargeInteger, "4294967297", Read::DateTime, Fails{}},
    {"LargeTwoTo32Minus1", FieldKind::LargeInteger, "4294967295", Read::Integer, -1},
    {"LargeNegative", FieldKind::LargeInteger, "-4294967297", Read::Integer, -1},
    {"LargeNegative", FieldKind::LargeInteger, "-4294967297", Read::Text, std::string("-4294967297")},
    {"LargeUnsignedTop", FieldKind::LargeInteger, "18446744073709551615", Read::Text, std::string("18446744073709551615")},
    {"LargeUnsignedTop", FieldKind::LargeInteger, "18446744073709551615", Read::Integer, -1},
    {"LargeUnsignedTop", FieldKind::LargeInteger, "18446744073709551615", Read::Float, 18446744073709551615.0},
    {"LargeWideDecimal", FieldKind::LargeInteger, "123456789012345678901234567890", Read::Integer, 1312754386},
    {"LargeWideDecimal", FieldKind::LargeInteger, "123456789012345678901234567890", Read::Float, 1.2345678901234568e29},
    {"LargeNull", FieldKind::LargeInteger, null, Read::Integer, 0},
    {"LargeNull", FieldKind::LargeInteger, null, Read::Text, std::string("")},
    {"LargeNotANumber", FieldKind::LargeInteger, "1.5", Read::Integer, 0},

    // floating: ties to the even integer, text in the general form with the user's symbol
    {"FloatTwoAndAHalf", FieldKind::Floating, "2.5", Read::Integer, 2},
    {"FloatThreeAndAHalf", FieldKind::Floating, "3.5", Read::Integer, 4},
    {"FloatMinusTwoAndAHalf", FieldKind::Floating, "-2.5", Read::Integer, -2},
    {"FloatMinusThreeAndAHalf", FieldKind::Floating, "-3.5", Read::Integer, -4},
    {"FloatBelowHalf", FieldKind::Floating, "2.4999", Read::Integer, 2},
    {"FloatAboveHalf", FieldKind::Floating, "2.5001", Read::Integer, 3},
    {"FloatHuge", FieldKind::Floating, "1e20", Read::Integer, 1661992960},
    {"FloatHuge", FieldKind::Floating, "1e20", Read::Text, std::string("1E20")},
    {"FloatTwelveAndAHalf", FieldKind::Floating, "12.5", Read::Text, std::string("12,5"), Under::Comma},
    {"FloatTwelveAndAHalf", FieldKind::Floating, "12.5", Read::Text, std::string("12.5"), Under::Point},
    {"FloatTwelveAndAHalf", FieldKind::Floating, "12.5", Read::Float, 12.5},
    {"FloatTwelveAndAHalf", FieldKind::Floating, "12.5", Read::DateTime, Fails{}},
    {"FloatDecimalColumn", FieldKind::Floating, "12.50", Read::Text, std::string("12,5"), Under::Comma},
    {"FloatFifteenDigits", FieldKind::Floating, "1234567890.123456789", Read::Text, std::string("1234567890,12346"), Under::Comma},
    {"FloatFifteenDigits", FieldKind::Floating, "1234567890.123456789", Read::Text, std::string("1234567890.12346"), Under::Point},
    {"FloatWhole", FieldKind::Floating, "-3", Read::Text, std::string("-3")},
    {"FloatNull", FieldKind::Floating, null, Read::Text, std::string("")},
    {"FloatNull", FieldKind::Floating, null, Read::Integer, 0},
    {"FloatNull", FieldKind::Floating, null, Read::Float, 0.0},
    {"FloatNotANumber", FieldKind::Floating, "x", Read::Float, 0.0},
    {"FloatNotANumber", FieldKind::Floating, "x", Read::Text, std::string("0")},

    // exact number (DECIMAL): every digit, the general form's look (no trailing zeros)
    {"ExactAllDigits", FieldKind::ExactNumber, "12345678901234567890.0123456789", Read::Text, std::string("12345678901234567890,0123456789"), Under::Comma},
    {"ExactAllDigits", FieldKind::ExactNumber, "12345678901234567890.0123456789", Read::Text, std::string("12345678901234567890.0123456789"), Under::Point},
    {"ExactWholeAfterZeros", FieldKind::ExactNumber, "1500.00", Read::Text, std::string("1500")},
    {"ExactTrailingZeros", FieldKind::ExactNumber, "12.50", Read::Text, std::string("12,5"), Under::Comma},
    {"ExactNegativeFraction", FieldKind::ExactNumber, "-0.50", Read::Text, std::string("-0,5"), Under::Comma},
    {"ExactZero", FieldKind::ExactNumber, "-0.00", Read::Text, std::string("0")},
    {"ExactTiny", FieldKind::ExactNumber, "0.000000000000000000000000000001", Read::Text, std::string("0.000000000000000000000000000001"), Under::Point},
    {"ExactTieToEvenDown", FieldKind::ExactNumber, "2.50", Read::Integer, 2},
    {"ExactTieToEvenUp", FieldKind::ExactNumber, "3.50", Read::Integer, 4},
    {"ExactAboveTie", FieldKind::ExactNumber, "2.500000000000000000001", Read::Integer, 3},
    {"ExactNegativeTie", FieldKind::ExactNumber, "-2.5", Read::Integer, -2},
    {"ExactNinesCarry", FieldKind::ExactNumber, "99.9", Read::Integer, 100},
    // past what a double tells apart: 2^53 + 1.4 rounds to 2^53 + 1 (a double would hold 2^53 + 2)
    {"ExactLowBits", FieldKind::ExactNumber, "9007199254740993.4", Read::Integer, 1},
    {"ExactFloat", FieldKind::ExactNumber, "12.50", Read::Float, 12.5},
    {"ExactDateTimeFails", FieldKind::ExactNumber, "12.50", Read::DateTime, Fails{}},
    {"ExactNull", FieldKind::ExactNumber, null, Read::Text, std::string("")},
    {"ExactNull", FieldKind::ExactNumber, null, Read::Integer, 0},
    {"ExactNotANumber", FieldKind::ExactNumber, "x", Read::Text, std::string("0")},

    // bit: the bytes, most significant first, as an unsigned number
    {"BitsFive", FieldKind::Bits, std::string("\x05", 1), Read::Text, std::string("5")},
    {"BitsFive", FieldKind::Bits, std::string("\x05", 1), Read::Integer, 5},
    {"BitsFive", FieldKind::Bits, std::string("\x05", 1), Read::Float, 5.0},
    {"BitsFive", FieldKind::Bits, std::string("\x05", 1), Read::DateTime, Fails{}},
    {"BitsTwoBytes", FieldKind::Bits, std::string("\x01\x00", 2), Read::Text, std::string("256")},
    {"BitsTop", FieldKind::Bits, std::string(8, '\xff'), Read::Text, std::string("18446744073709551615")},
    {"BitsTop", FieldKind::Bits, std::string(8, '\xff'), Read::Integer, -1},
    {"BitsNull", FieldKind::Bits, null, Read::Text, std::string("")},
    {"BitsNull", FieldKind::Bits, null, Read::Integer, 0},

    // date
    {"Date20100501", FieldKind::Date, "2010-05-01", Read::Text, std::string("01/05/2010")},
    {"Date20100501", FieldKind::Date, "2010-05-01", Read::Float, kMay2010},
    {"Date20100501", FieldKind::Date, "2010-05-01", Read::DateTime, kMay2010},
    {"Date20100501", FieldKind::Date, "2010-05-01", Read::Integer, Fails{}},
    {"DateDayBeforeZero", FieldKind::Date, "1899-12-29", Read::DateTime, -1.0},
    {"DateDayBeforeZero", FieldKind::Date, "1899-12-29", Read::Text, std::string("29/12/1899")},
    {"Date1600", FieldKind::Date, "1600-01-01", Read::DateTime, -109571.0},
    {"DateYearOne", FieldKind::Date, "0001-01-01", Read::Text, std::string("01/01/0001")},
    {"DateZero", FieldKind::Date, "0000-00-00", Read::Text, std::string("")},
    {"DateZero", FieldKind::Date, "0000-00-00", Read::DateTime, 0.0},
    {"DateZero", FieldKind::Date, "0000-00-00", Read::Float, 0.0},
    {"DateZero", FieldKind::Date, "0000-00-00", Read::Integer, 0},
    {"DateZeroMonth", FieldKind::Date, "2010-00-01", Read::DateTime, 0.0},
    {"DateZeroDay", FieldKind::Date, "2010-05-00", Read::Text, std::string("")},
    {"DateImpossible", FieldKind::Date, "2006-02-30", Read::DateTime, 0.0},
    {"DateImpossible", FieldKind::Date, "2006-02-30", Read::Text, std::string("")},
    {"DateOfTheZero", FieldKind::Date, "1899-12-30", Read::Text, std::string("")},
    {"DateOfTheZero", FieldKind::Date, "1899-12-30", Read::DateTime, 0.0},
    {"DateNull", FieldKind::Date, null, Read::Text, std::string("")},
    {"DateNull", FieldKind::Date, null, Read::DateTime, 0.0},
    {"DateNull", FieldKind::Date, null, Read::Integer, 0},

    // time: a fraction of a day; the server's longer and negative times stay durations
    {"Time1030", FieldKind::Time, "10:30:00", Read::Text, std::string("10:30:00")},
    {"Time1030", FieldKind::Time, "10:30:00", Read::DateTime, 0.4375},
    {"Time1030", FieldKind::Time, "10:30:00", Read::Float, 0.4375},
    {"Time1030", FieldKind::Time, "10:30:00", Read::Integer, Fails{}},
    {"TimePadded", FieldKind::Time, "08:05:09", Read::Text, std::string("08:05:09")},
    {"TimeFraction", FieldKind::Time, "10:30:00.500000", Read::DateTime, 0.4375},
    {"TimeMidnight", FieldKind::Time, "00:00:00", Read::Text, std::string("")},
    {"TimeMidnight", FieldKind::Time, "00:00:00", Read::DateTime, 0.0},
    {"TimeOverADay", FieldKind::Time, "25:00:00", Read::DateTime, 25 / 24.0},
    {"TimeOverADay", FieldKind::Time, "25:00:00", Read::Text, std::string("25:00:00")},
    {"TimeNegative", FieldKind::Time, "-10:30:00", Read::DateTime, -0.4375},
    {"TimeNegative", FieldKind::Time, "-10:30:00", Read::Text, std::string("-10:30:00")},
    {"TimeLongest", FieldKind::Time, "838:59:59", Read::Text, std::string("838:59:59")},

    // date-time
    {"DateTimeMorning", FieldKind::DateTime, "2010-05-01 08:30:15", Read::Text, std::string("01/05/2010 08:30:15")},
    {"DateTimeMorning", FieldKind::DateTime, "2010-05-01 08:30:15", Read::DateTime, kMay2010 + k0830_15},
    {"DateTimeMorning", FieldKind::DateTime, "2010-05-01 08:30:15", Read::Float, kMay2010 + k0830_15},
    {"DateTimeMorning", FieldKind::DateTime, "2010-05-01 08:30:15", Read::Integer, Fails{}},
    {"DateTimeMicroseconds", FieldKind::DateTime, "2010-05-01 08:30:15.999999", Read::DateTime, kMay2010 + k0830_15},
    {"DateTimeMicroseconds", FieldKind::DateTime, "2010-05-01 08:30:15.999999", Read::Text, std::string("01/05/2010 08:30:15")},
    {"DateTimeMidnight", FieldKind::DateTime, "2010-05-01 00:00:00", Read::Text, std::string("01/05/2010")},
    {"DateTimeMidnight", FieldKind::DateTime, "2010-05-01 00:00:00", Read::DateTime, kMay2010},
    {"DateTimeZero", FieldKind::DateTime, "0000-00-00 00:00:00", Read::Text, std::string("")},
    {"DateTimeZero", FieldKind::DateTime, "0000-00-00 00:00:00", Read::DateTime, 0.0},
    {"DateTimeZero", FieldKind::DateTime, "0000-00-00 00:00:00", Read::Integer, 0},
    {"DateTimeZeroDayAt1030", FieldKind::DateTime, "0000-00-00 10:30:00", Read::DateTime, 0.4375},
    {"DateTimeZeroDayAt1030", FieldKind::DateTime, "0000-00-00 10:30:00", Read::Text, std::string("30/12/1899 10:30:00")},
    {"DateTimeImpossibleMidnight", FieldKind::DateTime, "2006-02-30 00:00:00", Read::Text, std::string("")},
    {"DateTimeImpossibleMidnight", FieldKind::DateTime, "2006-02-30 00:00:00", Read::DateTime, 0.0},
    {"DateTimeImpossibleAt1030", FieldKind::DateTime, "2006-02-30 10:30:00", Read::DateTime, 0.4375},
    {"DateTimeOfTheZero", FieldKind::DateTime, "1899-12-30 00:00:00", Read::Text, std::string("")},
    {"DateTimeZeroDayReal", FieldKind::DateTime, "1899-12-30 10:30:00", Read::DateTime, 0.4375},
    {"DateTimeBeforeZero", FieldKind::DateTime, "1899-12-29 06:00:00", Read::DateTime, -1.25},
    {"DateTimeBeforeZero", FieldKind::DateTime, "1899-12-29 06:00:00", Read::Text, std::string("29/12/1899 06:00:00")},
    {"DateTimeNull", FieldKind::DateTime, null, Read::DateTime, 0.0},
    {"DateTimeNull", FieldKind::DateTime, null, Read::Text, std::string("")},

    // text: the user's notations, every other text fails
    {"TextFifteen", FieldKind::Text, "15", Read::Text, std::string("15")},
    {"TextFifteen", FieldKind::Text, "15", Read::Integer, 15},
    {"TextFifteen", FieldKind::Text, "15", Read::Float, 15.0},
    {"TextFifteen", FieldKind::Text, "15", Read::DateTime, Fails{"'15' is not a valid date and time"}},
    {"TextHex", FieldKind::Text, "$FF", Read::Integer, 255},
    {"TextFifteenPointZero", FieldKind::Text, "15.0", Read::Integer, Fails{"'15.0' is not a valid integer value"}},
    {"TextFifteenPointZero", FieldKind::Text, "15.0", Read::Float, 15.0, Under::Point},
    {"TextFifteenPointZero", FieldKind::Text, "15.0", Read::Float, Fails{"'15.0' is not a valid floating point value"}, Under::Comma},
    {"TextTwelveCommaFive", FieldKind::Text, "12,5", Read::Float, 12.5, Under::Comma},
    {"TextTwelveCommaFive", FieldKind::Text, "12,5", Read::Float, Fails{"'12,5' is not a valid floating point value"}, Under::Point},
    {"TextTwelveCommaFive", FieldKind::Text, "12,5", Read::Text, std::string("12,5")},
    {"TextExponent", FieldKind::Text, " 1,5E3 ", Read::Float, 1500.0, Under::Comma},
    {"TextTwoSymbols", FieldKind::Text, "1,2,3", Read::Float, Fails{}},
    {"TextEmpty", FieldKind::Text, "", Read::Text, std::string("")},
    {"TextEmpty", FieldKind::Text, "", Read::Integer, Fails{"'' is not a valid integer value"}},
    {"TextEmpty", FieldKind::Text, "", Read::Float, Fails{}},
    {"TextEmpty", FieldKind::Text, "", Read::DateTime, Fails{}},
    {"TextNull", FieldKind::Text, null, Read::Text, std::string("")},
    {"TextNull", FieldKind::Text, null, Read::Integer, Fails{"'' is not a valid integer value"}},
    {"TextNull", FieldKind::Text, null, Read::Float, Fails{}},
    {"TextNull", FieldKind::Text, null, Read::DateTime, Fails{}},
    {"TextDate", FieldKind::Text, "01/05/2010", Read::DateTime, kMay2010},
    {"TextDateAndTime", FieldKind::Text, "01/05/2010 08:30:15", Read::DateTime, kMay2010 + k0830_15},
    {"TextServerDate", FieldKind::Text, "2010-05-01", Read::DateTime, Fails{"'2010-05-01' is not a valid date and time"}},
    {"TextImpossibleDate", FieldKind::Text, "30/02/2006", Read::DateTime, Fails{}},
    {"TextTimeOnly", FieldKind::Text, "10:30", Read::DateTime, 0.4375},

    // yes/no
    {"YesNoYes", FieldKind::YesNo, "Y", Read::Text, std::string("Sim")},
    {"YesNoNo", FieldKind::YesNo, "N", Read::Text, std::string("Não")},
    {"YesNoLowerYes", FieldKind::YesNo, "y", Read::Text, std::string("Sim")},
    {"YesNoYes", FieldKind::YesNo, "Y", Read::Integer, Fails{}},
    {"YesNoYes", FieldKind::YesNo, "Y", Read::Float, Fails{}},
    {"YesNoNo", FieldKind::YesNo, "N", Read::DateTime, Fails{}},
    {"YesNoNull", FieldKind::YesNo, null, Read::Text, std::string("")},
    {"YesNoNull", FieldKind::YesNo, null, Read::Integer, 0},

    // raw: the bytes as they are
    {"RawWithNul", FieldKind::Raw, std::string("a\0b\xff", 4), Read::Text, std::string("a\0b\xff", 4)},
    {"RawWithNul", FieldKind::Raw, std::string("a\0b\xff", 4), Read::Integer, Fails{}},
    {"RawDigits", FieldKind::Raw, "12", Read::Integer, Fails{}},
    {"RawDigits", FieldKind::Raw, "12", Read::Float, Fails{}},
    {"RawDigits", FieldKind::Raw, "12", Read::DateTime, Fails{}},
    {"RawNull", FieldKind::Raw, null, Read::Text, std::string("")},
    {"RawNull", FieldKind::Raw, null, Read::Float, 0.0},
};
// clang-format on

struct Param {
    // The whole row is copied into the param, so each instance carries its own stored bytes and
    // expected outcome.
    ReadCase c;
    // true runs the case with "," as the decimal symbol, false with ".".
    bool comma;
};

// gtest calls this to print a param in failure output: the row's label and the symbol, instead of
// a dump of the struct's bytes.
void PrintTo(const Param& p, std::ostream* os) { *os << p.c.label << (p.comma ? " under a comma" : " under a point"); }

// Changes only the decimal symbol of default RegionalSettings; the rest of the default explains
// the "01/05/2010" and "08:30:15" forms the date rows expect.
values::RegionalSettings settingsWith(bool comma) {
    values::RegionalSettings settings;  // day/month/year, "/" and ":"
    settings.decimalSymbol = comma ? "," : ".";
    return settings;
}

// Builds the param list, one or two entries per row in table order. FloatTwelveAndAHalf's Text
// rows give one comma param ("12,5") and one point param ("12.5"), while its Float row, left at
// Both, gives two params that both expect 12.5.
std::vector<Param> expand() {
    std::vector<Param> params;
    for (const ReadCase& c : kCases) {
        if (c.under != Under::Point) params.push_back({c, true});
        if (c.under != Under::Comma) params.push_back({c, false});
    }
    return params;
}

// Empty fixture: each test builds its own settings and field from the param, so no state passes
// between cases.
class FieldReadTest : public ::testing::TestWithParam<Param> {};

// Calls the chosen read and lets the variant pick the alternative from the read's return type. The
// test then compares that alternative's index with the expected one before comparing values.
Outcome readField(const db::Field& field, Read read) {
    switch (read) {
    case Read::Text: return field.asText();
    case Read::Integer: return field.asInteger();
    case Read::Float: return field.asFloat();
    case Read::DateTime: return field.asDateTime();
    }
    // Only a Read outside the four enumerators gets here. Since the Fails path returns before
    // readField's result is used, a stray value here would fail the index check.
    return Fails{};
}

// One test per param: build a field from the row's kind and bytes under the chosen symbol, call
// one read, then expect either a throw or a value.
TEST_P(FieldReadTest, YieldsTheValueOrFails) {
    const ReadCase& c = GetParam().c;
    // Declared before the field, so it outlives it. ReadsFollowTheCurrentSettings below expects
    // reads to follow later changes to the object passed in.
    const values::RegionalSettings settings = settingsWith(GetParam().comma);
    // A NULL row passes nullptr and 0; a present row passes its data and explicit size. The
    // explicit size keeps the NUL bytes inside RawWithNul and the Bits rows, which a length taken
    // from a C string would cut short.
    const db::Field field("campo", c.kind, c.stored ? c.stored->data() : nullptr, c.stored ? c.stored->size() : 0,
                          settings);

    // For Fails rows, any db::Error passes, unless the row also names a message.
    if (const auto* failure = std::get_if<Fails>(&c.expected)) {
        try {
            // The value is discarded; only whether the read throws matters.
            readField(field, c.read);
            // FAIL() returns from the test at once. An exception other than db::Error leaves the
            // test and gtest records it as a failure.
            FAIL() << "the read gave a value";
        } catch (const db::Error& e) {
            // An empty message accepts any error text, as for TextTwoSymbols "1,2,3" or the Raw
            // rows.
            if (!failure->message.empty()) {
                EXPECT_EQ(std::string(e.what()), failure->message);
            }
        }
        // Fails rows stop here, so the value checks below see only string, int32 or double
        // expectations.
        return;
    }
    const Outcome got = readField(field, c.read);
    // ASSERT, not EXPECT, so the std::get calls below never meet the wrong alternative. If a read
    // gives a double where an int32 was expected, the test stops here.
    ASSERT_EQ(got.index(), c.expected.index());
    if (const auto* text = std::get_if<std::string>(&c.expected)) {
        EXPECT_EQ(std::get<std::string>(got), *text);
    } else if (const auto* integer = std::get_if<std::int32_t>(&c.expected)) {
        EXPECT_EQ(std::get<std::int32_t>(got), *integer);
    } else {
        // The only alternative left is double. EXPECT_DOUBLE_EQ allows four ULPs, so kMay2010 +
        // k0830_15, summed here, still matches the field's own sum.
        EXPECT_DOUBLE_EQ(std::get<double>(got), std::get<double>(c.expected));
    }
}

// Test names are label_AsRead_Comma or label_AsRead_Point. gtest needs them unique, so two rows
// sharing a label and a read must not both run under the same symbol.
INSTANTIATE_TEST_SUITE_P(Kinds, FieldReadTest, ::testing::ValuesIn(expand()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return info.param.c.label + "_" + nameOf(info.param.c.read) +
                                    (info.param.comma ? "_Comma" : "_Point");
                         });

// The whole-integer read: every bit of the integer kinds, up to the ends of the 64-bit ranges; the
// other kinds read as the integer read does.
struct WholeCase {
    // Used as the test name, so it must be unique in the list and made of characters gtest accepts
    // in names.
    const char* label;
    FieldKind kind;
    std::optional<std::string> stored;
    // Where a value is given, all three of its members are compared, so whole and wholeUnsigned
    // set the member they don't use to 0.
    std::optional<db::WholeInteger> expected;  // nullopt: the read fails
};

// Empty fixture; each case builds its own field with default settings.
class WholeIntegerRead : public ::testing::TestWithParam<WholeCase> {};

// Checks asWholeInteger: the integer kinds keep all 64 bits, or use the unsigned member from 2^63
// upward. Floating, ExactNumber and Text give what the 32-bit integer read gives. For example,
// 4294967298.5 ties to the even 4294967298, whose low 32 bits are 4294967298 - 4294967296 = 2.
TEST_P(WholeIntegerRead, GivesTheWholeValue) {
    const WholeCase& c = GetParam();
    // Default settings; none of these cases depends on the decimal symbol.
    const values::RegionalSettings settings;
    const db::Field field("c", c.kind, c.stored ? c.stored->data() : nullptr, c.stored ? c.stored->size() : 0,
                          settings);
    // Only TextOutOfRangeFails and DateFails expect a throw.
    if (!c.expected) {
        EXPECT_THROW(field.asWholeInteger(), db::Error);
        return;
    }
    const db::WholeInteger got = field.asWholeInteger();
    // Checks the flag first, so a result in the wrong half is reported as such rather than only by
    // its numbers.
    EXPECT_EQ(got.isUnsigned, c.expected->isUnsigned);
    EXPECT_EQ(got.value, c.expected->value);
    EXPECT_EQ(got.unsignedValue, c.expected->unsignedValue);
}

// Builds a signed expectation with the members in their declared order: flag false, the value, and
// 0 for the unsigned member.
db::WholeInteger whole(std::int64_t value) { return {false, value, 0}; }
// Builds an unsigned expectation: flag true, 0 for the signed member, and the value.
// JustAboveSignedTop needs this form because 9223372036854775808 is INT64_MAX + 1.
db::WholeInteger wholeUnsigned(std::uint64_t value) { return {true, 0, value}; }

// Saturation cases: 18446744073709551616 (2^64) expects UINT64_MAX, and -9223372036854775809
// expects INT64_MIN. BitsWhole's five bytes, 01 followed by four zeros, read most significant
// first as 2^32 = 4294967296.
INSTANTIATE_TEST_SUITE_P(Kinds, WholeIntegerRead, ::testing::Values(
    WholeCase{"IntUnsignedAbove32Bits", FieldKind::LargeInteger, "3000000000", whole(3000000000)},
    WholeCase{"BigintAbove32Bits", FieldKind::LargeInteger, "4294967297", whole(4294967297)},
    WholeCase{"SignedTop", FieldKind::LargeInteger, "9223372036854775807", whole(INT64_MAX)},
    WholeCase{"JustAboveSignedTop", FieldKind::LargeInteger, "9223372036854775808",
              wholeUnsigned(9223372036854775808u)},
    WholeCase{"UnsignedTop", FieldKind::LargeInteger, "18446744073709551615", wholeUnsigned(UINT64_MAX)},
    WholeCase{"BeyondUnsignedTopSaturates", FieldKind::LargeInteger, "18446744073709551616",
              wholeUnsigned(UINT64_MAX)},
    WholeCase{"SignedBottom", FieldKind::LargeInteger, "-9223372036854775808", whole(INT64_MIN)},
    WholeCase{"BelowSignedBottomSaturates", FieldKind::LargeInteger, "-9223372036854775809", whole(INT64_MIN)},
    WholeCase{"ZerofillNegative", FieldKind::Integer, "-00042", whole(-42)},
    WholeCase{"Null", FieldKind::LargeInteger, null, whole(0)},
    WholeCase{"NotANumber", FieldKind::Integer, "abc", whole(0)},
    WholeCase{"FloatingKeepsTheIntegerRead", FieldKind::Floating, "4294967298.5", whole(2)},
    WholeCase{"ExactKeepsTheIntegerRead", FieldKind::ExactNumber, "4294967298.5", whole(2)},
    WholeCase{"BitsWhole", FieldKind::Bits, std::string("\x01\x00\x00\x00\x00", 5), whole(4294967296)},
    WholeCase{"BitsAboveSignedTop", FieldKind::Bits, std::string(8, '\xff'), wholeUnsigned(UINT64_MAX)},
    WholeCase{"BitsNull", FieldKind::Bits, null, whole(0)},
    WholeCase{"TextKeepsTheIntegerRead", FieldKind::Text, "15", whole(15)},
    WholeCase{"TextOutOfRangeFails", FieldKind::Text, "3000000000", std::nullopt},
    WholeCase{"DateFails", FieldKind::Date, "2010-05-01", std::nullopt}),
    [](const ::testing::TestParamInfo<WholeCase>& info) { return std::string(info.param.label); });

// The reads follow the settings in force at the moment of reading, not those of the field's making.
TEST(FieldReadSettings, ReadsFollowTheCurrentSettings) {
    // The same object is given to the field and then overwritten by assignment twice, so each
    // asText shows which settings the read used.
    values::RegionalSettings settings;
    const std::string stored = "2010-05-01 08:30:00";
    // Built under default settings, which the date rows above show as 01/05/2010 08:30:00; neither
    // later expectation matches that form.
    const db::Field field("quando", FieldKind::DateTime, stored.data(), stored.size(), settings);

    // Year-first settings: the "/" of the format is written as the date separator "-", and ":" as
    // the time separator ".".
    values::RegionalSettings iso;
    iso.shortDateFormat = "yyyy/mm/dd";
    iso.dateSeparator = "-";
    iso.longTimeFormat = "hh:nn";
    iso.timeSeparator = ".";
    iso.dateOrder = values::DateOrder::YearMonthDay;
    // Overwrites the object the field holds. "yyyy/mm/dd" gives 2010-05-01 and "hh:nn" gives
    // 08.30; the stored seconds don't appear because the format has no seconds part.
    settings = iso;
    EXPECT_EQ(field.asText(), "2010-05-01 08.30");

    // Month-first settings with a two-digit year and a 12-hour clock.
    values::RegionalSettings us;
    us.decimalSymbol = ".";
    us.shortDateFormat = "m/d/yy";
    us.longTimeFormat = "h:nn:ss am/pm";
    us.dateOrder = values::DateOrder::MonthDayYear;
    // Expects "5/1/10 8:30:00 am": m, d and h are unpadded, yy keeps the last two digits of 2010,
    // and 8 hours falls before noon, so "am".
    settings = us;
    EXPECT_EQ(field.asText(), "5/1/10 8:30:00 am");
}

// An old server's dates with a zero month or day keep their parts beside the reads, which take
// them for NULL; whole zero dates, real dates and impossible days are no partial dates.
TEST(PartialDate, KeepsTheParts) {
    // Default settings; partialDate's parts don't depend on them.
    const values::RegionalSettings settings;
    // Builds a field from the given text and prints its partial date as fixed-width year-month-day
    // hour:minute:second, or "none" when partialDate gives no value.
    const auto partial = [&](FieldKind kind, const char* stored) {
        const std::string bytes = stored;
        const db::Field field("quando", kind, bytes.data(), bytes.size(), settings);
        const auto parts = field.partialDate();
        if (!parts) return std::string("none");
        // Room for the nineteen characters the format gives when every part fits its width;
        // snprintf truncates any longer text rather than overrunning.
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts->year, parts->month, parts->day,
                      parts->hour, parts->minute, parts->second);
        return std::string(text);
    };
    // A zero month and day beside a real year keep their parts; a Date kind gives a zero time.
    EXPECT_EQ(partial(FieldKind::Date, "2019-00-00"), "2019-00-00 00:00:00");
    EXPECT_EQ(partial(FieldKind::Date, "1980-02-00"), "1980-02-00 00:00:00");
    EXPECT_EQ(partial(FieldKind::Date, "0000-05-10"), "0000-05-10 00:00:00");
    // A DateTime keeps its time parts beside the zero day.
    EXPECT_EQ(partial(FieldKind::DateTime, "2019-05-00 08:30:00"), "2019-05-00 08:30:00");
    // The fraction ".250" leaves no trace in the parts; the seconds stay 00.
    EXPECT_EQ(partial(FieldKind::DateTime, "2019-05-00 08:30:00.250"), "2019-05-00 08:30:00");
    // Not partial: the whole zero date, a real date, an impossible day (February 30), month 13
    // even with a zero day, and day 32.
    for (const char* whole : {"0000-00-00", "2019-05-10", "2019-02-30", "2019-13-00", "2019-05-32"})
        EXPECT_EQ(partial(FieldKind::Date, whole), "none") << whole;
    // A zero date carrying a time is not partial. The read table shows it reads as the time alone
    // (DateTimeZeroDayAt1030 gives 0.4375).
    EXPECT_EQ(partial(FieldKind::DateTime, "0000-00-00 10:30:00"), "none");
    // Text fields give no partial date even when they hold the same pattern.
    EXPECT_EQ(partial(FieldKind::Text, "2019-05-00"), "none");
    const db::Field null("quando", FieldKind::Date, nullptr, 0, settings);
    // NULL gives no partial date either.
    EXPECT_FALSE(null.partialDate());
    // the reads stay as they were: NULL's
    const std::string stored = "2019-05-00";
    // The same bytes as the Date case above, read through asText and asDateTime.
    const db::Field field("quando", FieldKind::Date, stored.data(), stored.size(), settings);
    EXPECT_EQ(field.asText(), "");
    // Exact compare: 0.0 is what the reads give for NULL.
    EXPECT_EQ(field.asDateTime(), 0.0);
}

}  // namespace
