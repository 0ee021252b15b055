// Company benchmark: the whole conversion of a company-shaped database by the program's console run,
// beside what a database administrator would run instead, each into its own throwaway destination
// server from its own source server (bench/run-company-bench starts both):
//
//   conversor   the program itself: conversor --source ... --destination ... --delete [--jobs N]
//   dump        mariadb-dump --single-transaction --no-create-info --complete-insert | mariadb
//   mydumper    mydumper -t T --rows R --no-schemas into a folder, then myloader -t T (T from
//               --loader-threads), the two times added
//   insert-select  INSERT ... SELECT from a copy of the source on the destination server (one
//               server, one session: no network, no client)
//
// Each repetition empties the destination's tables and runs every side once, the order rotating.
// After each run the destination's tables must hold the source's row counts, and their CHECKSUM TABLE
// is compared with the source's. Printed: every run (seconds, the CPU seconds of both servers, others'
// CPU on the machine), the medians, and the ratios of each peer's median to the program's.
//
//   conversor_company_bench --source-port P --destination-port Q --conversor PATH
//     --reps R (3)            --seed S (1)          --timeout S (3600 per run)
//     --punch-rows N (3000000) --medium-tables N (5) --medium-rows N (200000)
//     --small-tables N (40)   --small-rows N (1000: each from half to one and a half of it)
//     --photos N (2000)       --photo-bytes B (200000, each within a tenth of it)
//     --jobs 0,1,8            one program side per value, passed as --jobs (0: none, the program's
//                             own choice); unset: one side, no --jobs
//     --loader-threads 1,8    one mydumper/myloader side per value
//     --chunk-rows N (200000) mydumper's --rows
//     --sides conversor,dump,mydumper,insert-select
//     --no-checksums          counts only
//     --seed-only             seed both servers and stop
//     --source-pid, --destination-pid   the servers' processes (for their CPU time)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchData.h"
#include "bench/BenchOptions.h"
#include "bench/ChildRun.h"
#include "bench/CompanyOptions.h"
#include "bench/CompanyShape.h"
#include "bench/CpuShare.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Only host and port are copied; every other option keeps its default.
Options linkOptions(const Server& server) {
    Options options;
    options.host = server.host;
    options.port = server.port;
    return options;
}

