/*
 * Checks that conversion::declaredType reads a column's declared type text once into a
 * DeclaredType, whose fields the copy rules and plan then consult. The first suite fixes the
 * destination kind chosen by text prefix: matching ignores case, a whole prefix is needed
 * ("tinyin" and "floa" stay Text), and a leading blank or empty text falls back to Text. The
 * second suite checks the other derived fields together: the kept text, whether the type counts as
 * number text, the server type, fraction digits, the parameter column type and keepsInstant.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "conversion/DeclaredType.h"

namespace {

using conversion::DestinationKind;
using conversion::ServerType;

// ---- The kind, by prefix in order ----

struct KindCase {
    // Becomes the generated test's name through the suite's name lambda, so each case needs a
    // distinct name made only of letters, digits and underscores.
    const char* name;
    const char* typeText;
    DestinationKind expected;
};

// Lets gtest print a failing case as its type text instead of the struct's raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.typeText; }

class DestinationKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(DestinationKindTest, ByPrefixInOrder) {
    // Prefixes are whole words of the type, not substrings: "int(11)" and "Int(11)" give Integer,
    // while "smallint(6)" and "bigint(20)" give Text because they do not begin with "int".
    EXPECT_EQ(conversion::declaredType(GetParam().typeText).kind, GetParam().expected);
}

// "time" and "timestamp" give Text although "date" and "datetime" give Date, and "real" is Text
// while "float" and "double" are Decimal.
INSTANTIATE_TEST_SUITE_P(Types, DestinationKindTest, ::testing::Values(
    KindCase{"Date", "date", DestinationKind::Date},
    KindCase{"Datetime", "datetime", DestinationKind::Date},
    KindCase{"DateUppercase", "DATETIME", DestinationKind::Date},
    KindCase{"Int11", "int(11)", DestinationKind::Integer},
    KindCase{"IntUnsigned", "int(10) unsigned", DestinationKind::Integer},
    KindCase{"Integer", "integer", DestinationKind::Integer},
    KindCase{"IntMixedCase", "Int(11)", DestinationKind::Integer},
    KindCase{"Tinyint1", "tinyint(1)", DestinationKind::Integer},
    KindCase{"Tinyint4", "tinyint(4)", DestinationKind::Integer},
    KindCase{"Float", "float", DestinationKind::Decimal},
    KindCase{"FloatWithSize", "float(10,2)", DestinationKind::Decimal},
    KindCase{"Double", "double", DestinationKind::Decimal},
    KindCase{"Smallint", "smallint(6)", DestinationKind::Text},
    KindCase{"Mediumint", "mediumint(9)", DestinationKind::Text},
    KindCase{"Bigint", "bigint(20)", DestinationKind::Text},
    KindCase{"Decimal", "decimal(10,2)", DestinationKind::Text},
    KindCase{"Char", "char(1)", DestinationKind::Text},
    KindCase{"Varchar", "varchar(40)", DestinationKind::Text},
    KindCase{"TextType", "text", DestinationKind::Text},
    KindCase{"Enum", "enum('Y','N')", DestinationKind::Text},
    KindCase{"Set", "set('a','b')", DestinationKind::Text},
    KindCase{"Time", "time", DestinationKind::Text},
    KindCase{"Timestamp", "timestamp", DestinationKind::Text},
    KindCase{"Year", "year(4)", DestinationKind::Text},
    KindCase{"Blob", "blob", DestinationKind::Text},
    KindCase{"Real", "real", DestinationKind::Text},
    KindCase{"ShortIn", "in", DestinationKind::Text},
    KindCase{"ShortDat", "dat", DestinationKind::Text},
    KindCase{"ShortTinyin", "tinyin", DestinationKind::Text},
    KindCase{"ShortFloa", "floa", DestinationKind::Text},
    KindCase{"Empty", "", DestinationKind::Text},
    KindCase{"LeadingBlank", " int(11)", DestinationKind::Text}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// ---- What else the rules and the plan read of the type ----

struct TypeCase {
    const char* name;
    const char* typeText;
    bool numberText;
    ServerType serverType;
    // Read from the parentheses and capped at 6: "datetime(9)" gives 6, "time(2)" gives 2, and the
    // unclosed "datetime(3" gives 0.
    int fractionDigits;
    // Floating for float and double, Date for date and datetime, Time for time, and Other for
    // every other case here, timestamp included.
    db::ColumnType parameterType;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.typeText; }

class DeclaredTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(DeclaredTypeTest, ReadOnceFromTheText) {
    const TypeCase& c = GetParam();
    const conversion::DeclaredType type = conversion::declaredType(c.typeText);
    // The text is kept exactly as given, so "BIGINT(20) UNSIGNED" keeps its capitals and suffix.
    EXPECT_EQ(type.text, c.typeText);
    // Unsigned and upper-case spellings still count, but int, float and double never do.
    EXPECT_EQ(type.numberText, c.numberText);
    EXPECT_EQ(type.serverType, c.serverType);
    EXPECT_EQ(type.fractionDigits, c.fractionDigits);
    EXPECT_EQ(type.parameterType(), c.parameterType);
    // Checked in every case instead of listed, because it must hold exactly when the server type
    // is Timestamp.
    EXPECT_EQ(type.keepsInstant(), c.serverType == ServerType::Timestamp);
}

using T = db::ColumnType;
// Year, bit and timestamp carry their own server type, yet their parameter type stays Other.
INSTANTIATE_TEST_SUITE_P(Types, DeclaredTypeTest, ::testing::Values(
    TypeCase{"Int", "int(11)", false, ServerType::None, 0, T::Other},
    TypeCase{"Smallint", "smallint(6)", true, ServerType::None, 0, T::Other},
    TypeCase{"BigintUnsigned", "BIGINT(20) UNSIGNED", true, ServerType::None, 0, T::Other},
    TypeCase{"Decimal", "decimal(10,2)", true, ServerType::None, 0, T::Other},
    TypeCase{"Numeric", "numeric(10,3)", true, ServerType::None, 0, T::Other},
    TypeCase{"Real", "real", true, ServerType::None, 0, T::Other},
    TypeCase{"Double", "double", false, ServerType::None, 0, T::Floating},
    TypeCase{"Float", "float(10,2)", false, ServerType::None, 0, T::Floating},
    TypeCase{"Date", "date", false, ServerType::None, 0, T::Date},
    TypeCase{"Datetime6", "datetime(6)", false, ServerType::None, 6, T::Date},
    TypeCase{"DatetimeBeyondSix", "datetime(9)", false, ServerType::None, 6, T::Date},
    TypeCase{"DatetimeUnclosed", "datetime(3", false, ServerType::None, 0, T::Date},
    TypeCase{"Timestamp", "timestamp", false, ServerType::Timestamp, 0, T::Other},
    TypeCase{"Timestamp3", "TIMESTAMP(3)", false, ServerType::Timestamp, 3, T::Other},
    TypeCase{"Time", "time", false, ServerType::Time, 0, T::Time},
    TypeCase{"Time2", "time(2)", false, ServerType::Time, 2, T::Time},
    TypeCase{"Year", "year(4)", false, ServerType::Year, 0, T::Other},
    TypeCase{"Bit", "bit(8)", false, ServerType::Bit, 0, T::Other},
    TypeCase{"Varchar", "varchar(40)", false, ServerType::None, 0, T::Other},
    TypeCase{"Empty", "", false, ServerType::None, 0, T::Other}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

}  // namespace
