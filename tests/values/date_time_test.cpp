// Date-time numbers both ways, and dates, times and numbers written and read by the regional settings.

#include <gtest/gtest.h>

#include <string>

#include "values/DateText.h"
#include "values/DateTime.h"
#include "values/NumberText.h"
#include "values/RegionalSettings.h"

namespace {

// One instant: its parts and the day number they encode to, where 0 is 1899-12-30 at midnight and
// each day adds 1.
struct NumberCase {
    const char* label;
    values::DateTimeParts parts;
    double number;
};

class DateTimeNumberTest : public ::testing::TestWithParam<NumberCase> {};

// Both directions are checked on the same case: the parts must encode to the number, and the
// number must decode back to the same parts.
TEST_P(DateTimeNumberTest, EncodesAndDecodes) {
    const auto& c = GetParam();
    const auto& p = c.parts;
    // The date and the time are encoded separately and then joined, so combineDateAndTime decides
    // how the time fraction attaches to a negative day.
    const double encoded =
        values::combineDateAndTime(values::encodeDate(p.year, p.month, p.day), values::encodeTime(p.hour, p.minute, p.second));
    EXPECT_DOUBLE_EQ(encoded, c.number);

    // Milliseconds are not compared here; SecondsSurviveTheRoundTrip checks that they decode to
    // zero.
    const values::DateTimeParts back = values::decodeDateTime(c.number);
    EXPECT_EQ(back.year, p.year);
    EXPECT_EQ(back.month, p.month);
    EXPECT_EQ(back.day, p.day);
    EXPECT_EQ(back.hour, p.hour);
    EXPECT_EQ(back.minute, p.minute);
    EXPECT_EQ(back.second, p.second);
}

// Before the zero day the whole part counts back while the fraction still runs forward in the day.
INSTANTIATE_TEST_SUITE_P(Instants, DateTimeNumberTest, ::testing::Values(
    NumberCase{"TheZero", {1899, 12, 30, 0, 0, 0, 0}, 0.0},
    NumberCase{"ZeroDayAt1030", {1899, 12, 30, 10, 30, 0, 0}, 0.4375},
    NumberCase{"NextDay", {1899, 12, 31, 0, 0, 0, 0}, 1.0},
    NumberCase{"DayBefore", {1899, 12, 29, 0, 0, 0, 0}, -1.0},
    NumberCase{"DayBeforeAt0600", {1899, 12, 29, 6, 0, 0, 0}, -1.25},
    NumberCase{"TwoDaysBeforeAt1800", {1899, 12, 28, 18, 0, 0, 0}, -2.75},
    NumberCase{"May2010", {2010, 5, 1, 0, 0, 0, 0}, 40299.0},
    NumberCase{"May2010At0600", {2010, 5, 1, 6, 0, 0, 0}, 40299.25},
    NumberCase{"LeapDay2000", {2000, 2, 29, 12, 0, 0, 0}, 36585.5},
    NumberCase{"Year1600", {1600, 1, 1, 0, 0, 0, 0}, -109571.0},
    NumberCase{"YearOne", {1, 1, 1, 0, 0, 0, 0}, -693593.0},
    NumberCase{"LastDay", {9999, 12, 31, 0, 0, 0, 0}, 2958465.0}),
    [](const auto& info) { return std::string(info.param.label); });

// Stepping by 7 seconds covers a whole day on one day before the zero day (-36522) and one after
// it (40299), so rounding of the time fraction is tested for both signs.
TEST(DateTimeNumber, SecondsSurviveTheRoundTrip) {
    // every second of a day before and after the zero day decodes to itself
    for (const double day : {-36522.0, 40299.0}) {
        for (int second = 0; second < 86400; second += 7) {
            // For second 45299 the parts are 12, 34 and 59, since 45299 / 3600 = 12, 45299 / 60 %
            // 60 = 34, and 59 is left over.
            const double value = values::combineDateAndTime(day, values::encodeTime(second / 3600, second / 60 % 60, second % 60));
            const values::DateTimeParts parts = values::decodeDateTime(value);
            ASSERT_EQ(parts.hour * 3600 + parts.minute * 60 + parts.second, second) << value;
            ASSERT_EQ(parts.millisecond, 0) << value;
            // The date part must come back as the same day, so a time near midnight must not roll
            // the day over.
            ASSERT_DOUBLE_EQ(values::encodeDate(parts.year, parts.month, parts.day), day) << value;
        }
    }
}

// Writing by the patterns
values::RegionalSettings brazil() { return values::RegionalSettings{}; }

// Default RegionalSettings act as the Brazilian ones here: day first, with "/" and ":" as
// separators.
TEST(DateText, WritesByThePatterns) {
    const values::DateTimeParts parts{2010, 5, 1, 8, 5, 9, 0};
    const values::RegionalSettings br = brazil();
    // dd pads the day and d does not; yy keeps the last two digits of the year.
    EXPECT_EQ(values::formatDateTimeParts("dd/mm/yyyy", parts, br), "01/05/2010");
    EXPECT_EQ(values::formatDateTimeParts("d/m/yy", parts, br), "1/5/10");
    EXPECT_EQ(values::formatDateTimeParts("hh:nn:ss", parts, br), "08:05:09");
    EXPECT_EQ(values::formatDateTimeParts("h:n:s", parts, br), "8:5:9");
    EXPECT_EQ(values::formatDateTimeParts("hh:mm", parts, br), "08:05");  // m after an hour is the minutes
    // Quoted text is copied as it stands.
    EXPECT_EQ(values::formatDateTimeParts("'dia' d", parts, br), "dia 1");

    // The / and : in a pattern stand for the settings' separators, not for those characters, so
    // the same pattern writes dots and an h.
    values::RegionalSettings dotted = br;
    dotted.dateSeparator = ".";
    dotted.timeSeparator = "h";
    EXPECT_EQ(values::formatDateTimeParts("dd/mm/yyyy hh:nn", parts, dotted), "01.05.2010 08h05");

    const values::DateTimeParts evening{2010, 5, 1, 20, 0, 0, 0};
    // AM/PM and a/p put the hour in 12-hour form: 20 becomes 8 with PM, and 0 becomes 12 with a.
    EXPECT_EQ(values::formatDateTimeParts("h:nn AM/PM", evening, br), "8:00 PM");
    EXPECT_EQ(values::formatDateTimeParts("hh:nn a/p", values::DateTimeParts{2010, 5, 1, 0, 30, 0, 0}, br), "12:30 a");
}

TEST(DateText, DateTimeNumberAsText) {
    const values::RegionalSettings br = brazil();
    // A whole number prints as a date alone; a fraction adds the time with seconds, so 0.25 of a
    // day prints as 06:00:00.
    EXPECT_EQ(values::dateTimeToText(40299.0, br), "01/05/2010");
    EXPECT_EQ(values::dateTimeToText(40299.25, br), "01/05/2010 06:00:00");
    // -1.25 is the day before the zero day at 06:00: the whole part -1 names the day, and 0.25
    // runs forward from that day's midnight.
    EXPECT_EQ(values::dateTimeToText(-1.25, br), "29/12/1899 06:00:00");
    EXPECT_EQ(values::dateTimeToText(0.4375, br), "30/12/1899 10:30:00");
}

// Reading by the settings
struct ParseCase {
    // value is checked only when valid is true.
    const char* label;
    const char* text;
    values::DateOrder order;
    const char* dateSeparator;
    bool valid;
    double value;
};

class DateTextParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DateTextParseTest, ReadsOrRefuses) {
    const auto& c = GetParam();
    values::RegionalSettings settings;
    settings.dateOrder = c.order;
    settings.dateSeparator = c.dateSeparator;
    // A sentinel unlike every expected value, so a success that leaves value untouched shows up as
    // a mismatch.
    double value = -12345;
    ASSERT_EQ(values::tryParseDateTimeText(c.text, value, settings), c.valid) << c.text;
    if (c.valid) {
        EXPECT_DOUBLE_EQ(value, c.value);
    }
}

