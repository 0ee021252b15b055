// The sender owns its link while it runs the work handed in, in order, on a thread of its own; a
// failure there reaches the caller at the next hand-in, and the link is the caller's again after.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "conversion/LinkSender.h"

namespace {

TEST(LinkSender, RunsWorkInOrderOnItsOwnThreadAndGivesTheLinkBack) {
    db::Connection link("ConexaoPortaria");
    std::vector<int> done;
    std::vector<std::thread::id> threads;
    {
        conversion::LinkSender sender(link);
        for (int i = 0; i < 50; ++i)
            sender.handIn([&, i](db::Connection& on) {
                EXPECT_EQ(&on, &link);
                on.escape("x");  // a use of the link: stops a debug build off the owner's thread
                done.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        sender.close();
    }
    ASSERT_EQ(done.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_EQ(threads.front(), threads.back());
    EXPECT_EQ(link.escape("'"), "\\'");  // ours again
}

// The caller gathers into what the previous piece used as soon as handIn returns: by then that
// piece must be over, even when the next one was handed in while it still ran.
TEST(LinkSender, HandInReturnsOnceThePreviousPieceIsOver) {
    db::Connection link("ConexaoPortaria");
    conversion::LinkSender sender(link);
    std::promise<void> release;
    std::atomic<bool> firstOver = false;
    sender.handIn([&, go = release.get_future().share()](db::Connection&) {
        go.wait();
        firstOver = true;
    });
    std::thread releaser([&] { release.set_value(); });
    std::atomic<bool> secondRan = false;
    sender.handIn([&](db::Connection&) { secondRan = true; });
    EXPECT_TRUE(firstOver);
    releaser.join();
    sender.close();
    EXPECT_TRUE(secondRan);
}

TEST(LinkSender, FailureReachesTheNextHandInAndStopsLaterWork) {
    db::Connection link("ConexaoPortaria");
    conversion::LinkSender sender(link);
    bool laterRan = false;
    sender.handIn([](db::Connection&) { throw std::runtime_error("Erro SQL: Lost connection"); });
    try {
        sender.handIn([&](db::Connection&) { laterRan = true; });
        sender.wait();
        FAIL() << "the sender's failure was not thrown";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "Erro SQL: Lost connection");
    }
    sender.handIn([&](db::Connection&) { laterRan = true; });
    sender.close();
    EXPECT_FALSE(laterRan);
    link.escape("x");  // the link came back although the work failed
}

TEST(LinkSender, FailureOfTheLastWorkIsThrownAtClose) {
    db::Connection link("ConexaoPortaria");
    conversion::LinkSender sender(link);
    sender.handIn([](db::Connection&) { throw std::runtime_error("Erro SQL: Duplicate entry"); });
    EXPECT_THROW(sender.close(), std::runtime_error);
    link.escape("x");
}

}  // namespace
