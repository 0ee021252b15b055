// Split prototype: the ways of filling one big InnoDB table from several destination links while
// keeping it atomic, measured (bench/SplitLoad.h says what each way does). Not the program's copy:
// the client library used straight, a reader and a writer per link, array-bound inserts of texts.
// bench/run-split-bench starts a source server and a destination server and passes them.
//
//   conversor_split_bench --source-port P --destination-port Q
//     --rows 1000000,3000000   the punch table's sizes, each seeded in turn
//     --links 1,2,4,8          links per way (plain and plain-bulk: one link only)
//     --methods plain,plain-bulk,xa,shadow,staging
//     --reps R (1)  --chunk-rows N (200000)  --batch-rows N (8191)  --seed S (1)
//   conversor_split_bench ... --faults [--rows N] [--links K] [--destination-dir DIR]
//     the xa way killed while loading, once every branch is prepared, and after the first XA COMMIT;
//     what the server holds then (XA RECOVER, the rows a reader sees, a DDL and a locking read on
//     the table, after a server restart when DIR is given), and what the next run's recovery does
//   conversor_split_bench ... --child METHOD --links K --rows N --die-at POINT --gtrid G
//     one load in a process of its own (the fault tests' program to kill)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchOptions.h"
#include "bench/ChildRun.h"
#include "bench/CompanyShape.h"
#include "bench/CpuShare.h"
#include "bench/SplitLoad.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Defaults for every mode; both ports stay 0 until parse sets them, and parse refuses to go on
// while either is 0. An empty child means no single-load run, and empty dieAt and gtrid leave
// planFor to make its own transaction id.
struct SplitOptions {
    SplitServer source{"127.0.0.1", 0, "emp001"};
    SplitServer destination{"127.0.0.1", 0, "emp000_portaria"};
    // Handed to processCpuSeconds before and after each load; left unset, it stays 0.
    int destinationPid = 0;
    // Together with testServer, lets the fault tests kill the destination server and start it
    // again on this directory; either one empty skips that step.
    std::string destinationDir;
    std::string testServer;  // scripts/test-server, for the restart
    // Each size is seeded and measured in turn by the benchmark; the fault tests and the child
    // load use only the first size.
    std::vector<long> rows{1000000, 3000000};
    // The fault tests and the child load use only the last count here, so "--links 1,2,4" gives
    // them 4 links.
    std::vector<long> links{1, 2, 4, 8};
    std::vector<std::string> methods{"plain", "plain-bulk", "xa", "shadow", "staging"};
    int reps = 1;
    long chunkRows = 200000;
    long batchRows = 8191;
    long seed = 1;
    bool faults = false;
    std::string child, dieAt, gtrid;
};

// Parses with std::stol and accepts only when every character was used and the value is not
// negative. For example "12x" stops after 2 of 3 characters and "-3" is negative, so both fall
// through to fail. A text that stol cannot parse or that overflows throws, is caught, and also
// ends at fail.
long number(const std::string& name, const std::string& text) {
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used);
        if (used == text.size() && value >= 0) return value;
    } catch (const std::exception&) {}
    fail(name + " wants a whole number, not '" + text + "'");
}

// Each item of the comma list goes through number; a list that yields no items fails instead of
// returning an empty vector.
std::vector<long> numbers(const std::string& name, const std::string& text) {
    std::vector<long> values;
    for (const std::string& item : splitList(text)) values.push_back(number(name, item));
    if (values.empty()) fail(name + " is empty");
    return values;
}