using values::DateOrder;
INSTANTIATE_TEST_SUITE_P(Texts, DateTextParseTest, ::testing::Values(
    ParseCase{"DayFirst", "01/05/2010", DateOrder::DayMonthYear, "/", true, 40299.0},
    ParseCase{"DayFirstShort", "1/5/2010", DateOrder::DayMonthYear, "/", true, 40299.0},
    ParseCase{"MonthFirst", "05/01/2010", DateOrder::MonthDayYear, "/", true, 40299.0},
    ParseCase{"YearFirst", "2010-05-01", DateOrder::YearMonthDay, "-", true, 40299.0},
    ParseCase{"TwoDigitYear", "1/5/10", DateOrder::DayMonthYear, "/", true, 40299.0},
    ParseCase{"TwoDigitYearLastCentury", "30/12/99", DateOrder::DayMonthYear, "/", true, 36524.0},
    ParseCase{"WithTime", "01/05/2010 06:00", DateOrder::DayMonthYear, "/", true, 40299.25},
    ParseCase{"WithSeconds", "01/05/2010 06:00:36", DateOrder::DayMonthYear, "/", true, 40299.25 + 36 / 86400.0},
    ParseCase{"BlanksAround", "  01/05/2010  ", DateOrder::DayMonthYear, "/", true, 40299.0},
    ParseCase{"BeforeTheZero", "29/12/1899 06:00", DateOrder::DayMonthYear, "/", true, -1.25},
    ParseCase{"TimeAlone", "10:30", DateOrder::DayMonthYear, "/", true, 0.4375},
    ParseCase{"TimeAfternoon", "1:30 PM", DateOrder::DayMonthYear, "/", true, 13.5 / 24},
    ParseCase{"WrongSeparator", "01-05-2010", DateOrder::DayMonthYear, "/", false, 0},
    ParseCase{"WrongOrder", "2010/05/01", DateOrder::DayMonthYear, "/", false, 0},
    ParseCase{"NoSuchDay", "30/02/2006", DateOrder::DayMonthYear, "/", false, 0},
    ParseCase{"NoSuchMonth", "01/13/2010", DateOrder::DayMonthYear, "/", false, 0},
    ParseCase{"ZeroDate", "00/00/0000", DateOrder::DayMonthYear, "/", false, 0},
    ParseCase{"HourTooBig", "01/05/2010 24:00", DateOrder::DayMonthYear, "/", false, 0},
    ParseCase{"TrailingText", "01/05/2010x", DateOrder::DayMonthYear, "/", false, 0},
    ParseCase{"TwoFieldsOnly", "01/05", DateOrder::DayMonthYear, "/", false, 0},
    ParseCase{"Empty", "", DateOrder::DayMonthYear, "/", false, 0},
    ParseCase{"Words", "amanhã", DateOrder::DayMonthYear, "/", false, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// A locale's own patterns become the classic ones with the separators taken out.
TEST(RegionalSettingsFromLocale, Brazil) {
    // Locale patterns use MM for months, mm for minutes and HH for hours, while the classic ones
    // use mm, nn and hh; the separators found in the patterns become the settings' dateSeparator
    // and timeSeparator.
    const values::RegionalSettings s = values::makeRegionalSettings(",", "dd/MM/yyyy", "HH:mm:ss");
    EXPECT_EQ(s.decimalSymbol, ",");
    EXPECT_EQ(s.shortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(s.longTimeFormat, "hh:nn:ss");
    EXPECT_EQ(s.dateOrder, values::DateOrder::DayMonthYear);
    EXPECT_EQ(s.dateSeparator, "/");
    EXPECT_EQ(s.timeSeparator, ":");
}

TEST(RegionalSettingsFromLocale, UnitedStatesWithTimeZone) {
    // A two-digit year pattern widens to yyyy, AP becomes am/pm in lower case, the time zone
    // letter t is dropped, and month first gives MonthDayYear.
    const values::RegionalSettings s = values::makeRegionalSettings(".", "M/d/yy", "h:mm:ss AP t");
    EXPECT_EQ(s.shortDateFormat, "m/d/yyyy");
    EXPECT_EQ(s.longTimeFormat, "h:nn:ss am/pm");
    EXPECT_EQ(s.dateOrder, values::DateOrder::MonthDayYear);
    // 20:05 is written as 8:05:00 pm, because the lower-case am/pm marker writes its text in lower
    // case.
    EXPECT_EQ(values::formatDateTimeParts(s.longTimeFormat, values::DateTimeParts{2010, 5, 1, 20, 5, 0, 0}, s), "8:05:00 pm");
}

TEST(RegionalSettingsFromLocale, OtherSeparators) {
    // Year first with "-" and a "." time separator; the parse below shows that reading uses the
    // same separators, with 08.30 adding 8.5 / 24.
    const values::RegionalSettings s = values::makeRegionalSettings(",", "yyyy-MM-dd", "HH.mm.ss");
    EXPECT_EQ(s.dateOrder, values::DateOrder::YearMonthDay);
    EXPECT_EQ(s.dateSeparator, "-");
    EXPECT_EQ(s.timeSeparator, ".");
    const values::DateTimeParts parts{2010, 5, 1, 8, 30, 0, 0};
    EXPECT_EQ(values::formatDateTimeParts(s.shortDateFormat, parts, s) + " " +
                  values::formatDateTimeParts(s.longTimeFormat, parts, s),
              "2010-05-01 08.30.00");
    double value = 0;
    ASSERT_TRUE(values::tryParseDateTimeText("2010-05-01 08.30", value, s));
    EXPECT_DOUBLE_EQ(value, 40299.0 + 8.5 / 24);
}

TEST(RegionalSettingsFromLocale, GermanDots) {
    // The two-digit yy of the locale still writes a four-digit year, so 2010 comes out in full.
    const values::RegionalSettings s = values::makeRegionalSettings(",", "dd.MM.yy", "HH:mm:ss");
    EXPECT_EQ(s.dateSeparator, ".");
    EXPECT_EQ(s.dateOrder, values::DateOrder::DayMonthYear);
    EXPECT_EQ(values::formatDateTimeParts(s.shortDateFormat, values::DateTimeParts{2010, 5, 1, 0, 0, 0, 0}, s), "01.05.2010");
}

// Separators are whole characters, and the invisible direction marks around them are not separators.
TEST(RegionalSettingsFromLocale, CharactersBeyondAscii) {
    // A non-ASCII decimal symbol and multi-byte time marks: the separator taken is a whole
    // character, and the marks between fields stay in the format as literal text.
    const values::RegionalSettings s = values::makeRegionalSettings("\u066B", "d\u200F/M\u200F/yyyy", "H\u6642mm\u5206ss\u79D2");
    EXPECT_EQ(s.dateSeparator, "/");
    EXPECT_EQ(s.timeSeparator, "\u6642");
    const values::DateTimeParts parts{2010, 5, 1, 20, 5, 9, 0};
    // The direction marks are written back as they stand, next to the "/" separator.
    EXPECT_EQ(values::formatDateTimeParts(s.shortDateFormat, parts, s), "1\u200F/5\u200F/2010");
    EXPECT_EQ(values::formatDateTimeParts(s.longTimeFormat, parts, s), "20\u664205\u520609\u79D2");
    double value = 0;
    // The decimal symbol is matched as a whole multi-byte character, so 12, that symbol and 5 read
    // as 12.5.
    ASSERT_TRUE(values::tryParseFloatText("12\u066B5", s.decimalSymbol, value));
    EXPECT_DOUBLE_EQ(value, 12.5);
}

// Numbers as the user writes them
struct FloatCase {
    const char* text;
    const char* symbol;
    bool valid;
    double value;
};

class FloatTextParseTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatTextParseTest, ReadsOrRefuses) {
    const auto& c = GetParam();
    double value = -12345;
    // The message names both the text and the symbol, because the same text appears with different
    // symbols.
    ASSERT_EQ(values::tryParseFloatText(c.text, c.symbol, value), c.valid) << "'" << c.text << "' with " << c.symbol;
    if (c.valid) {
        EXPECT_DOUBLE_EQ(value, c.value);
    }
}

// Only the given symbol counts as the decimal point, so 12,5 fails with "." and 12.5 fails with
// ",". Digits may be missing on one side of the symbol but not on both, and exponents take e or E.
// A group separator, inf, nan, hex and a value beyond double's range are refused.
INSTANTIATE_TEST_SUITE_P(Texts, FloatTextParseTest, ::testing::Values(
    FloatCase{"12,5", ",", true, 12.5},
    FloatCase{"12,5", ".", false, 0},
    FloatCase{"12.5", ".", true, 12.5},
    FloatCase{"12.5", ",", false, 0},
    FloatCase{"-0,25", ",", true, -0.25},
    FloatCase{"+3", ",", true, 3},
    FloatCase{",5", ",", true, 0.5},
    FloatCase{"5,", ",", true, 5},
    FloatCase{" 7 ", ",", true, 7},
    FloatCase{"1,5E3", ",", true, 1500},
    FloatCase{"2e-2", ".", true, 0.02},
    FloatCase{"1.234,5", ",", false, 0},
    FloatCase{"1e", ".", false, 0},
    FloatCase{",", ",", false, 0},
    FloatCase{"", ",", false, 0},
    FloatCase{"-", ",", false, 0},
    FloatCase{"inf", ".", false, 0},
    FloatCase{"nan", ".", false, 0},
    FloatCase{"0x10", ".", false, 0},
    FloatCase{"1e999", ".", false, 0}));

}  // namespace
