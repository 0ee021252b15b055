// The status line during a step with no row to count: untouched when the step is quick, its own
// text with the seconds so far when it lasts, and the old text back at the end.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/StepStatus.h"

namespace {

using app::StepStatus;
using namespace std::chrono_literals;

const StepStatus::Clock::time_point t0{};

TEST(StepStatus, AQuickStepLeavesTheLineAlone) {
    StepStatus step;
    step.start("Apagando registros: pontos", "Registro: 3/3", t0);
    EXPECT_EQ(step.tick(t0 + 100ms), std::nullopt);
    EXPECT_EQ(step.tick(t0 + 249ms), std::nullopt);
    EXPECT_EQ(step.end(), std::nullopt);
}

TEST(StepStatus, ALongStepShowsItselfAndItsSecondsThenGivesTheLineBack) {
    StepStatus step;
    step.start("Apagando registros: pontos", "Registro: 3/3", t0);
    struct Tick {
        std::chrono::milliseconds at;
        std::optional<std::string> shows;
    };
    const std::vector<Tick> ticks{
        {100ms, std::nullopt},
        {250ms, "Apagando registros: pontos..."},
        {600ms, std::nullopt},  // nothing new to show
        {1000ms, "Apagando registros: pontos... 1 s"},
        {1900ms, std::nullopt},
        {2020ms, "Apagando registros: pontos... 2 s"},
        {65000ms, "Apagando registros: pontos... 65 s"},
    };
    for (const Tick& tick : ticks) EXPECT_EQ(step.tick(t0 + tick.at), tick.shows) << tick.at.count() << " ms";
    EXPECT_EQ(step.end(), "Registro: 3/3");
    EXPECT_EQ(step.tick(t0 + 70s), std::nullopt);  // no step, nothing to show
}

// What the server says of a long statement follows the line's own text, whatever shows there, and
// goes again when the statement is over.
TEST(StepStatus, TheServersWordsFollowTheLineUntilTheStatementIsOver) {
    StepStatus step;
    // Over a row counter: on at once, the counter's next text keeps them, and the counter is back
    // alone at the end.
    EXPECT_EQ(step.line("Registro: 3/9"), "Registro: 3/9");
    EXPECT_EQ(step.server("Destino: Waiting for table level lock", 3, "Registro: 3/9"),
              "Registro: 3/9 - Destino: Waiting for table level lock (3 s)");
    EXPECT_EQ(step.server("Destino: Waiting for table level lock", 4,
                          "Registro: 3/9 - Destino: Waiting for table level lock (3 s)"),
              "Registro: 3/9 - Destino: Waiting for table level lock (4 s)");
    EXPECT_EQ(step.line("Registro: 4/9"), "Registro: 4/9 - Destino: Waiting for table level lock (4 s)");
    EXPECT_EQ(step.server("", 0, "Registro: 4/9 - Destino: Waiting for table level lock (4 s)"), "Registro: 4/9");
    EXPECT_EQ(step.server("", 0, "Registro: 4/9"), std::nullopt);  // nothing was on

    // Over a step: the step's ticks carry them; the step gives back the line it found, without them.
    step.start("Apagando registros: pontos", "Registro: 9/9", t0);
    EXPECT_EQ(step.tick(t0 + 3s), "Apagando registros: pontos... 3 s");
    EXPECT_EQ(step.server("Destino: Waiting for someone to free space", 3, "Apagando registros: pontos... 3 s"),
              std::nullopt);
    EXPECT_EQ(step.tick(t0 + 3s + 100ms),
              "Apagando registros: pontos... 3 s - Destino: Waiting for someone to free space (3 s)");
    EXPECT_EQ(step.server("", 0, ""), std::nullopt);
    EXPECT_EQ(step.tick(t0 + 3s + 200ms), "Apagando registros: pontos... 3 s");
    EXPECT_EQ(step.end(), "Registro: 9/9");

    // A step that starts while they show, and ends before them: the line's own text comes back
    // with them, then alone.
    step.line("Registro: 1/2");
    EXPECT_EQ(step.server("Destino: User lock", 5, "Registro: 1/2"), "Registro: 1/2 - Destino: User lock (5 s)");
    step.start("Gravando registros: pontos", "Registro: 1/2 - Destino: User lock (5 s)", t0);
    EXPECT_EQ(step.tick(t0 + 1s), "Gravando registros: pontos... 1 s - Destino: User lock (5 s)");
    EXPECT_EQ(step.end(), "Registro: 1/2 - Destino: User lock (5 s)");
    EXPECT_EQ(step.server("", 0, "Registro: 1/2 - Destino: User lock (5 s)"), "Registro: 1/2");
}

TEST(StepStatus, EachStepStartsAfresh) {
    StepStatus step;
    step.start("Lendo registros: pontos", "", t0);
    EXPECT_EQ(step.tick(t0 + 2s), "Lendo registros: pontos... 2 s");
    EXPECT_EQ(step.end(), "");
    step.start("Apagando registros: pontos", "", t0 + 3s);
    EXPECT_EQ(step.tick(t0 + 3s + 300ms), "Apagando registros: pontos...");
    EXPECT_EQ(step.end(), "");
}

}  // namespace