// Reads options from left to right, so a repeated option keeps its last value. Any option not
// listed here fails with a message.
SplitOptions parse(int argc, char** argv) {
    SplitOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances i past the value it returns, so the loop never reads that value as an option;
        // if the option is the last word, it fails instead.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(arg + " wants a value");
            return argv[++i];
        };
        if (arg == "--source-port")
            options.source.port = static_cast<int>(number(arg, value()));
        else if (arg == "--destination-port")
            options.destination.port = static_cast<int>(number(arg, value()));
        else if (arg == "--destination-pid")
            options.destinationPid = static_cast<int>(number(arg, value()));
        else if (arg == "--destination-dir")
            options.destinationDir = value();
        else if (arg == "--test-server")
            options.testServer = value();
        else if (arg == "--rows")
            options.rows = numbers(arg, value());
        else if (arg == "--links")
            options.links = numbers(arg, value());
        else if (arg == "--methods")
            options.methods = splitList(value());
        else if (arg == "--reps")
            options.reps = static_cast<int>(number(arg, value()));
        else if (arg == "--chunk-rows")
            options.chunkRows = number(arg, value());
        else if (arg == "--batch-rows")
            options.batchRows = number(arg, value());
        else if (arg == "--seed")
            options.seed = number(arg, value());
        else if (arg == "--faults")
            options.faults = true;
        else if (arg == "--child")
            options.child = value();
        else if (arg == "--die-at")
            options.dieAt = value();
        else if (arg == "--gtrid")
            options.gtrid = value();
        else
            fail("unknown option '" + arg + "' (see the head of bench/split_bench.cpp)");
    }
    // Checked in every mode, the child load included, since every mode opens links to both
    // servers.
    if (options.source.port == 0 || options.destination.port == 0)
        fail("--source-port and --destination-port are required (bench/run-split-bench starts two servers)");
    return options;
}

// Formats with the precision taken from the argument, for example fixed(3.14159, 2) gives "3.14";
// text longer than the 64-byte buffer is cut off.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Sorts a copy, then takes the middle value for an odd count or the mean of the two middle values
// for an even one: {4,1,3,2} sorts to 1,2,3,4, middle is 2, and the result is (2+3)/2 = 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The column list every load plan is given, in this order.
std::vector<std::string> punchColumns() {
    return {"idponto",      "matricula", "data",     "hora",    "entrada",   "saida",
            "horas_extras", "valor",     "controle", "relogio", "observacao"};
}

// The source's pontos of `rows` rows and an empty destination pontos of the same columns.
void prepare(const SplitOptions& options, long rows) {
    // Both databases are dropped and made again, so each size starts from scratch: the source gets
    // the table and its rows, the destination the same table with no rows.
    const ShapeTable table = punchTable(rows, options.seed);
    Link source = openLink(options.source.host, options.source.port, "");
    run(source.get(), "drop database if exists " + quotedName(options.source.database));
    run(source.get(), "create database " + quotedName(options.source.database));
    for (const std::string& sql : createStatements(options.source.database, table, "InnoDB")) run(source.get(), sql);
    for (const std::string& sql : fillStatements(options.source.database, table)) run(source.get(), sql);
    Link destination = openLink(options.destination.host, options.destination.port, "");
    run(destination.get(), "drop database if exists " + quotedName(options.destination.database));
    run(destination.get(), "create database " + quotedName(options.destination.database));
    for (const std::string& sql : createStatements(options.destination.database, table, "InnoDB"))
        run(destination.get(), sql);
    // Selects the destination database, so that the mark table made next lands there beside
    // pontos.
    run(destination.get(), "use " + quotedName(options.destination.database));
    createMarkTable(destination.get());
}

// CHECKSUM TABLE returns one row of table name and checksum, so column 1 of row 0 is the checksum.
// A NULL checksum becomes the text "NULL", so two NULLs still compare equal.
std::string checksumOf(const SplitServer& server) {
    Link link = openLink(server.host, server.port, server.database);
    return query(link.get(), "checksum table pontos").at(0).at(1).value_or("NULL");
}

