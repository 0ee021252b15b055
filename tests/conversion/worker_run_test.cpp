// A run on its worker thread, watched from the calling thread: everything the run says reaches the
// watcher in order and on the watcher's own thread, and the watcher keeps answering meanwhile.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>
#include <thread>

#include "conversion/WorkerRun.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "tests/conversion/RecordingObserver.h"

namespace {

class ThreadCheckingObserver : public testsupport::RecordingObserver {
public:
    std::thread::id home = std::this_thread::get_id();
    bool strayCall = false;

    void logLine(const std::string& line) override {
        check();
        RecordingObserver::logLine(line);
    }
    void appendToLastLine(const std::string& text) override {
        check();
        RecordingObserver::appendToLastLine(text);
    }
    void progress(const std::string& table, long long done, long long total) override {
        check();
        RecordingObserver::progress(table, done, total);
    }
    void tick() override {
        check();
        RecordingObserver::tick();
    }
    bool deleteBeforeCopy() override {
        check();
        return RecordingObserver::deleteBeforeCopy();
    }

private:
    void check() { strayCall = strayCall || std::this_thread::get_id() != home; }
};

TEST(WorkerRun, LinesArriveInOrderOnTheWatchersThread) {
    ThreadCheckingObserver observer;
    observer.deleteTicked = true;
    std::vector<bool> answers;
    conversion::runOnWorker(observer, [&](conversion::RunObserver& relay) {
        EXPECT_NE(std::this_thread::get_id(), observer.home);
        relay.logLine("Tabela: a");
        for (int i = 1; i <= 1000; ++i) relay.progress("a", i, 1000);
        relay.appendToLastLine(" OK!");
        answers.push_back(relay.deleteBeforeCopy());
        relay.logLine("Tabela: b");
        answers.push_back(relay.deleteBeforeCopy());
    });
    EXPECT_FALSE(observer.strayCall);
    EXPECT_EQ(observer.log, (std::vector<std::string>{"Tabela: a OK!", "Tabela: b"}));
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    ASSERT_FALSE(observer.statuses.empty());
    EXPECT_EQ(observer.statuses.back(), "Registro: 1000/1000");
}

TEST(WorkerRun, DeleteOptionIsAskedWhenTheRunAsks) {
    testsupport::RecordingObserver observer;
    std::vector<bool> answers;
    // The operator ticks the option once the first table's line is there; the run asks again after.
    std::atomic<bool> ticked{false};
    observer.onEvents = [&] {
        if (observer.log.empty()) return;
        observer.deleteTicked = true;
        ticked = true;
    };
    conversion::runOnWorker(observer, [&](conversion::RunObserver& relay) {
        answers.push_back(relay.deleteBeforeCopy());
        relay.logLine("Tabela: a");
        while (!ticked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        answers.push_back(relay.deleteBeforeCopy());
    });
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

TEST(WorkerRun, WatcherStaysResponsiveWhileTheWorkBlocks) {
    testsupport::RecordingObserver observer;
    std::atomic<int> rounds{0};
    observer.onEvents = [&] { ++rounds; };
    // The work blocks until the watcher has ticked four times (a generous bound: a slow machine).
    bool ticksCame = false;
    conversion::runOnWorker(observer, [&](conversion::RunObserver&) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (rounds < 4 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ticksCame = rounds >= 4;
    });
    // The watcher ticked again and again during the long step, not once at its end.
    EXPECT_TRUE(ticksCame);
}

TEST(WorkerRun, FailureReachesTheWatcherWithItsKindAndTheLinesBeforeIt) {
    testsupport::RecordingObserver observer;
    try {
        conversion::runOnWorker(observer, [](conversion::RunObserver& relay) {
            relay.logLine("Tabela: a");
            throw db::BrokenConnection({"Lost connection to server during query", 2013, "HY000", {}});
        });
        FAIL() << "the failure was lost";
    } catch (const db::BrokenConnection& e) {
        EXPECT_STREQ(e.what(), "Erro SQL: Lost connection to server during query");
        EXPECT_EQ(e.number(), 2013u);
    }
    EXPECT_EQ(observer.log, std::vector<std::string>{"Tabela: a"});
}

}  // namespace

namespace {

// A watcher that fails at one of the run's calls, as a window that is torn down would.
class FailingObserver : public testsupport::RecordingObserver {
public:
    bool failAtLine = false;
    bool failAtQuestion = false;
    void logLine(const std::string& line) override {
        if (failAtLine) throw std::runtime_error("janela fechada");
        RecordingObserver::logLine(line);
    }
    bool deleteBeforeCopy() override {
        if (failAtQuestion) throw std::runtime_error("janela fechada");
        return RecordingObserver::deleteBeforeCopy();
    }
};

// The watcher's failure leaves runOnWorker only once the worker is over (never the end of the
// program for a thread left running): the work is asked to stop, and a question it was asking, or
// asks afterwards, ends it.
TEST(CancelWorker, WatcherFailureStopsTheWorkAndLeavesOnceItIsOver) {
    for (const bool atQuestion : {false, true}) {
        SCOPED_TRACE(atQuestion ? "at the question" : "at a line");
        FailingObserver observer;
        observer.failAtLine = !atQuestion;
        observer.failAtQuestion = atQuestion;
        conversion::StopRequest stop;
        bool workOver = false;
        bool passedTheQuestion = false;
        try {
            conversion::runOnWorker(
                observer,
                [&](conversion::RunObserver& relay) {
                    struct Over {
                        bool& flag;
                        ~Over() { flag = true; }
                    } over{workOver};
                    relay.logLine("Tabela: a");
                    if (!atQuestion)
                        while (!stop.requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    relay.deleteBeforeCopy();
                    passedTheQuestion = true;
                },
                &stop);
            ADD_FAILURE() << "the watcher's failure was lost";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "janela fechada");
        }
        EXPECT_TRUE(workOver);
        EXPECT_TRUE(stop.requested());
        EXPECT_FALSE(passedTheQuestion);
    }
}

}  // namespace

namespace {

// Every call in one line, in the order it came: "L:" a log line, "A:" text added to it, "P:" a
// row count.
class SequenceObserver : public testsupport::RecordingObserver {
public:
    std::vector<std::string> calls;
    void logLine(const std::string& line) override { calls.push_back("L:" + line); }
    void appendToLastLine(const std::string& text) override { calls.push_back("A:" + text); }
    void progress(const std::string& table, long long done, long long) override {
        calls.push_back("P:" + table + " " + std::to_string(done));
    }
    bool deleteBeforeCopy() override {
        ++questions;
        return RecordingObserver::deleteBeforeCopy();
    }
    int questions = 0;
};

// The window's way: it takes the run's news whenever its timer beats, the delete option fixed as
// the run started. Counts that a later count replaces may be dropped, but none moves past a line.
TEST(WorkerRun, WatcherThatTakesTheNewsWhenItLikesGetsThemInOrder) {
    SequenceObserver observer;
    std::vector<bool> answers;
    conversion::WorkerRun run(
        {},
        [&](conversion::RunObserver& relay) {
            relay.logLine("Tabela: a");
            for (int i = 1; i <= 1000; ++i) relay.progress("a", i, 1000);
            relay.appendToLastLine(" OK!");
            answers.push_back(relay.deleteBeforeCopy());
            relay.logLine("Tabela: b");
            relay.progress("b", 1, 5);
        },
        nullptr, true);
    while (!run.deliver(observer, std::chrono::milliseconds(50))) {
    }
    EXPECT_EQ(run.failure(), nullptr);
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(observer.questions, 0);  // the run's own option answered
    ASSERT_GE(observer.calls.size(), 5u);
    EXPECT_EQ(observer.calls.front(), "L:Tabela: a");
    const std::vector<std::string> tail(observer.calls.end() - 4, observer.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"P:a 1000", "A: OK!", "L:Tabela: b", "P:b 1"}));
    for (std::size_t i = 1; i + 4 < observer.calls.size(); ++i) EXPECT_EQ(observer.calls[i].rfind("P:a ", 0), 0u);
}

// A link used by the run is the worker's while it works and the watcher's again once it is over.
TEST(WorkerRun, LinksAreTheWorkersDuringTheRunAndTheWatchersAfterIt) {
    db::Connection link("ConexaoPortaria");
    std::string before;
    link.appendEscaped(before, "a'b");
    testsupport::RecordingObserver observer;
    std::thread::id worker;
    conversion::runOnWorker(observer, {&link}, [&](conversion::RunObserver& relay) {
        worker = std::this_thread::get_id();
        std::string escaped;
        link.appendEscaped(escaped, "it's");
        relay.logLine(escaped);
    });
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(observer.log, std::vector<std::string>{"it\\'s"});
    std::string after;
    link.appendEscaped(after, "a'b");
    EXPECT_EQ(after, before);
}

// A run its watcher lets go of (the window torn down mid-run) is asked to stop and waited for, a
// question it asks then ends it, and its links come back.
TEST(CancelWorker, RunLetGoMidwayStopsAndGivesItsLinksBack) {
    db::Connection link("ConexaoVelmora");
    conversion::StopRequest stop;
    bool askedAfterTheStop = false;
    bool passedTheQuestion = false;
    std::promise<void> started;  // kept by the worker once it works on the link
    {
        conversion::WorkerRun run(
            {&link},
            [&](conversion::RunObserver& relay) {
                std::string escaped;
                link.appendEscaped(escaped, "x");
                started.set_value();
                while (!stop.requested()) std::this_thread::yield();
                askedAfterTheStop = true;
                relay.deleteBeforeCopy();
                passedTheQuestion = true;
            },
            &stop);
        started.get_future().wait();
    }
    EXPECT_TRUE(stop.requested());
    EXPECT_TRUE(askedAfterTheStop);
    EXPECT_FALSE(passedTheQuestion);
    std::string escaped;
    link.appendEscaped(escaped, "it's");
    EXPECT_EQ(escaped, "it\\'s");
}

}  // namespace
