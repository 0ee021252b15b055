// A thread the program starts hands what it throws to its owner: join() throws it on the joining
// thread, of its own type; a thread whose failure nobody takes is joined without ending the program.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "db/JoiningThread.h"

namespace {

TEST(JoiningThread, ThrowsWhatTheBodyThrewOnTheJoiningThread) {
    db::JoiningThread thread;
    std::thread::id thrownOn;
    thread.start([&thrownOn] {
        thrownOn = std::this_thread::get_id();
        throw std::length_error("lote sem memória");
    });
    try {
        thread.join();
        FAIL() << "the failure was lost";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "lote sem memória");
        EXPECT_NE(thrownOn, std::this_thread::get_id());
    }
    EXPECT_TRUE(thread.ended());
    EXPECT_FALSE(thread.running());
    EXPECT_NO_THROW(thread.join());  // handed over once

    // Started again: a body that returns leaves nothing to throw.
    std::atomic<bool> ran{false};
    thread.start([&ran] { ran = true; });
    EXPECT_NO_THROW(thread.join());
    EXPECT_TRUE(ran);
}

TEST(JoiningThread, AFailureNobodyTakesEndsNothingButTheThread) {
    std::atomic<bool> thrown{false};
    {
        db::JoiningThread thread;
        thread.start([&thrown] {
            thrown = true;
            throw std::runtime_error("ninguém pergunta");
        });
    }  // joined here, the failure dropped
    EXPECT_TRUE(thrown);
}

}  // namespace
