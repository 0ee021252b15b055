// Which refusals mean "this row's data" on either server kind. The MariaDB test server produces its
// own numbers (connection_test); MySQL's own numbers cannot be produced here, so they are checked
// as the server sends them: number and SQLSTATE.

#include <gtest/gtest.h>

#include "db/Error.h"

namespace {

struct Refusal {
    const char* what;
    unsigned int number;
    const char* state;
    bool rowData;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.what; }

class RowDataRuleTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RowDataRuleTest, TellsARefusedRowFromARefusedStatement) {
    const Refusal& refusal = GetParam();
    EXPECT_EQ(db::SqlError({"x", refusal.number, refusal.state, {}}).refusesRowData(), refusal.rowData);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, RowDataRuleTest,
    ::testing::Values(
        Refusal{"MysqlCheckConstraint", 3819, "HY000", true}, Refusal{"MariadbCheckConstraint", 4025, "23000", true},
        Refusal{"NoPartitionForTheValue", 1526, "HY000", true}, Refusal{"IncorrectValueOfAType", 1525, "HY000", true},
        Refusal{"InvalidCharacterString", 1300, "HY000", true},
        Refusal{"MysqlForeignDuplicateKey", 1761, "23000", true}, Refusal{"MysqlInvalidJsonText", 3140, "22032", true},
        Refusal{"SignalWithItsOwnState", 1644, "45001", true},
        Refusal{"LockWait", 1205, "HY000", false}, Refusal{"Deadlock", 1213, "40001", false},
        Refusal{"NoInsertRight", 1142, "42000", false}, Refusal{"ReadOnly", 1290, "HY000", false},
        Refusal{"TableFull", 1114, "HY000", false}, Refusal{"MysqlStatementTimeLimit", 3024, "HY000", false},
        Refusal{"LostLink", 2013, "HY000", false}),
    [](const auto& info) { return std::string(info.param.what); });

// The one rule for a lost link, whichever path met the failure.
struct LinkCase {
    const char* what;
    unsigned int number;
    bool lost;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.what; }

class LinkLostRuleTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkLostRuleTest, TellsALostLinkFromOneThatStillWorks) {
    EXPECT_EQ(db::meansLinkLost(GetParam().number), GetParam().lost);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, LinkLostRuleTest,
    ::testing::Values(
        LinkCase{"CannotConnect", 2002, true}, LinkCase{"UnknownHost", 2005, true}, LinkCase{"GoneAway", 2006, true},
        LinkCase{"LostDuringQuery", 2013, true}, LinkCase{"OutOfSync", 2014, true},
        LinkCase{"TlsHandshake", 2026, true}, LinkCase{"ConnectorNetworkRead", 5013, true},
        LinkCase{"ConnectorNetworkWrite", 5014, true}, LinkCase{"ServerShutdown", 1053, true},
        LinkCase{"ConnectionKilled", 1927, true},
        // the link still works after these
        LinkCase{"CharacterSetFileUnreadable", 2019, false}, LinkCase{"ParamsNotBound", 2031, false},
        LinkCase{"UnsupportedParamType", 2036, false}, LinkCase{"ConnectorBulkWithoutParameters", 5006, false},
        LinkCase{"QueryInterrupted", 1317, false}, LinkCase{"NoSuchTable", 1146, false},
        LinkCase{"AccessDenied", 1045, false}, LinkCase{"LockWait", 1205, false},
        LinkCase{"MysqlStatementTimeLimit", 3024, false}, LinkCase{"MariadbCheckConstraint", 4025, false},
        LinkCase{"MysqlServerNumberAbove5000", 13000, false}),
    [](const auto& info) { return std::string(info.param.what); });

// The numbers a second link's login, LOCK TABLES and the rest are judged by: a server that takes no
// more links (the count, the stream and the monitor go without), and a refusal for want of a right.
struct NumberCase {
    const char* what;
    unsigned int number;
    bool anotherLinkRefused;
    bool noRight;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.what; }

class NamedNumberRuleTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NamedNumberRuleTest, TellsARefusedLinkAndAMissingRight) {
    EXPECT_EQ(db::refusesAnotherLink(GetParam().number), GetParam().anotherLinkRefused);
    EXPECT_EQ(db::meansNoRight(GetParam().number), GetParam().noRight);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, NamedNumberRuleTest,
    ::testing::Values(NumberCase{"TooManyConnections", 1040, true, false},
                      NumberCase{"TooManyUserConnections", 1203, true, false},
                      NumberCase{"UserLimitReached", 1226, true, false},
                      NumberCase{"PrivilegeNeeded", 1227, true, true},
                      NumberCase{"DatabaseAccessDenied", 1044, false, true},
                      NumberCase{"TableAccessDenied", 1142, false, true}, NumberCase{"LoginDenied", 1045, false, false},
                      NumberCase{"LockWait", 1205, false, false}, NumberCase{"Deadlock", 1213, false, false},
                      NumberCase{"LostDuringQuery", 2013, false, false}, NumberCase{"GoneAway", 2006, false, false}),
    [](const auto& info) { return std::string(info.param.what); });

// The operator sees the server's words after one prefix; the statement rides along unseen.
TEST(SqlErrorTest, ShowsTheServerTextAndCarriesTheStatement) {
    const db::SqlError error({"Table 'x.nada' doesn't exist", 1146, "42S02", "select * from nada"});
    EXPECT_STREQ(error.what(), "Erro SQL: Table 'x.nada' doesn't exist");
    EXPECT_EQ(error.serverText(), "Table 'x.nada' doesn't exist");
    EXPECT_EQ(error.statement(), "select * from nada");
    EXPECT_EQ(db::withoutSqlErrorPrefix(error.what()), "Table 'x.nada' doesn't exist");
    EXPECT_EQ(db::withoutSqlErrorPrefix("Banco de dados de empresa 'x' não encontrado"),
              "Banco de dados de empresa 'x' não encontrado");
    // every failure of the layer derives from the one root
    const values::Error& root = db::BrokenConnection({"gone", 2006, "HY000", {}});
    EXPECT_NE(dynamic_cast<const db::SqlError*>(&root), nullptr);
}

}  // namespace
