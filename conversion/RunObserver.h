#pragma once
// What a conversion run tells whoever watches it, and the little it asks back. The window and the
// console each implement it; the run knows nothing of either.

#include <optional>
#include <string>
#include <vector>

namespace conversion {

// While several tables are copied at once: each table in work, and the run as a whole.
struct TableInWork {
    std::string table;
    long long done = 0;  // rows copied so far
    std::optional<long long> total;  // its rows, once counted
    std::string step;  // a long step it is in ("Apagando registros: T"), or empty
};
struct WorkInProgress {
    std::vector<TableInWork> tables;  // in the destination's order
    long long finished = 0;  // tables of the run done with (copied, not found, skipped...)
    long long count = 0;  // every table the run goes through
};

// "Em andamento: pontos 1200/300000, fotos - 3 de 46 tabelas" as the faces show it.
std::string workInProgressText(const WorkInProgress& work);

class RunObserver {
public:
    virtual ~RunObserver() = default;

    virtual void logLine(const std::string& line) = 0;           // one line of the run log, may be empty
    virtual void appendToLastLine(const std::string& text) = 0;  // completes the last line, no new line
    // Row `done` of `total` of the table being copied ("Registro: done/total" in the window).
    virtual void progress(const std::string& table, long long done, long long total) = 0;
    // Time passes: what shows it (a long step's seconds) catches up. Comes every few milliseconds
    // while the run works, on the observer's own thread; never waits.
    virtual void tick() = 0;
    virtual bool deleteBeforeCopy() = 0;   // "Apagar dados ao importar", asked afresh for every table
    // The run comes to the table at `place` (from 1) of the `count` tables it goes through.
    virtual void tableStarted(long long place, long long count) {
        (void)place;
        (void)count;
    }

    // A step with no row to count, which can take long on a big table, starts or ends: emptying a
    // table ("Apagando registros: T"), opening a source table ("Lendo registros: T"). A window
    // shows it while it lasts; by default it goes unseen.
    virtual void stepStarted(const std::string& text) { (void)text; }
    virtual void stepEnded() {}

    // A statement of the run has taken a while, and the server says what it is doing for it:
    // `state`, after the statement's side ("Destino: Waiting for table level lock", "Origem: ..."),
    // for `seconds`. An empty state: that statement is over.
    virtual void serverState(const std::string& state, long long seconds) {
        (void)state;
        (void)seconds;
    }
    // Several tables are copied at once (lanes): the tables in work and the whole, every little
    // while, in place of the one table's progress() and steps. Their log lines still come whole,
    // table after table, in the destination's order.
    virtual void inWork(const WorkInProgress& work) { (void)work; }

    // Whether serverState() may come from a thread other than the run's (the watch's). Only then is
    // the server watched: a relay to the watching thread takes it, a window on the run's thread not.
    virtual bool serverStateFromAnyThread() const { return false; }
};

// Tells the observer of a step for as long as it lives.
class StepNotice {
public:
    StepNotice(RunObserver& observer, const std::string& text) : observer_(observer) { observer_.stepStarted(text); }
    ~StepNotice() { observer_.stepEnded(); }
    StepNotice(const StepNotice&) = delete;
    StepNotice& operator=(const StepNotice&) = delete;

private:
    RunObserver& observer_;
};

}  // namespace conversion