// Covers keys 1 through rows. Without a given gtrid, the id is "conversor-" followed by the
// process id and the current time in seconds. The fault tests pass their own gtrid, so parent and
// child use the same id.
LoadPlan planFor(const SplitOptions& options, const std::string& method, int links, long rows) {
    LoadPlan plan;
    plan.method = method;
    plan.links = links;
    plan.columns = punchColumns();
    plan.firstKey = 1;
    plan.lastKey = rows;
    plan.chunkRows = options.chunkRows;
    plan.batchRows = static_cast<std::size_t>(options.batchRows);
    plan.gtrid = options.gtrid.empty()
                     ? "conversor-" + std::to_string(getpid()) + "-" + std::to_string(std::time(nullptr))
                     : options.gtrid;
    plan.dieAt = options.dieAt;
    return plan;
}

int runBenchmark(const SplitOptions& options) {
    double loads[3] = {0, 0, 0};
    // The return value is ignored; if the call fails, the loads stay 0 and the header prints 0.0.
    getloadavg(loads, 3);
    std::cout << "Split prototype: " << sysconf(_SC_NPROCESSORS_ONLN) << " cores, load average " << fixed(loads[0], 1)
              << ", chunks of " << options.chunkRows << " rows, batches of " << options.batchRows << ", "
              << options.reps << " repetition(s)" << std::endl;
    // One line of the results per size, way and link count; each vector gets one entry per
    // repetition.
    struct Row {
        long rows;
        std::string method;
        long links;
        std::vector<double> seconds, load, prepare, window, final, cpu;
    };
    std::vector<Row> results;
    for (long rows : options.rows) {
        const auto seedStart = Clock::now();
        prepare(options, rows);
        // Taken once per size, right after seeding, and compared with the destination's checksum
        // after every load.
        const std::string expected = checksumOf(options.source);
        std::cout << "\n"
                  << rows << " rows seeded in "
                  << fixed(std::chrono::duration<double>(Clock::now() - seedStart).count(), 1) << " s\n"
                  << "  rows      way         links  seconds  loaded  prepare  commits  final  dst CPU\n";
        std::vector<Row> here;
        for (const std::string& method : options.methods)
            for (long links : options.links) {
                // The two plain ways run only with one link. With the default lists, five ways and
                // links 1,2,4,8 give 1+1+4+4+4 = 14 lines per size.
                if ((method == "plain" || method == "plain-bulk") && links != 1) continue;
                here.push_back({rows, method, links, {}, {}, {}, {}, {}, {}});
            }
        for (int rep = 0; rep < options.reps; ++rep)
            for (std::size_t turn = 0; turn < here.size(); ++turn) {
                // Shifts the starting line by one each repetition: rep 0 starts at here[0], rep 1
                // at here[1], so no way always runs right after the same other way.
                Row& row = here[(turn + static_cast<std::size_t>(rep)) % here.size()];
                {
                    // This link lives only inside the block, so it is closed before the load
                    // starts. recoverLeftovers runs before the truncate, and the load then starts
                    // on an emptied table.
                    Link link =
                        openLink(options.destination.host, options.destination.port, options.destination.database);
                    recoverLeftovers(link.get(), "pontos");
                    run(link.get(), "truncate table pontos");
                }
                // Only the CPU seconds the destination server spends during loadTable are counted:
                // the difference of two readings taken around the call.
                const double cpuBefore = processCpuSeconds(options.destinationPid);
                const LoadFigures figures = loadTable(options.source, options.destination,
                                                      planFor(options, row.method, static_cast<int>(row.links), rows));
                const double cpu = processCpuSeconds(options.destinationPid) - cpuBefore;
                Link link = openLink(options.destination.host, options.destination.port, options.destination.database);
                // A wrong row count or a checksum different from the source's fails the whole run,
                // so only a correct load's times are recorded.
                const long count = std::stol(scalar(link.get(), "select count(*) from pontos"));
                if (count != rows) fail(row.method + " left " + std::to_string(count) + " rows");
                if (checksumOf(options.destination) != expected) fail(row.method + ": the checksum differs");
                row.seconds.push_back(figures.seconds);
                row.load.push_back(figures.loadSeconds);
                row.prepare.push_back(figures.prepareSeconds);
                row.window.push_back(figures.commitWindowMs);
                row.final.push_back(figures.finalSeconds);
                row.cpu.push_back(cpu);
                std::printf("  %-8ld  %-10s  %5ld  %7.2f  %6.2f  %7.3f  %5.1f ms  %5.2f  %6.1f\n", rows,
                            row.method.c_str(), row.links, figures.seconds, figures.loadSeconds, figures.prepareSeconds,
                            figures.commitWindowMs, figures.finalSeconds, cpu);
                std::fflush(stdout);
            }
        // Kept per size, so the summary lists sizes in the order they were given.
        results.insert(results.end(), here.begin(), here.end());
    }
    std::cout
        << "\n| rows | way | links | seconds (median) | against one link, one transaction | loaded | prepare | "
           "first to last XA COMMIT | final step | destination CPU s |\n|---|---|---|---|---|---|---|---|---|---|\n";
    // The ratio is the plain way's median at the same size divided by this line's median: plain at
    // 10 s and xa at 4 s give 2.50x. Without a plain line for that size, base stays 0 and the
    // column shows "-". Prepare and commit window are shown only for xa, the final step only for
    // shadow and staging.
    for (const Row& row : results) {
        double base = 0;
        for (const Row& other : results)
            if (other.rows == row.rows && other.method == "plain") base = median(other.seconds);
        std::cout << "| " << row.rows << " | " << row.method << " | " << row.links << " | "
                  << fixed(median(row.seconds), 2) << " | "
                  << (base > 0 ? fixed(base / median(row.seconds), 2) + "x" : "-") << " | "
                  << fixed(median(row.load), 2) << " | " << (row.method == "xa" ? fixed(median(row.prepare), 3) : "-")
                  << " | " << (row.method == "xa" ? fixed(median(row.window), 1) + " ms" : "-") << " | "
                  << (row.method == "shadow" || row.method == "staging" ? fixed(median(row.final), 2) : "-") << " | "
                  << fixed(median(row.cpu), 1) << " |\n";
    }
    return 0;
}

