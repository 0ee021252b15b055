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
    EXPECT_EQ(db::SqlError("Erro SQL: x", refusal.number, refusal.state).refusesRowData(), refusal.rowData);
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

}  // namespace
