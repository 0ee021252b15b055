#include <gtest/gtest.h>

#include <ostream>

#include "conversion/FormataDecimal.h"
#include "values/RegionalSettings.h"

namespace {

struct DecimalCase {
    const char* name;
    double value;
    const char* decimalSymbol;
    const char* expected;
};

void PrintTo(const DecimalCase& c, std::ostream* os) { *os << c.name; }

class FormataDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(FormataDecimalTest, WritesTwoDecimals) {
    EXPECT_EQ(conversion::FormataDecimal(GetParam().value, GetParam().decimalSymbol), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, FormataDecimalTest, ::testing::Values(
    // Half away from zero on the 18-digit decimal form, not on the exact binary value.
    DecimalCase{"StoredJustBelowHalfRoundsDown", 2.675, ",", "2.67"},       // 2.67499999999999982...
    DecimalCase{"ExactHalfRoundsUp", 0.125, ",", "0.13"},
    DecimalCase{"NegativeHalfRoundsAwayFromZero", -0.005, ",", "-0.01"},
    DecimalCase{"NegativeToZeroHasNoMinus", -0.001, ",", "0.00"},
    DecimalCase{"NegativeZeroHasNoMinus", -0.0, ",", "0.00"},
    DecimalCase{"EighteenDigitsDecideNotSeventeen", 0.155, ",", "0.15"},    // 1.54999999999999999e-01
    DecimalCase{"EighteenDigitsRoundedNotCut", 1000.005, ",", "1000.01"},   // 1000.00499999999999545...
    DecimalCase{"ThousandthBelowHalf", 0.0049, ",", "0.00"},
    DecimalCase{"ThousandthAtHalf", 0.005, ",", "0.01"},
    DecimalCase{"CarryIntoNewDigit", 9.999, ",", "10.00"},
    DecimalCase{"NegativeCarry", -99.999, ",", "-100.00"},
    DecimalCase{"Pi", 3.14159, ",", "3.14"},
    DecimalCase{"OneDecimalPadded", 2.5, ",", "2.50"},
    DecimalCase{"NoGrouping", 1234.5, ",", "1234.50"},
    DecimalCase{"Zero", 0.0, ",", "0.00"},
    DecimalCase{"Negative", -1234.567, ",", "-1234.57"},
    DecimalCase{"Tiny", 1e-10, ",", "0.00"},
    // Below 10^18 every digit up to the hundredths is written, none cut to 15.
    DecimalCase{"SixteenDigitsWithCents", 1000000000000000.25, ",", "1000000000000000.25"},
    DecimalCase{"EighteenDigitInteger", 123456789012345680.0, ",", "123456789012345680.00"},
    DecimalCase{"LargestBelowGeneralForm", 999999999999999872.0, ",", "999999999999999872.00"},
    // From 10^18 up: the general form, commas still turned into points.
    DecimalCase{"GeneralFormAtTenToEighteen", 1e18, ",", "1E18"},
    DecimalCase{"GeneralFormNegative", -1e18, ",", "-1E18"},
    DecimalCase{"GeneralFormCommaBecomesPoint", 1.5e20, ",", "1.5E20"},
    DecimalCase{"GeneralFormFifteenDigits", 1234567890123456789012.0, ",", "1.23456789012346E21"},
    // The decimal symbol: a comma and a point give the same text; another symbol stays.
    DecimalCase{"PointSymbol", 12.5, ".", "12.50"},
    DecimalCase{"PointSymbolRounding", 2.675, ".", "2.67"},
    DecimalCase{"PointSymbolGeneralForm", 1.5e20, ".", "1.5E20"},
    DecimalCase{"OtherSymbolKept", 12.5, ";", "12;50"}),
    [](const ::testing::TestParamInfo<DecimalCase>& info) { return std::string(info.param.name); });

}  // namespace
