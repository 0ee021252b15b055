// The kind a declared type text gives, as "show fields from" writes those texts.

#include <gtest/gtest.h>

#include <string>

#include "db/Error.h"
#include "db/FieldKind.h"

namespace {

using db::FieldKind;

// Pairs a declared type text, written the way "show fields from" writes it, with the kind it must
// map to.
struct KindCase {
    const char* type;
    FieldKind kind;
};

class FieldKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(FieldKindTest, FollowsTheDeclaredType) {
    // The type text is streamed out on failure, so a mismatch names the case that failed.
    EXPECT_EQ(db::fieldKindFromDeclaredType(GetParam().type), GetParam().kind) << GetParam().type;
}

// The cases require several rules. Case is ignored. An unsigned int moves to LargeInteger. A
// decimal with scale 0 is Integer up to precision 9 and LargeInteger from 10, and a bare decimal
// counts as (10,0). An unsigned decimal is always ExactNumber. YesNo needs exactly 'Y' and 'N', in
// either order and either case, with no space between them. bit is the only kind mapped to Bits.
INSTANTIATE_TEST_SUITE_P(Types, FieldKindTest, ::testing::Values(
    // 32-bit integers
    KindCase{"tinyint(1)", FieldKind::Integer},
    KindCase{"tinyint(3) unsigned", FieldKind::Integer},
    KindCase{"smallint(6)", FieldKind::Integer},
    KindCase{"smallint(5) unsigned", FieldKind::Integer},
    KindCase{"mediumint(8) unsigned zerofill", FieldKind::Integer},
    KindCase{"year(4)", FieldKind::Integer},
    KindCase{"year", FieldKind::Integer},
    KindCase{"int(11)", FieldKind::Integer},
    KindCase{"INT(11)", FieldKind::Integer},
    KindCase{"integer", FieldKind::Integer},
    KindCase{"int(10) zerofill", FieldKind::Integer},
    KindCase{"decimal(9,0)", FieldKind::Integer},
    KindCase{"decimal(1,0)", FieldKind::Integer},
    KindCase{"decimal(9)", FieldKind::Integer},
    // 64-bit integers
    KindCase{"int(10) unsigned", FieldKind::LargeInteger},
    KindCase{"int unsigned", FieldKind::LargeInteger},
    KindCase{"INT(10) UNSIGNED", FieldKind::LargeInteger},
    KindCase{"integer unsigned", FieldKind::LargeInteger},
    KindCase{"int(10) unsigned zerofill", FieldKind::LargeInteger},
    KindCase{"bigint(20)", FieldKind::LargeInteger},
    KindCase{"bigint(20) unsigned", FieldKind::LargeInteger},
    KindCase{"decimal(10,0)", FieldKind::LargeInteger},
    KindCase{"decimal(30,0)", FieldKind::LargeInteger},
    KindCase{"decimal", FieldKind::LargeInteger},  // decimal(10,0)
    // floating
    KindCase{"float", FieldKind::Floating},
    KindCase{"float(7,4)", FieldKind::Floating},
    KindCase{"double", FieldKind::Floating},
    KindCase{"double(10,2) unsigned", FieldKind::Floating},
    KindCase{"real", FieldKind::Floating},
    // exact numbers
    KindCase{"decimal(10,2)", FieldKind::ExactNumber},
    KindCase{"decimal(9,2)", FieldKind::ExactNumber},
    KindCase{"decimal(65,30)", FieldKind::ExactNumber},
    KindCase{"decimal(9,0) unsigned", FieldKind::ExactNumber},
    KindCase{"decimal(10,0) unsigned", FieldKind::ExactNumber},
    // dates and times
    KindCase{"date", FieldKind::Date},
    KindCase{"time", FieldKind::Time},
    KindCase{"time(3)", FieldKind::Time},
    KindCase{"datetime", FieldKind::DateTime},
    KindCase{"datetime(6)", FieldKind::DateTime},
    KindCase{"timestamp", FieldKind::DateTime},
    KindCase{"TIMESTAMP(6)", FieldKind::DateTime},
    // text
    KindCase{"char(1)", FieldKind::Text},
    KindCase{"varchar(40)", FieldKind::Text},
    KindCase{"set('a','b')", FieldKind::Text},
    KindCase{"enum('A','B')", FieldKind::Text},
    KindCase{"enum('Y','N','T')", FieldKind::Text},
    KindCase{"enum('Y', 'N')", FieldKind::Text},
    KindCase{"enum('S','N')", FieldKind::Text},
    KindCase{"enum('Y')", FieldKind::Text},
    KindCase{"uuid", FieldKind::Text},
    KindCase{"inet4", FieldKind::Text},
    KindCase{"INET6", FieldKind::Text},
    KindCase{"json", FieldKind::Text},
    // yes/no
    KindCase{"enum('Y','N')", FieldKind::YesNo},
    KindCase{"enum('N','Y')", FieldKind::YesNo},
    KindCase{"enum('y','n')", FieldKind::YesNo},
    KindCase{"ENUM('n','Y')", FieldKind::YesNo},
    // raw
    KindCase{"tinytext", FieldKind::Raw},
    KindCase{"text", FieldKind::Raw},
    KindCase{"mediumtext", FieldKind::Raw},
    KindCase{"longtext", FieldKind::Raw},
    KindCase{"binary(16)", FieldKind::Raw},
    KindCase{"varbinary(255)", FieldKind::Raw},
    KindCase{"tinyblob", FieldKind::Raw},
    KindCase{"blob", FieldKind::Raw},
    KindCase{"mediumblob", FieldKind::Raw},
    KindCase{"longblob", FieldKind::Raw},
    KindCase{"bit(1)", FieldKind::Bits},
    KindCase{"bit(64)", FieldKind::Bits},
    KindCase{"geometry", FieldKind::Raw},
    KindCase{"point", FieldKind::Raw},
    KindCase{"linestring", FieldKind::Raw},
    KindCase{"polygon", FieldKind::Raw},
    KindCase{"multipoint", FieldKind::Raw},
    KindCase{"multilinestring", FieldKind::Raw},
    KindCase{"multipolygon", FieldKind::Raw},
    KindCase{"geometrycollection", FieldKind::Raw}));

// Holds type texts that must not be given any kind.
class UnreadableTypeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(UnreadableTypeTest, Refuses) {
    try {
        db::fieldKindFromDeclaredType(GetParam());
        FAIL() << GetParam() << " was given a kind";
    } catch (const db::Error& e) {
        // The error text must quote the rejected type. For the empty string, find returns 0, so
        // that case only proves that an error is thrown.
        EXPECT_NE(std::string(e.what()).find(GetParam()), std::string::npos) << e.what();
    }
}

// Names that only begin with a known type, such as "uuidx", "intx" and "datetime2", are refused,
// so a match must cover the whole type name.
INSTANTIATE_TEST_SUITE_P(Types, UnreadableTypeTest, ::testing::Values(
    "vector(3)", "uuidx", "numeric(10,2)", "serial", "", "intx", "varchar2(10)", "datetime2"));

}  // namespace