// What the destination holds for pontos right after a killed load, seen from a new link.
void describeLeftovers(const SplitOptions& options, const std::string& when) {
    Link link = openLink(options.destination.host, options.destination.port, options.destination.database);
    const auto branches = preparedBranches(link.get());
    std::cout << "    " << when << ": XA RECOVER lists " << branches.size() << " branch(es) of ours; a reader sees "
              << scalar(link.get(), "select count(*) from pontos")
              << " rows; marks: " << scalar(link.get(), "select count(*) from conversor_xa") << std::endl;
    run(link.get(), "set session lock_wait_timeout = 2, innodb_lock_wait_timeout = 2");
    auto attempt = [&](const std::string& what, const std::string& sql) {
        const auto start = Clock::now();
        std::string outcome = "done";
        try {
            run(link.get(), sql);
        } catch (const std::exception& error) {
            outcome = error.what();
            // Keeps only the text after the last ": " of the error message.
            outcome = outcome.substr(outcome.rfind(": ") + 2);
        }
        std::cout << "      " << what << ": " << outcome << " after "
                  << fixed(std::chrono::duration<double>(Clock::now() - start).count(), 2) << " s" << std::endl;
    };
    attempt("a locking read (select ... for update of one row)",
            "select idponto from pontos order by idponto desc limit 1 for update");
    // Ends any transaction the locking read left open before the DDL is tried.
    run(link.get(), "rollback");
    attempt("a DDL (alter table pontos comment)", "alter table pontos comment 'teste'");
}

