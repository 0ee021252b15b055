#pragma once
// The benchmark's data on the server it is given: the seeded source tables, the destination tables,
// emptied or filled between runs, and their row counts.

#include <string>
#include <vector>

#include "bench/BenchOptions.h"
#include "db/Connection.h"

namespace bench {

void connectTo(db::Connection& connection, const Options& options, const std::string& database);

// A plain connection for the set-up and the checks.
class Admin {
public:
    explicit Admin(const Options& options);
    void exec(const std::string& sql) { connection_.executeStatement(sql); }
    std::string scalar(const std::string& sql);

private:
    db::Connection connection_;
};

struct SourceSize {
    long rows = 0;
    long dataLength = 0;  // information_schema.TABLES data_length, summed over the tables
    long textBytes = 0;   // the values as the client receives them, summed
};

class BenchData {
public:
    BenchData(Admin& admin, const Options& options);

    // The source database anew: every table seeded with options.rows rows.
    void seedSource();
    SourceSize measureSource();
    // The destination database anew, its tables on `engine`, with an auto-increment key of their own.
    void makeDestination(const std::string& engine);
    void emptyDestination();
    // The source's rows into the destination by the server itself, for a copy that deletes them.
    void fillDestination();
    long destinationRows();

    const std::vector<std::string>& tables() const { return tables_; }

private:
    Admin& admin_;
    const Options& options_;
    std::vector<std::string> tables_;
};

}  // namespace bench
