// The tables a trigger body writes, read from its text as the catalog gives it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/Triggers.h"

namespace {

// One case of the table-driven test: the name given to the generated test, a trigger body as the
// catalog returns it, and the tables that body is expected to write.
struct BodyCase {
    const char* name;
    const char* body;
    // Compared as an ordered vector, so names must come in order of first appearance and each only
    // once: in EveryWriteOnce, b is written twice but listed once, and `c d` loses its backquotes.
    std::vector<std::string> writes;
};

// Makes gtest print the case's name rather than the bytes of the struct when a parameter fails.
void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.name; }

class TriggerBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(TriggerBody, NamesTheTablesItWrites) {
    // "empdst" is the destination schema: as QualifiedNames shows, empdst.g comes back as g, while
    // outra.h, in another schema, is dropped.
    EXPECT_EQ(conversion::tablesWrittenBy(GetParam().body, "empdst"), GetParam().writes);
}

// The lambda turns each case's name into the generated test's suffix, so names must be distinct
// and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    Bodies, TriggerBody,
    ::testing::Values(
        BodyCase{"InsertInto", "INSERT INTO log_a (x) VALUES (NEW.x)", {"log_a"}},
        BodyCase{"EveryWriteOnce",
                 "BEGIN insert low_priority ignore b values (1); Replace Into `c d` set y = 2;"
                 " UPDATE IGNORE e SET z = 3; DELETE QUICK FROM f WHERE 1; insert into b values (2); END",
                 {"b", "c d", "e", "f"}},
        BodyCase{"QualifiedNames", "INSERT INTO empdst.g VALUES (1); INSERT INTO outra.h VALUES (1)", {"g"}},
        BodyCase{"MultiTableDelete", "DELETE t1 FROM t1 JOIN t2 ON t1.a = t2.a", {"t1"}},
        BodyCase{"QuotesAndCommentsNameNothing",
                 "SET @x = 'insert into q'; -- update r\n SET @y = \"delete from s\"; /* replace into t */"
                 " # insert into u\n SET @z = 1",
                 {}},
        BodyCase{"FunctionsAndClausesNameNothing",
                 "SET NEW.a = REPLACE(NEW.a, 'x', 'y'), NEW.b = INSERT(NEW.b, 1, 2, 'z');"
                 " INSERT INTO v (k) VALUES (1) ON DUPLICATE KEY UPDATE k = k + 1;"
                 " SELECT k INTO @k FROM w WHERE k = 1 FOR UPDATE",
                 {"v"}},
        BodyCase{"ReadsOnly", "SET NEW.total = (SELECT count(*) FROM itens WHERE pedido = NEW.id)", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TriggerLines, TellWhatTheRunEmpties) {
    // Fields in order: trigger name, its table, timing, event, and the tables its body writes, as
    // the expected lines below show.
    const conversion::TableTrigger trigger{"tg_a", "a", "AFTER", "INSERT", {"b", "c"}};
    // The match ignores case ("B" selects b) and returns the trigger's own spelling; x is dropped
    // because the trigger does not write it.
    EXPECT_EQ(conversion::emptiedBy(trigger, {"B", "x"}), std::vector<std::string>{"b"});
    EXPECT_EQ(conversion::triggerPlanLine(trigger, {}), "  gatilho tg_a (AFTER INSERT): grava em b, c");
    // The emptied part is added only when the trigger writes a table the run empties.
    EXPECT_EQ(conversion::triggerPlanLine(trigger, {"b"}),
              "  gatilho tg_a (AFTER INSERT): grava em b, c; esta conversão apaga b");
    // A trigger that writes nothing gets only its name and timing, even when the run empties
    // tables.
    EXPECT_EQ(conversion::triggerPlanLine({"tg_d", "a", "BEFORE", "DELETE", {}}, {"b"}),
              "  gatilho tg_d (BEFORE DELETE)");
    EXPECT_EQ(conversion::triggerWarningLine(trigger, {"b", "c"}),
              "Aviso: o gatilho tg_a da tabela a grava em b, c, que esta conversão apaga (Apagar dados ao importar)");
}

}  // namespace
