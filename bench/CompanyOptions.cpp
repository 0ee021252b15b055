/*
 * Parses the company benchmark's command line into CompanyOptions. This covers the ports and
 * process ids of two servers, the path to the conversor program, the sizes of the generated data,
 * the lists to compare and which sides run. The repeat count is read from the environment first,
 * so --reps replaces it. Each value is checked for a whole number at or above its own minimum.
 * Side names are checked against a fixed set, and the required flags are checked after the loop.
 */
#include "bench/CompanyOptions.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "bench/BenchOptions.h"

namespace bench {

namespace {

// The whole text must be a number at or above minimum, so "5s" is rejected. Parse errors and
// out-of-range values end in fail.
long wholeNumber(const std::string& name, const std::string& text, long minimum) {
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used);
        if (used == text.size() && value >= minimum) return value;
    } catch (const std::exception&) {}
    fail(name + " wants a whole number >= " + std::to_string(minimum) + ", not '" + text + "'");
}

// Each item is checked against minimum, which is 1 unless the caller passes another value; --jobs
// passes 0, so it may contain zeros. An empty list is an error.
std::vector<long> numbers(const std::string& name, const std::string& text, long minimum = 1) {
    std::vector<long> values;
    for (const std::string& item : splitList(text)) values.push_back(wholeNumber(name, item, minimum));
    if (values.empty()) fail(name + " is empty");
    return values;
}

// The only side names --sides accepts.
const std::vector<std::string> kSides{"conversor", "dump", "mydumper", "insert-select"};

}  // namespace

bool hasSide(const CompanyOptions& options, const std::string& side) {
    return std::find(options.sides.begin(), options.sides.end(), side) != options.sides.end();
}

CompanyOptions parseCompanyOptions(int argc, char** argv) {
    CompanyOptions options;
    if (const char* reps = std::getenv("CONVERSOR_BENCH_REPS"))
        options.reps = static_cast<int>(wholeNumber("CONVERSOR_BENCH_REPS", reps, 1));
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(arg + " wants a value");
            return argv[++i];
        };
        // A reference, so the size flags write straight into options.size.
        ShapeSize& size = options.size;
        if (arg == "--source-port")
            options.source.port = static_cast<int>(wholeNumber(arg, value(), 1));
        else if (arg == "--destination-port")
            options.destination.port = static_cast<int>(wholeNumber(arg, value(), 1));
        else if (arg == "--source-pid")
            options.source.pid = static_cast<int>(wholeNumber(arg, value(), 1));
        else if (arg == "--destination-pid")
            options.destination.pid = static_cast<int>(wholeNumber(arg, value(), 1));
        else if (arg == "--conversor")
            options.conversor = value();
        else if (arg == "--reps")
            options.reps = static_cast<int>(wholeNumber(arg, value(), 1));
        else if (arg == "--timeout")
            options.timeoutSeconds = static_cast<int>(wholeNumber(arg, value(), 1));
        else if (arg == "--seed")
            size.seed = wholeNumber(arg, value(), 0);
        else if (arg == "--punch-rows")
            size.punchRows = wholeNumber(arg, value(), 0);
        else if (arg == "--medium-tables")
            size.mediumTables = static_cast<int>(wholeNumber(arg, value(), 0));
        else if (arg == "--medium-rows")
            size.mediumRows = wholeNumber(arg, value(), 1);
        else if (arg == "--small-tables")
            size.smallTables = static_cast<int>(wholeNumber(arg, value(), 0));
        else if (arg == "--small-rows")
            size.smallRows = wholeNumber(arg, value(), 1);
        else if (arg == "--photos")
            size.photos = wholeNumber(arg, value(), 0);
        else if (arg == "--photo-bytes")
            size.photoBytes = wholeNumber(arg, value(), 16);
        else if (arg == "--jobs")
            options.jobs = numbers(arg, value(), 0);
        else if (arg == "--loader-threads")
            options.loaderThreads = numbers(arg, value());
        else if (arg == "--chunk-rows")
            options.chunkRows = wholeNumber(arg, value(), 1);
        else if (arg == "--sides") {
            // splitList drops empty items, so "--sides ," leaves an empty list and stops the
            // program.
            options.sides = splitList(value());
            for (const std::string& side : options.sides)
                if (std::find(kSides.begin(), kSides.end(), side) == kSides.end())
                    fail("unknown side '" + side + "' (conversor, dump, mydumper, insert-select)");
            if (options.sides.empty()) fail("--sides is empty");
        } else if (arg == "--no-checksums")
            options.checksums = false;
        else if (arg == "--seed-only")
            options.seedOnly = true;
        else if (arg == "--work-folder")
            options.workFolder = value();
        else
            fail("unknown option '" + arg + "' (see the head of bench/company_bench.cpp)");
    }
    // A port of 0 means the flag was not given; both servers are needed.
    if (options.source.port == 0 || options.destination.port == 0)
        fail("--source-port and --destination-port are required (bench/run-company-bench starts two servers)");
    // The path is required only when the conversor side is among the chosen sides and the run does
    // more than seed.
    if (hasSide(options, "conversor") && options.conversor.empty() && !options.seedOnly)
        fail("--conversor PATH is required for the conversor side");
    return options;
}

}  // namespace bench
