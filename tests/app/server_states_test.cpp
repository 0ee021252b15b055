// The servers' states as the operator reads them: the common ones in Portuguese, whatever their
// letter case; the side's name kept; a state not known shown as the server said it.

#include <gtest/gtest.h>

#include <string>

#include "app/ServerStates.h"

namespace {

// One case: the state text as the server gives it, with or without a side before a colon, and the
// text the operator is meant to read.
struct StateCase {
    // The name is printed by PrintTo and becomes the generated test's suffix, so it must be unique
    // among the cases and hold only letters, digits or underscores.
    const char* name;
    std::string said;
    std::string shown;
};

// gtest prints a failing parameter through this overload, so a failure names the case rather than
// dumping the struct's bytes.
void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

class ServerStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(ServerStates, ShownInPortuguese) { EXPECT_EQ(app::sideStateInPortuguese(GetParam().said), GetParam().shown); }

// Matching ignores letter case ("closing tables", "WAITING FOR TABLE LEVEL LOCK"). "Query" shows a
// command being translated when there is no state. The last three cases show that an unknown state
// stays as given, that the side is optional, and that a colon inside the state is not taken as a
// side.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerStates,
    ::testing::Values(
        StateCase{"MetadataLock", "Destino: Waiting for table metadata lock",
                  "Destino: Aguardando o bloqueio de metadados da tabela"},
        StateCase{"Updating", "Destino: Updating", "Destino: Atualizando"},
        StateCase{"SendingData", "Origem: Sending data", "Origem: Enviando dados"},
        StateCase{"FullDisk", "Destino: Waiting for someone to free space",
                  "Destino: Aguardando que se libere espaço em disco"},
        StateCase{"LowercaseState", "Destino: closing tables", "Destino: Fechando as tabelas"},
        StateCase{"OtherCase", "Destino: WAITING FOR TABLE LEVEL LOCK", "Destino: Aguardando o bloqueio da tabela"},
        StateCase{"CommandForLackOfState", "Destino: Query", "Destino: Executando a instrução"},
        StateCase{"UnknownKept", "Destino: Waiting for the moon", "Destino: Waiting for the moon"},
        StateCase{"WithoutSide", "Sending data", "Enviando dados"},
        StateCase{"ColonInsideTheStateIsNoSide", "Destino: Waiting for x: y", "Destino: Waiting for x: y"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
