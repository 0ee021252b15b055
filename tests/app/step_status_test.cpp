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
