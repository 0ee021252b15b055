#include "conversion/ConversionRun.h"

#include <chrono>
#include <thread>

#include "conversion/VerifyRun.h"
#include "db/Error.h"
#include "values/Text.h"

namespace conversion {

namespace {

// The run's number: the digits that end the source database's name (emp001 gives 001), else 0,
// written with at least three digits.
std::string runNumber(const std::string& sourceDatabase) {
    std::size_t start = sourceDatabase.size();
    while (start > 0 && values::isDigit(sourceDatabase[start - 1])) --start;
    std::string digits = sourceDatabase.substr(start);
    digits.erase(0, digits.find_first_not_of('0'));
    if (digits.empty()) digits = "0";
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return digits;
}

// Every text the run hands on passes here: names of tables and columns come from the databases,
// and a control character in one must not break a log line, forge one, or steer a terminal.
class PrintableObserver : public RunObserver {
public:
    explicit PrintableObserver(RunObserver& observer) : observer_(observer) {}

    void logLine(const std::string& line) override { observer_.logLine(values::printable(line)); }
    void appendToLastLine(const std::string& text) override { observer_.appendToLastLine(values::printable(text)); }
    void progress(const std::string& table, long long done, long long total) override {
        observer_.progress(values::printable(table), done, total);
    }
    void tick() override { observer_.tick(); }
    void inWork(const WorkInProgress& work) override {
        WorkInProgress shown = work;
        for (TableInWork& table : shown.tables) {
            table.table = values::printable(table.table);
            table.step = values::printable(table.step);
        }
        observer_.inWork(shown);
    }
    bool deleteBeforeCopy() override { return observer_.deleteBeforeCopy(); }
    void tableStarted(long long place, long long count) override { observer_.tableStarted(place, count); }
    void stepStarted(const std::string& text) override { observer_.stepStarted(values::printable(text)); }
    void stepEnded() override { observer_.stepEnded(); }
    void serverState(const std::string& state, long long seconds) override {
        observer_.serverState(values::printable(state), seconds);
    }
    bool serverStateFromAnyThread() const override { return observer_.serverStateFromAnyThread(); }

private:
    RunObserver& observer_;
};

}  // namespace

void pointAt(db::Connection& connection, const std::string& database) {
    connection.disconnect();
    connection.setDatabase(database);
    // The server lets the link just closed go on its own time: an account allowed few links may be
    // refused the new one until it has. Only that refusal is tried again, for a moment.
    constexpr int kTries = 40;
    for (int attempt = 1;; ++attempt) {
        try {
            connection.connect();
            return;
        } catch (const db::SqlError& refused) {
            if (attempt == kTries || !db::refusesAnotherLink(refused.number())) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string runHeader(const std::string& sourceDatabase) { return "IMPORTANDO EMPVELM" + runNumber(sourceDatabase); }

void runConversion(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                   RunObserver& observer, const std::string& destinationDatabase, const std::string& sourceDatabase,
                   RunResult& result, const CopyOptions& options, VerifyResult* verifyAfter) {
    PrintableObserver printable(observer);
    result.destinationDatabase = destinationDatabase;
    result.sourceDatabase = sourceDatabase;
    printable.logLine("");
    printable.logLine("");
    printable.logLine(runHeader(sourceDatabase));
    pointAt(destination, destinationDatabase);
    pointAt(source, sourceDatabase);
    ImportaTabelas(destination, source, regional, printable, result, options, verifyAfter);
}

void verifyConversion(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                      RunObserver& observer, const std::string& destinationDatabase,
                      const std::string& sourceDatabase, VerifyResult& result, const CopyOptions& options) {
    PrintableObserver printable(observer);
    pointAt(destination, destinationDatabase);
    pointAt(source, sourceDatabase);
    printable.logLine("");
    printable.logLine("Iniciando conferência");
    printable.logLine("");
    verifyTables(destination, source, regional, printable, result, options);
}

}  // namespace conversion
