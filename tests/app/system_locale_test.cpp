// The regional settings the window takes from the system's locale, at start-up and on a change.

#include "app/SystemLocale.h"
#include "values/RegionalSettings.h"
#include "tests/app/WindowTesting.h"

using windowtest::WindowTest;

namespace {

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
    values::RegionalSettings settings;
};

void PrintTo(const LocaleCase& localeCase, std::ostream* out) { *out << localeCase.locale; }

class RegionalSettingsOfLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(RegionalSettingsOfLocale, TakesDecimalSymbolShortDateAndLongTime) {
    expectSame(app::regionalSettingsOf(QLocale(QString::fromLatin1(GetParam().locale))), GetParam().settings);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, RegionalSettingsOfLocale,
    ::testing::Values(
        LocaleCase{"pt_BR", {",", "dd/mm/yyyy", "hh:nn:ss", values::DateOrder::DayMonthYear, "/", ":"}},
        LocaleCase{"de_DE", {",", "dd/mm/yy", "hh:nn:ss", values::DateOrder::DayMonthYear, ".", ":"}},
        LocaleCase{"en_US", {".", "m/d/yy", "h:nn:ss am/pm", values::DateOrder::MonthDayYear, "/", ":"}},
        LocaleCase{"en_CA", {".", "yyyy/mm/dd", "h:nn:ss am/pm", values::DateOrder::YearMonthDay, "-", ":"}},
        LocaleCase{"C", {".", "yyyy/mm/dd", "hh:nn:ss", values::DateOrder::YearMonthDay, "-", ":"}}),
    [](const auto& info) { return std::string(info.param.locale); });

TEST_F(WindowTest, StartUpTakesTheSystemLocale) {
    window = std::make_unique<app::TfmMain>();
    expectSame(window->objects().regional, app::regionalSettingsOf(QLocale::system()));
}

TEST_F(WindowTest, LocaleChangeReadsTheSystemLocaleAgain) {
    window->objects().regional = {"#", "yyyy", "ss", values::DateOrder::YearMonthDay, "-", "."};
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(window.get(), &change);
    expectSame(window->objects().regional, app::regionalSettingsOf(QLocale::system()));
}

}  // namespace
