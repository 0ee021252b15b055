// A run on its worker thread, watched from the calling thread: everything the run says reaches the
// watcher in order and on the watcher's own thread, and the watcher keeps answering meanwhile.

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "conversion/WorkerRun.h"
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
    void keepResponsive() override {
        check();
        RecordingObserver::keepResponsive();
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
    // The operator ticks the option once the first table's line is there.
    observer.onEvents = [&] {
        if (!observer.log.empty()) observer.deleteTicked = true;
    };
    conversion::runOnWorker(observer, [&](conversion::RunObserver& relay) {
        answers.push_back(relay.deleteBeforeCopy());
        relay.logLine("Tabela: a");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        answers.push_back(relay.deleteBeforeCopy());
    });
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

TEST(WorkerRun, WatcherStaysResponsiveWhileTheWorkBlocks) {
    testsupport::RecordingObserver observer;
    conversion::runOnWorker(observer, [](conversion::RunObserver&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    });
    // Events ran again and again during the long step, not once at its end.
    EXPECT_GE(observer.eventRounds, 4);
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