// Runs three kill points in turn. Each starts from an emptied table, runs one xa load in a child
// process told to die at that point, and describes what is left. Where possible it then kills and
// restarts the server and describes again. Finally it runs recovery and classifies the table.
int runFaults(const SplitOptions& options) {
    const long rows = options.rows.front();
    const int links = static_cast<int>(options.links.back());
    std::cout << "XA fault tests: " << rows << " rows, " << links << " links, chunks of " << options.chunkRows << "\n";
    prepare(options, rows);
    const std::string expected = checksumOf(options.source);
    for (const std::string point : {"loading", "prepared", "first-commit"}) {
        {
            Link link = openLink(options.destination.host, options.destination.port, options.destination.database);
            recoverLeftovers(link.get(), "pontos");
            run(link.get(), "truncate table pontos");
        }
        // The point is part of the id, so each test's branches can be told apart from the others'.
        const std::string gtrid = "conversor-" + std::to_string(getpid()) + "-" + point;
        // The child is not given --seed or --batch-rows, so it plans with the defaults: batches of
        // 8191 rows.
        const ChildRun child =
            runChild({selfPath(), "--source-port", std::to_string(options.source.port), "--destination-port",
                      std::to_string(options.destination.port), "--child", "xa", "--links", std::to_string(links),
                      "--rows", std::to_string(rows), "--chunk-rows", std::to_string(options.chunkRows), "--die-at",
                      point, "--gtrid", gtrid},
                     false, 3600);
        std::cout << "\n  killed "
                  << (std::string(point) == "loading"    ? "while loading (half the rows sent)"
                      : std::string(point) == "prepared" ? "once every branch was prepared"
                                                         : "after the first XA COMMIT")
                  << " (exit " << child.exitStatus << ", " << fixed(child.wallSeconds, 2) << " s)\n";
        describeLeftovers(options, "at once");
        // Skipped for the loading point; a restart is only tried when both the data directory and
        // the test-server script were given.
        if (std::string(point) != "loading" && !options.destinationDir.empty() && !options.testServer.empty()) {
            // A crash, not a shutdown: the server is killed and started again on its data.
            std::ifstream pidFile(options.destinationDir + "/pid");
            pid_t serverPid = 0;
            pidFile >> serverPid;
            if (serverPid > 0 && kill(serverPid, SIGKILL) == 0)
                while (kill(serverPid, 0) == 0) usleep(20000);
            const ChildRun restart = runChild({options.testServer, "restart", options.destinationDir}, false, 600);
            if (restart.exitStatus != 0) fail("the destination server did not restart");
            describeLeftovers(options, "after the server was killed and started again");
        }
        Link link = openLink(options.destination.host, options.destination.port, options.destination.database);
        // The count decides the verdict: all rows leads to a checksum comparison, none means the
        // table is as it was before the run, and any other count reports part of the rows.
        const Recovery recovery = recoverLeftovers(link.get(), "pontos");
        const long count = std::stol(scalar(link.get(), "select count(*) from pontos"));
        std::cout << "    the next run's recovery: " << recovery.committed << " committed, " << recovery.rolledBack
                  << " rolled back; the table holds " << count << " rows"
                  << (count == rows ? (checksumOf(options.destination) == expected ? ", the source's (checksum equal)"
                                                                                   : ", CHECKSUM DIFFERS")
                      : count == 0  ? ", as before the run"
                                    : ", PART OF THE ROWS")
                  << std::endl;
    }
    return 0;
}

}  // namespace

}  // namespace bench

// With --child, runs one load in this process for the fault tests to kill; otherwise it runs the
// fault tests or the benchmark. An exception from any of them ends in fail with its message.
int main(int argc, char** argv) {
    const bench::SplitOptions options = bench::parse(argc, argv);
    try {
        if (!options.child.empty()) {
            // The child's method comes from --child, with the last links value and the first rows
            // value, as runFaults passes one of each.
            bench::loadTable(
                options.source, options.destination,
                bench::planFor(options, options.child, static_cast<int>(options.links.back()), options.rows.front()));
            return 0;
        }
        return options.faults ? bench::runFaults(options) : bench::runBenchmark(options);
    } catch (const std::exception& error) {
        bench::fail(error.what());
    }
}
