// The regional settings the window takes from the system's locale, at start-up and on a change.

#include "app/SystemLocale.h"
#include "values/DateText.h"
#include "values/RegionalSettings.h"
#include "tests/app/WindowTesting.h"

using windowtest::WindowTest;

namespace {

// Compares the six fields one by one, so a failure names the field that differs. Any other field
// of RegionalSettings goes unchecked here.
void expectSame(const values::RegionalSettings& actual, const values::RegionalSettings& expected) {
    EXPECT_EQ(actual.decimalSymbol, expected.decimalSymbol);
    EXPECT_EQ(actual.shortDateFormat, expected.shortDateFormat);
    EXPECT_EQ(actual.longTimeFormat, expected.longTimeFormat);
    EXPECT_EQ(actual.dateOrder, expected.dateOrder);
    EXPECT_EQ(actual.dateSeparator, expected.dateSeparator);
    EXPECT_EQ(actual.timeSeparator, expected.timeSeparator);
}

struct LocaleCase {
    const char* locale;
    // Filled by position in the braces below: decimal symbol, short date format, long time format,
    // date order, date separator, time separator.
    values::RegionalSettings settings;
};

void PrintTo(const LocaleCase& localeCase, std::ostream* out) { *out << localeCase.locale; }

class RegionalSettingsOfLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(RegionalSettingsOfLocale, TakesDecimalSymbolShortDateAndLongTime) {
    expectSame(app::regionalSettingsOf(QLocale(QString::fromLatin1(GetParam().locale))), GetParam().settings);
}

// The format strings keep "/" between date parts whatever the locale. The separator is a field of
// its own: for de_DE the format is "dd/mm/yyyy" while the separator is ".". Minutes are written
// "nn". en_US gets a twelve-hour time with "am/pm". Both en_CA and "C" give year-month-day with
// "-".
INSTANTIATE_TEST_SUITE_P(
    Locales, RegionalSettingsOfLocale,
    ::testing::Values(
        LocaleCase{"pt_BR", {",", "dd/mm/yyyy", "hh:nn:ss", values::DateOrder::DayMonthYear, "/", ":"}},
        LocaleCase{"de_DE", {",", "dd/mm/yyyy", "hh:nn:ss", values::DateOrder::DayMonthYear, ".", ":"}},
        LocaleCase{"en_US", {".", "m/d/yyyy", "h:nn:ss am/pm", values::DateOrder::MonthDayYear, "/", ":"}},
        LocaleCase{"en_CA", {".", "yyyy/mm/dd", "h:nn:ss am/pm", values::DateOrder::YearMonthDay, "-", ":"}},
        LocaleCase{"C", {".", "yyyy/mm/dd", "hh:nn:ss", values::DateOrder::YearMonthDay, "-", ":"}}),
    [](const auto& info) { return std::string(info.param.locale); });

// Dates written in a locale's short form keep their century and read back as the same day, where
// the locale's own short form has a two-digit year (en_US M/d/yy, de_DE dd.MM.yy) as well.
class ShortDateOfLocale : public ::testing::TestWithParam<const char*> {};

// For each year, writes 13 May in the locale's short form, checks that all four digits of the year
// appear, and reads the text back to the same value. 1949 and 2050 lie far on either side of 2010,
// so a two-digit year would lose the century for at least one of them.
TEST_P(ShortDateOfLocale, WritesAndReadsBackTheWholeYear) {
    const values::RegionalSettings settings = app::regionalSettingsOf(QLocale(QString::fromLatin1(GetParam())));
    for (const int year : {1949, 2010, 2050}) {
        const double date = values::encodeDate(year, 5, 13);
        const std::string text = values::dateTimeToText(date, settings);
        EXPECT_NE(text.find(std::to_string(year)), std::string::npos) << text;
        double readBack = 0;
        ASSERT_TRUE(values::tryParseDateTimeText(text, readBack, settings)) << text;
        // An exact comparison: the text carries no time of day, so the read-back must equal the
        // encoded day, not merely come near it.
        EXPECT_EQ(readBack, date) << text;
    }
}

// en_GB and nl_NL have no case in the settings table above. Here only the round trip is checked
// for them.
INSTANTIATE_TEST_SUITE_P(Locales, ShortDateOfLocale, ::testing::Values("pt_BR", "en_US", "de_DE", "en_GB", "nl_NL"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(WindowTest, StartUpTakesTheSystemLocale) {
    // Replaces the window, so the check sees what a newly built TfmMain took at start-up.
    window = std::make_unique<app::TfmMain>();
    expectSame(window->objects().regional, app::regionalSettingsOf(QLocale::system()));
}

TEST_F(WindowTest, LocaleChangeReadsTheSystemLocaleAgain) {
    // Settings that no real locale yields, so a match after the event can only come from reading
    // the system locale again.
    window->objects().regional = {"#", "yyyy", "ss", values::DateOrder::YearMonthDay, "-", "."};
    QEvent change(QEvent::LocaleChange);
    // sendEvent delivers the event at once, so the next line already sees its effect.
    QCoreApplication::sendEvent(window.get(), &change);
    expectSame(window->objects().regional, app::regionalSettingsOf(QLocale::system()));
}

}  // namespace