// For example 3.14159 with 2 decimals gives "3.14".
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Text already as wide as the column or wider is returned whole, so a long label pushes the rest
// of its row right.
std::string pad(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Takes a copy to sort; an even count averages the two middle values, so {4,1,3,2} sorts to
// 1,2,3,4 and gives 2.5; an empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Statements run by a few links of one server side by side; the first failure stops the benchmark.
void runOnServer(const Server& server, const std::vector<std::vector<std::string>>& groups, int links) {
    std::mutex lock;
    std::size_t next = 0;
    std::string failure;
    // Each thread opens its own Admin link and takes whole groups by index under the lock, so a
    // group's statements run in order on one link.
    auto work = [&]() {
        try {
            Admin admin(linkOptions(server));
            for (;;) {
                std::size_t mine = 0;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    // Once any thread has recorded a failure, the others take no new group.
                    if (next >= groups.size() || !failure.empty()) return;
                    mine = next++;
                }
                for (const std::string& sql : groups[mine]) admin.exec(sql);
            }
        } catch (const std::exception& error) {
            std::lock_guard<std::mutex> guard(lock);
            // Only the first failure is kept and reported.
            if (failure.empty()) failure = error.what();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < links; ++i) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    // Reported only after every thread has joined.
    if (!failure.empty()) fail("seeding 127.0.0.1:" + std::to_string(server.port) + ": " + failure);
}

// The source database on a server, every table created and seeded (one group per table: the
// biggest table's slices stay in one link's order).
void seedDatabase(const Server& server, const std::string& database, const std::vector<ShapeTable>& tables) {
    {
        // The database is recreated on a link of its own, closed before the parallel seeding
        // starts.
        Admin admin(linkOptions(server));
        admin.exec("drop database if exists " + quotedName(database));
        admin.exec("create database " + quotedName(database));
    }
    std::vector<std::vector<std::string>> groups;
    for (const ShapeTable& table : tables) {
        // The create statements lead the group, so each table exists before its fills run on the
        // same link.
        std::vector<std::string> group = createStatements(database, table, "InnoDB");
        for (const std::string& fill : fillStatements(database, table)) group.push_back(fill);
        groups.push_back(group);
    }
    // Four links, so at most four tables are seeded at once.
    runOnServer(server, groups, 4);
}

void makeEmptyDestination(const Server& server, const std::string& database, const std::vector<ShapeTable>& tables) {
    Admin admin(linkOptions(server));
    admin.exec("drop database if exists " + quotedName(database));
    admin.exec("create database " + quotedName(database));
    for (const ShapeTable& table : tables)
        for (const std::string& sql : createStatements(database, table, "InnoDB")) admin.exec(sql);
}

struct TableState {
    long rows = 0;
    std::string checksum;
};

std::map<std::string, TableState> tableStates(const Server& server, const std::string& database,
                                              const std::vector<ShapeTable>& tables, bool checksums) {
    Options options = linkOptions(server);
    db::Connection connection("bench");
    connectTo(connection, options, database);
    std::map<std::string, TableState> states;
    for (const ShapeTable& table : tables) {
        TableState& state = states[table.name];
        const auto count = connection.textRows("select count(*) from " + quotedName(table.name));
        state.rows = std::stol(count.at(0).at(0).value_or("0"));
        if (checksums) {
            const auto sum = connection.textRows("checksum table " + quotedName(table.name));
            // CHECKSUM TABLE gives the table name and its checksum; a NULL checksum becomes the
            // text "NULL", so two NULLs compare equal.
            state.checksum = sum.at(0).at(1).value_or("NULL");
        }
    }
    return states;
}

// Truncated before each run, so every side starts from the empty tables makeEmptyDestination
// created.
void emptyDestination(const CompanyOptions& options, const std::vector<ShapeTable>& tables) {
    Admin admin(linkOptions(options.destination));
    for (const ShapeTable& table : tables)
        admin.exec("truncate table " + quotedName(options.destinationDatabase) + "." + quotedName(table.name));
}

// Leading and trailing spaces let it sit between a client's name and the options that follow.
std::string clientConnection(const Server& server) {
    return " --no-defaults -h" + server.host + " -P" + std::to_string(server.port) + " -uroot ";
}

// One way of converting the database, and what it measured.
struct Side {
    std::string label;
    std::string kind;  // conversor, dump, mydumper, insert-select
    long threads = 0;  // --jobs for the program (0: none given), -t for mydumper/myloader
    std::vector<double> seconds, destinationCpu, sourceCpu, clientCpu, others, firstPart;
};

// Returns the side's wall seconds and appends exactly one clientCpu and one firstPart value per
// call, which the caller's per-run figures rely on.
double runSide(const CompanyOptions& options, const std::vector<ShapeTable>& tables, Side& side) {
    const int timeout = options.timeoutSeconds;
    if (side.kind == "conversor") {
        const std::string report = options.workFolder + "/company-bench-report.json";
        std::vector<std::string> args{
            options.conversor,
            "--no-defaults",
            "--source",
            "root@" + options.source.host + ":" + std::to_string(options.source.port) + "/" + options.sourceDatabase,
            "--destination",
            "root@" + options.destination.host + ":" + std::to_string(options.destination.port) + "/" +
                options.destinationDatabase,
            "--delete",
            "--report",
            report};
        // With 0, no --jobs is passed and the program chooses its own.
        if (side.threads > 0) args.insert(args.end(), {"--jobs", std::to_string(side.threads)});
        // Client CPU is recorded before the exit check, so a failed run still has a value when
        // fail is called.
        const ChildRun run = runChild(args, true, timeout);
        side.clientCpu.push_back(run.cpuSeconds);
        if (run.exitStatus != 0)
            fail("the program's run failed (status " + std::to_string(run.exitStatus) + "):\n" + run.output);
        // Besides its exit status, each table's success line must appear in the program's log.
        for (const ShapeTable& table : tables)
            if (run.output.find("Tabela: " + table.name + " OK!") == std::string::npos)
                fail("the program's log never said \"Tabela: " + table.name + " OK!\":\n" + run.output);
        std::ifstream file(report);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The JSON report must also say the run succeeded.
        if (text.find("\"outcome\": \"succeeded\"") == std::string::npos) fail("the program's report:\n" + text);
        side.firstPart.push_back(0);
        return run.wallSeconds;
    }
    if (side.kind == "dump") {
        const std::string pipeline = "mariadb-dump" + clientConnection(options.source) +
                                     "--single-transaction --no-create-info --complete-insert " +
                                     options.sourceDatabase + " | mariadb" + clientConnection(options.destination) +
                                     options.destinationDatabase;
        // pipefail makes a mariadb-dump failure fail the pipeline even when mariadb exits 0.
        const ChildRun run = runChild({"bash", "-o", "pipefail", "-c", pipeline}, false, timeout);
        if (run.exitStatus != 0) fail("the pipeline failed: " + pipeline);
        side.clientCpu.push_back(run.cpuSeconds);
        side.firstPart.push_back(0);
        return run.wallSeconds;
    }
    if (side.kind == "mydumper") {
        const std::string folder = options.workFolder + "/company-bench-mydumper";
        const std::string threads = std::to_string(side.threads);
        // Emptied first, so files left by an earlier run are never loaded.
        runChild({"rm", "-rf", folder}, false, timeout);
        const ChildRun dump =
            runChild({"mydumper", "--host", options.source.host, "--port", std::to_string(options.source.port),
                      "--user", "root", "--database", options.sourceDatabase, "--outputdir", folder, "--threads",
                      threads, "--rows", std::to_string(options.chunkRows), "--no-schemas", "--verbose", "1"},
                     false, timeout);
        if (dump.exitStatus != 0) fail("mydumper failed (status " + std::to_string(dump.exitStatus) + ")");
        const ChildRun load =
            runChild({"myloader", "--host", options.destination.host, "--port",
                      std::to_string(options.destination.port), "--user", "root", "--directory", folder, "--database",
                      options.destinationDatabase, "--threads", threads, "--verbose", "1"},
                     false, timeout);
        if (load.exitStatus != 0) fail("myloader failed (status " + std::to_string(load.exitStatus) + ")");
        runChild({"rm", "-rf", folder}, false, timeout);
        // Both tools' CPU is summed; firstPart keeps the dump's share for the dump and load split
        // printed per run.
        side.clientCpu.push_back(dump.cpuSeconds + load.cpuSeconds);
        side.firstPart.push_back(dump.wallSeconds);
        return dump.wallSeconds + load.wallSeconds;
    }
    // The remaining kind, insert-select, copies every table from the source's copy on the
    // destination server with one client call.
    std::string script = "set session foreign_key_checks = 0;";
    for (const ShapeTable& table : tables)
        script += " insert into " + quotedName(options.destinationDatabase) + "." + quotedName(table.name) +
                  " select * from " + quotedName(options.sourceDatabase) + "." + quotedName(table.name) + ";";
    const ChildRun run = runChild(
        {"bash", "-c", "mariadb" + clientConnection(options.destination) + "-e '" + script + "'"}, false, timeout);
    if (run.exitStatus != 0) fail("INSERT ... SELECT failed");
    side.clientCpu.push_back(run.cpuSeconds);
    side.firstPart.push_back(0);
    return run.wallSeconds;
}

std::string machineText() {
    // The CPU model is taken from the first "model name" line, after its ": ".
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string model;
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long kb = 0;
    // Reads the first line of /proc/meminfo, the total memory in kB; for example 16318000 kB
    // prints as 15.6 GiB.
    meminfo >> key >> kb;
    double loads[3] = {0, 0, 0};
    getloadavg(loads, 3);
    return std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores (" + model + "), " + fixed(kb / 1048576.0, 1) +
           " GiB, load average " + fixed(loads[0], 2) + " " + fixed(loads[1], 2) + " " + fixed(loads[2], 2);
}

int runCompanyBench(const CompanyOptions& options) {
    const std::vector<ShapeTable> tables = shapeTables(options.size);
    long rows = 0;
    for (const ShapeTable& table : tables) rows += table.rows;
    {
        Admin admin(linkOptions(options.source));
        std::cout << "Company benchmark: " << tables.size() << " tables, " << rows << " rows (pontos "
                  << options.size.punchRows << ", " << options.size.mediumTables << " x " << options.size.mediumRows
                  << ", " << options.size.smallTables << " small, " << options.size.photos << " photos of about "
                  << options.size.photoBytes << " bytes), seed " << options.size.seed << ", " << options.reps
                  << " repetitions; server " << admin.scalar("select version()") << "; machine " << machineText()
                  << std::endl;
    }

    const auto seedStart = Clock::now();
    // The destination server is prepared while the source is seeded, the two in parallel.
    std::thread onDestination([&]() {
        // The source's copy on the destination server is needed only by the insert-select side.
        if (hasSide(options, "insert-select")) seedDatabase(options.destination, options.sourceDatabase, tables);
        makeEmptyDestination(options.destination, options.destinationDatabase, tables);
    });
    seedDatabase(options.source, options.sourceDatabase, tables);
    onDestination.join();
    // Row counts and checksums of the source, the reference for every side but the program.
    const auto source = tableStates(options.source, options.sourceDatabase, tables, options.checksums);
    for (const ShapeTable& table : tables)
        if (source.at(table.name).rows != table.rows)
            fail("seeding left " + std::to_string(source.at(table.name).rows) + " rows in " + table.name);
    // The copy must match the source, or insert-select would be compared against different data.
    if (hasSide(options, "insert-select") && options.checksums) {
        const auto copy = tableStates(options.destination, options.sourceDatabase, tables, true);
        for (const ShapeTable& table : tables)
            if (copy.at(table.name).checksum != source.at(table.name).checksum)
                fail("the source's copy on the destination server differs in " + table.name);
    }
    {
        Admin admin(linkOptions(options.source));
        // Fresh statistics, for the size below.
        for (const ShapeTable& table : tables)
            admin.exec("analyze table " + quotedName(options.sourceDatabase) + "." + quotedName(table.name));
        std::cout << "Seeded both servers in " << fixed(secondsSince(seedStart), 1) << " s; source data_length "
                  << fixed(
                         std::stod(admin.scalar("select sum(data_length + index_length) from information_schema.tables "
                                                "where table_schema = '" +
                                                options.sourceDatabase + "'")) /
                             1048576.0,
                         1)
                  << " MiB with indexes" << std::endl;
    }
    // With --seed-only, both servers stay seeded and nothing is run.
    if (options.seedOnly) return 0;

    std::vector<Side> sides;
    if (hasSide(options, "conversor")) {
        // Without --jobs, one program side is run, passing no --jobs.
        if (options.jobs.empty()) sides.push_back({"conversor", "conversor", 0, {}, {}, {}, {}, {}, {}});
        for (long jobs : options.jobs)
            sides.push_back({jobs > 0 ? "conversor --jobs " + std::to_string(jobs) : "conversor, its own --jobs",
                             "conversor", jobs, {}, {}, {}, {}, {}, {}});
    }
    if (hasSide(options, "dump")) sides.push_back({"mariadb-dump, mariadb", "dump", 0, {}, {}, {}, {}, {}, {}});
    if (hasSide(options, "mydumper"))
        for (long threads : options.loaderThreads)
            sides.push_back(
                {"mydumper/myloader -t " + std::to_string(threads), "mydumper", threads, {}, {}, {}, {}, {}, {}});
    if (hasSide(options, "insert-select"))
        sides.push_back({"INSERT ... SELECT, one server", "insert-select", 0, {}, {}, {}, {}, {}, {}});

    // The program converts by its rules (a NULL text becomes '', the punches' controle marks change), so
    // its tables are compared with its own first run's, every --jobs alike; the peers' with the source.
    std::map<std::string, TableState> programResult;
    std::cout << "\n  run  " << pad("side", 32) << "seconds  dst CPU  src CPU  client CPU  others' CPU  checksums\n";
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    for (int rep = 1; rep <= options.reps; ++rep) {
        for (std::size_t turn = 0; turn < sides.size(); ++turn) {
            // The order rotates each repetition; with 3 sides, repetition 2 runs sides 1, 2, 0, so
            // no side always goes first.
            Side& side = sides[(turn + static_cast<std::size_t>(rep - 1)) % sides.size()];
            emptyDestination(options, tables);
            const double busyBefore = machineBusySeconds();
            const double destinationBefore = processCpuSeconds(options.destination.pid);
            const double sourceBefore = processCpuSeconds(options.source.pid);
            const auto start = Clock::now();
            const double seconds = runSide(options, tables, side);
            const double wall = secondsSince(start);
            const double destinationCpu = processCpuSeconds(options.destination.pid) - destinationBefore;
            const double sourceCpu = processCpuSeconds(options.source.pid) - sourceBefore;
            // Others' share: the machine's busy time less both servers' and the side's own processes'.
            const double others =
                std::max(0.0, machineBusySeconds() - busyBefore - destinationCpu - sourceCpu - side.clientCpu.back());
            side.seconds.push_back(seconds);
            side.destinationCpu.push_back(destinationCpu);
            side.sourceCpu.push_back(sourceCpu);
            // As a percentage of the machine's capacity over the run; 4 s of others' CPU over 10 s
            // on 8 cores gives 5 %.
            side.others.push_back(100.0 * others / (wall * static_cast<double>(cores)));
            const auto after = tableStates(options.destination, options.destinationDatabase, tables, options.checksums);
            const bool program = side.kind == "conversor";
            // The first program run, whatever its --jobs, becomes the reference for every later
            // program run.
            if (program && programResult.empty()) programResult = after;
            const auto& expected = program ? programResult : source;
            std::string differing;
            for (const ShapeTable& table : tables) {
                // Row counts must equal the source's for every side, whatever the checksums.
                if (after.at(table.name).rows != table.rows)
                    fail(side.label + " left " + std::to_string(after.at(table.name).rows) + " rows in " + table.name +
                         ", the source has " + std::to_string(table.rows));
                // With checksums off, both sides hold empty strings, so nothing differs.
                if (after.at(table.name).checksum != expected.at(table.name).checksum)
                    differing += (differing.empty() ? "" : ",") + table.name;
            }
            if (!differing.empty())
                fail(side.label + ": the checksums of " + differing + " differ from " +
                     (program ? "the program's first run" : "the source"));
            std::cout << "  " << rep << "    " << pad(side.label, 32) << pad(fixed(seconds, 2), 9)
                      << pad(fixed(destinationCpu, 1), 9) << pad(fixed(sourceCpu, 1), 9)
                      << pad(fixed(side.clientCpu.back(), 1), 12) << pad(fixed(side.others.back(), 0) + " %", 13)
                      << (!options.checksums ? "not compared"
                          : program          ? "as its first run"
                                             : "as the source");
            if (side.kind == "mydumper")
                std::cout << "  (dump " << fixed(side.firstPart.back(), 2) << " s, load "
                          << fixed(seconds - side.firstPart.back(), 2) << " s)";
            std::cout << std::endl;
        }
    }

    std::cout << "\nMedians of " << options.reps << " (machine at the end: " << machineText() << ")\n\n"
              << "| side | seconds (min to max) | destination server CPU s | source server CPU s | client CPU s | "
                 "others' CPU |";
    // One ratio column per program side, in the order the sides were built.
    std::vector<const Side*> ours;
    for (const Side& side : sides)
        if (side.kind == "conversor") {
            ours.push_back(&side);
            std::cout << " " << side.label << " faster by |";
        }
    std::cout << "\n|---|---|---|---|---|---|";
    for (std::size_t i = 0; i < ours.size(); ++i) std::cout << "---|";
    std::cout << '\n';
    for (const Side& side : sides) {
        // The others' column shows the highest share of any repetition, not the median.
        std::cout << "| " << side.label << " | " << fixed(median(side.seconds), 2) << " ("
                  << fixed(*std::min_element(side.seconds.begin(), side.seconds.end()), 2) << " to "
                  << fixed(*std::max_element(side.seconds.begin(), side.seconds.end()), 2) << ") | "
                  << fixed(median(side.destinationCpu), 1) << " | " << fixed(median(side.sourceCpu), 1) << " | "
                  << fixed(median(side.clientCpu), 1)
                  << " | <= " << fixed(*std::max_element(side.others.begin(), side.others.end()), 0) << " % |";
        // The side's median over the program side's; 30 s over 20 s prints 1.50x, and a program
        // side's own column prints "-".
        for (const Side* mine : ours)
            std::cout << " "
                      << (mine == &side ? std::string("-")
                                        : fixed(median(side.seconds) / median(mine->seconds), 2) + "x")
                      << " |";
        std::cout << '\n';
    }
    std::cout << "\n(\"faster by\": the side's median over the program's; above 1, the program is faster)" << std::endl;
    return 0;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
    const bench::CompanyOptions options = bench::parseCompanyOptions(argc, argv);
    // The program's passwords: empty, never asked (no terminal), never from the caller's environment.
    setenv("CONVERSOR_SOURCE_PASSWORD", "", 1);
    setenv("CONVERSOR_DESTINATION_PASSWORD", "", 1);
    // Client variables are removed, so the child tools connect only where their arguments say.
    unsetenv("MYSQL_PWD");
    unsetenv("MYSQL_HOST");
    unsetenv("MYSQL_TCP_PORT");
    try {
        return bench::runCompanyBench(options);
    } catch (const std::exception& error) {
        bench::fail(error.what());
    }
}
