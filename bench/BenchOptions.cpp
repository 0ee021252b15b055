/*
 * Turns the benchmark's environment variables and command line into one Options value, stopping
 * the program with a message at the first bad input. The environment is read before the arguments,
 * so a flag given on the command line replaces its variable's value. Small helpers split comma
 * lists, check whole numbers against a minimum and map engine names to one spelling. The
 * combinations of flags are checked only after every argument has been read, and tableNames
 * derives the list of table names from Options.tables.
 */
#include "bench/BenchOptions.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace bench {

// Prints to standard error and exits with status 1; it is declared [[noreturn]], so the helpers
// below may end on a call to it without returning a value.
void fail(const std::string& message) {
    std::cerr << "conversor_bench: " << message << std::endl;
    std::exit(1);
}

// Empty items are dropped: "a,,b," gives {"a","b"}, and "" or "," gives an empty list, which the
// callers reject.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');)
        if (!item.empty()) items.push_back(item);
    return items;
}

// Zero means the single named table. Otherwise the number is padded to at least four digits: 7
// gives "tabela_0007", and 12345 gives "tabela_12345".
std::vector<std::string> tableNames(const Options& options) {
    if (options.tables == 0) return {"pontos"};
    std::vector<std::string> names;
    for (long i = 1; i <= options.tables; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "tabela_%04ld", i);
        names.push_back(name);
    }
    return names;
}

namespace {

// std::stol must use up the whole text, so "12x" (used 2 of 3) is rejected. A non-number or an
// out-of-range value throws and falls through to fail, as does any value below minimum.
long numberArgument(const std::string& name, const std::string& text, long minimum) {
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used);
        if (used == text.size() && value >= minimum) return value;
    } catch (const std::exception&) {
    }
    fail(name + " wants a whole number >= " + std::to_string(minimum) + ", not '" + text + "'");
}

// Every item must be at least 1. A list with no items left after splitting is an error.
std::vector<long> numberList(const std::string& name, const std::string& text) {
    std::vector<long> values;
    for (const std::string& item : splitList(text)) values.push_back(numberArgument(name, item, 1));
    if (values.empty()) fail(name + " is empty");
    return values;
}

// Only ASCII letters are lowered, so "INNODB" and "innodb" both give "InnoDB". Any other name
// stops the program.
std::string canonicalEngine(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "innodb") return "InnoDB";
    if (lower == "myisam") return "MyISAM";
    if (lower == "aria") return "Aria";
    fail("unknown engine '" + name + "' (InnoDB, MyISAM, Aria)");
}

}  // namespace

Options parseOptions(int argc, char** argv) {
    Options options;
    if (const char* rows = std::getenv("CONVERSOR_BENCH_ROWS")) options.rows = numberArgument("CONVERSOR_BENCH_ROWS", rows, 1);
    if (const char* reps = std::getenv("CONVERSOR_BENCH_REPS")) options.reps = numberArgument("CONVERSOR_BENCH_REPS", reps, 1);
    if (const char* timeout = std::getenv("CONVERSOR_BENCH_TIMEOUT"))
        options.timeoutSeconds = numberArgument("CONVERSOR_BENCH_TIMEOUT", timeout, 1);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing i, so the value is not read again as an option.
        // A flag that comes last with no value stops the program.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(arg + " wants a value");
            return argv[++i];
        };
        if (arg == "--host") options.host = value();
        else if (arg == "--port") options.port = static_cast<int>(numberArgument(arg, value(), 1));
        else if (arg == "--server-pid") options.serverPid = static_cast<int>(numberArgument(arg, value(), 1));
        else if (arg == "--rows") options.rows = numberArgument(arg, value(), 1);
        else if (arg == "--tables") options.tables = numberArgument(arg, value(), 1);
        else if (arg == "--reps") options.reps = static_cast<int>(numberArgument(arg, value(), 1));
        else if (arg == "--timeout") options.timeoutSeconds = static_cast<int>(numberArgument(arg, value(), 1));
        else if (arg == "--engines") {
            // Clears the list so the flag replaces the default engines rather than adding to them;
            // a repeated --engines keeps only its last list.
            options.engines.clear();
            for (const std::string& engine : splitList(value())) options.engines.push_back(canonicalEngine(engine));
            if (options.engines.empty()) fail("--engines is empty");
        } else if (arg == "--source") options.source = value();
        else if (arg == "--destination") options.destination = value();
        else if (arg == "--one-per-row") options.onePerRow = true;
        else if (arg == "--multi-row") options.multiRow = true;
        else if (arg == "--statement-rows") options.statementRows = numberList(arg, value());
        else if (arg == "--rows-per-set") options.rowsPerSet = numberList(arg, value());
        else if (arg == "--read-rows") options.readRows = numberList(arg, value());
        else if (arg == "--jobs")
            options.jobs = numberList(arg, value());
        else if (arg == "--read-ahead") options.readAhead = numberArgument(arg, value(), 0);
        else if (arg == "--stream-above") options.streamAbove = numberArgument(arg, value(), 0);
        else if (arg == "--delete") options.deleteFirst = true;
        else if (arg == "--skip-dump") options.skipDump = true;
        else if (arg == "--wide") options.wide = true;
        else if (arg == "--value-bytes") options.valueBytes = numberArgument(arg, value(), 1);
        else if (arg == "--seed-only") options.mode = Options::Mode::SeedOnly;
        else if (arg == "--copy-once") options.mode = Options::Mode::CopyOnce;
        else fail("unknown option '" + arg + "' (see the head of bench/copy_bench.cpp)");
    }
    // A port of 0 is the default and means the flag was not given.
    if (options.port == 0) fail("--port is required (bench/run-copy-bench starts a server and passes it)");
    // This check and the next one run after the loop, so the flags are refused in any order on the
    // command line.
    if (options.onePerRow && (!options.statementRows.empty() || !options.rowsPerSet.empty() || !options.readRows.empty()))
        fail("--one-per-row sends no array-bound statements: no --statement-rows, --rows-per-set, --read-rows");
    if (options.onePerRow && options.multiRow) fail("--one-per-row and --multi-row are two different paths");
    return options;
}

}  // namespace bench
