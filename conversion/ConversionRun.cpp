#include "conversion/ConversionRun.h"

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

}  // namespace

void pointAt(db::Connection& connection, const std::string& database) {
    connection.disconnect();
    connection.setDatabase(database);
    connection.connect();
}

std::string runHeader(const std::string& sourceDatabase) { return "IMPORTANDO EMPVELM" + runNumber(sourceDatabase); }

void runConversion(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                   RunObserver& observer, const std::string& destinationDatabase, const std::string& sourceDatabase,
                   RunResult& result, const CopyOptions& options) {
    result.destinationDatabase = destinationDatabase;
    result.sourceDatabase = sourceDatabase;
    observer.logLine("");
    observer.logLine("");
    observer.logLine(runHeader(sourceDatabase));
    pointAt(destination, destinationDatabase);
    pointAt(source, sourceDatabase);
    ImportaTabelas(destination, source, regional, observer, result, options);
}

}  // namespace conversion
