// Copy benchmark: ImportaTabelas against `mariadb-dump | mariadb` on the same seeded tables.
//
// The parent seeds a source database and a destination database on a server it is given
// (bench/run-copy-bench starts a throwaway one), then for each destination engine alternates, per
// repetition, a copy run and a dump pipeline run into the emptied destination, and prints rows per
// second, the ratio of medians, the copy's peak resident memory and the longest gap between the
// window's event rounds. Each copy runs in a fresh process of this same binary (--copy-once), so
// that its peak memory is its own; wait4 gives it back per child.
//
//   conversor_bench --port P [--rows N] [--reps R] [--engines InnoDB,MyISAM] [--timeout S]
//   conversor_bench --port P --seed-only [--rows N] [--engines E]      seed, make the destination, stop
//   conversor_bench --port P --copy-once                               one copy, prints its figures
//   --tables N             N tables "tabela_0001" ... of --rows rows each instead of one "pontos"
//   --wide                 observacao holds about 160 characters: rows of about 200 bytes
//   --value-bytes B        a LONGBLOB "foto" of B to 1.2 B bytes per row (photos: memory by bytes)
//   --one-per-row          the copy's reference path: one text insert per row
//   --multi-row            the copy's portable path, as into a MySQL server: multi-row statements
//                          instead of array binding
//   --statement-rows 4095,8191   rows per array-bound insert
//   --read-rows N,...      rows per streamed read batch
//   --rows-per-set K,...   MyISAM rows per array element
//   --jobs N,...           tables copied at once, each on a lane of its own (the copy's default: 1)
//                          (one copy side per combination of the values listed in these four)
//   --read-ahead N, --stream-above N   the copy's other limits
//   --delete               the copy deletes the destination's rows itself (the window's delete
//                          option); the destination is filled by the server before each copy
//   --skip-dump            leaves the pipeline out
//   --server-pid PID       the server's process (bench/run-copy-bench passes it), to tell its CPU time
//                          from other work's in each run's "others' CPU"
// Defaults come from CONVERSOR_BENCH_ROWS, CONVERSOR_BENCH_REPS, CONVERSOR_BENCH_TIMEOUT when set.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchData.h"
#include "bench/BenchOptions.h"
#include "bench/ChildRun.h"
#include "bench/CopyOnce.h"
#include "bench/CpuShare.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMemoryTarget = 64.0 * 1024 * 1024;
constexpr double kGapTargetMs = 250;

struct CopyFigures {
    double seconds = 0;      // the run on its worker, as the window waits for it
    double wallSeconds = 0;  // the whole process: start, connect, copy, exit
    double cpuSeconds = 0;   // the process's CPU time
    long peakKb = 0;         // the process's peak resident memory
    long rssBeforeKb = 0;    // resident before the copy started
    long statusUpdates = 0;
    long eventRounds = 0;
    double longestGapMs = 0;    // between two event rounds of the window
    double longestQuietMs = 0;  // without a log line or a counter change
};

// One copy side's own limits; unset, the copy's defaults (or the option given once for all).
struct CopySettings {
    std::optional<long> statementRows;
    std::optional<long> readRows;
    std::optional<long> rowsPerSet;
    std::optional<long> jobs;
};

std::vector<std::string> copyArguments(const Options& options, const CopySettings& settings) {
    std::vector<std::string> args{selfPath(), "--copy-once", "--host", options.host, "--port",
                                  std::to_string(options.port), "--source", options.source, "--destination",
                                  options.destination};
    auto add = [&args](const std::string& name, std::optional<long> value) {
        if (value) args.insert(args.end(), {name, std::to_string(*value)});
    };
    add("--statement-rows", settings.statementRows);
    add("--rows-per-set", settings.rowsPerSet);
    add("--read-rows", settings.readRows);
    add("--jobs", settings.jobs);
    add("--read-ahead", options.readAhead);
    add("--stream-above", options.streamAbove);
    if (options.onePerRow) args.push_back("--one-per-row");
    if (options.multiRow) args.push_back("--multi-row");
    if (options.deleteFirst) args.push_back("--delete");
    return args;
}

CopyFigures runCopy(const Options& options, const std::vector<std::string>& tables, const CopySettings& settings) {
    const ChildRun run = runChild(copyArguments(options, settings), true, options.timeoutSeconds);
    if (run.exitStatus != 0) fail("the copy process failed (status " + std::to_string(run.exitStatus) + ")");
    CopyFigures figures;
    std::set<std::string> done;
    bool sawResult = false;
    std::stringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("log\t", 0) == 0) {
            const std::string text = line.substr(4);
            const bool tableDone = text.rfind("Tabela: ", 0) == 0 && text.size() > 12 &&
                                   text.compare(text.size() - 4, 4, " OK!") == 0;
            if (tableDone) done.insert(text.substr(8, text.size() - 12));
            else if (!text.empty() && text != "Iniciando importação") std::cout << "    copy log: " << text << '\n';
        } else if (line.rfind("table\t", 0) == 0) {
            std::stringstream fields(line.substr(6));
            std::string table, outcome;
            long long read = 0, inserted = 0, refused = 0;
            std::getline(fields, table, '\t');
            std::getline(fields, outcome, '\t');
            fields >> read >> inserted >> refused;
            if (outcome != "copied" || refused != 0 || read != inserted)
                fail("the copy of " + table + ": " + outcome + ", " + std::to_string(read) + " read, " +
                     std::to_string(inserted) + " inserted, " + std::to_string(refused) + " refused");
        } else if (line.rfind("result\t", 0) == 0) {
            std::stringstream fields(line.substr(7));
            fields >> figures.seconds >> figures.rssBeforeKb >> figures.peakKb >> figures.statusUpdates >>
                figures.eventRounds >> figures.longestGapMs >> figures.longestQuietMs;
            sawResult = !fields.fail();
        }
    }
    if (!sawResult) fail("the copy process printed no result:\n" + run.output);
    for (const std::string& table : tables)
        if (!done.count(table)) fail("the copy's log never said \"Tabela: " + table + " OK!\":\n" + run.output);
    figures.wallSeconds = run.wallSeconds;
    figures.cpuSeconds = run.cpuSeconds;
    figures.peakKb = std::max(figures.peakKb, run.maxRssKb);
    return figures;
}

// The whole source database, as an administrator would move it.
ChildRun runDump(const Options& options) {
    const std::string connection =
        " --no-defaults -h" + options.host + " -P" + std::to_string(options.port) + " -uroot ";
    const std::string pipeline = "mariadb-dump" + connection + "--no-create-info --complete-insert " + options.source +
                                 " | mariadb" + connection + options.destination;
    const ChildRun run = runChild({"bash", "-o", "pipefail", "-c", pipeline}, false, options.timeoutSeconds);
    if (run.exitStatus != 0) fail("the pipeline failed (status " + std::to_string(run.exitStatus) + "): " + pipeline);
    return run;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string pad(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string mib(double bytes) { return fixed(bytes / (1024.0 * 1024.0), 1) + " MiB"; }

// One way of filling the destination: ImportaTabelas with its settings (a statement size or its
// default), or the pipeline.
struct Side {
    std::string label;
    CopySettings settings;
    bool pipeline = false;
    std::vector<double> seconds, peaks, baselines, gaps, quiets, foreign;
    double maxGap() const { return gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()); }
    double maxForeign() const { return foreign.empty() ? 0 : *std::max_element(foreign.begin(), foreign.end()); }
};

struct EngineSummary {
    std::string engine;
    std::vector<Side> sides;  // the pipeline last, when measured
};

std::string loadAverage() {
    double loads[3] = {0, 0, 0};
    if (getloadavg(loads, 3) != 3) return "?";
    return fixed(loads[0], 2) + " " + fixed(loads[1], 2) + " " + fixed(loads[2], 2);
}

EngineSummary benchEngine(BenchData& data, const Options& options, const std::string& engine, const SourceSize& source) {
    data.makeDestination(engine);
    EngineSummary summary{engine, {}};
    // Every combination of the listed limits, labelled by those that vary.
    auto values = [](const std::vector<long>& list) {
        std::vector<std::optional<long>> all(list.begin(), list.end());
        if (all.empty()) all.push_back(std::nullopt);
        return all;
    };
    auto part = [](const char* name, const std::optional<long>& value, const std::vector<long>& list) {
        return list.size() > 1 ? std::string(" ") + name + std::to_string(*value) : std::string();
    };
    for (const auto& statementRows : values(options.statementRows))
        for (const auto& readRows : values(options.readRows))
            for (const auto& rowsPerSet : values(options.rowsPerSet))
                for (const auto& jobs : values(options.jobs))
                    summary.sides.push_back(
                        {(options.onePerRow  ? "per row"
                          : options.multiRow ? "multi-row"
                                             : "copy") +
                             part("s", statementRows, options.statementRows) + part("r", readRows, options.readRows) +
                             part("k", rowsPerSet, options.rowsPerSet) + part("j", jobs, options.jobs),
                         {statementRows, readRows, rowsPerSet, jobs},
                         false,
                         {},
                         {},
                         {},
                         {},
                         {},
                         {}});
    if (!options.skipDump) summary.sides.push_back({"dump", {}, true, {}, {}, {}, {}, {}, {}});
    const std::size_t turns = summary.sides.size();
    std::cout << "\n" << engine << " destination\n"
              << "  run  side                seconds    rows/s  peak RSS (before)     rounds  longest gap  quiet"
                 "   others' CPU\n";
    for (int rep = 1; rep <= options.reps; ++rep) {
        // Rotate which side goes first, so that none always follows another's leftovers.
        for (std::size_t turn = 0; turn < turns; ++turn) {
            Side& side = summary.sides[(turn + static_cast<std::size_t>(rep - 1)) % turns];
            if (options.deleteFirst && !side.pipeline) data.fillDestination();
            else data.emptyDestination();
            CpuShare share(options.serverPid);
            share.start();
            std::cout << "  " << rep << "    " << side.label << std::string(side.label.size() < 16 ? 16 - side.label.size() : 0, ' ');
            double seconds = 0;
            double ownCpu = 0;
            if (side.pipeline) {
                const ChildRun dump = runDump(options);
                seconds = dump.wallSeconds;
                ownCpu = dump.cpuSeconds;
                std::cout << pad(fixed(seconds, 2), 9) << "  " << pad(fixed(source.rows / seconds, 0), 8)
                          << std::string(56, ' ');
            } else {
                const CopyFigures copy = runCopy(options, data.tables(), side.settings);
                seconds = copy.seconds;
                ownCpu = copy.cpuSeconds;
                side.peaks.push_back(copy.peakKb * 1024.0);
                side.baselines.push_back(copy.rssBeforeKb * 1024.0);
                side.gaps.push_back(copy.longestGapMs);
                side.quiets.push_back(copy.longestQuietMs);
                std::cout << pad(fixed(seconds, 2), 9) << "  " << pad(fixed(source.rows / seconds, 0), 8) << "  "
                          << mib(copy.peakKb * 1024.0) << " (" << mib(copy.rssBeforeKb * 1024.0) << ")  "
                          << pad(std::to_string(copy.eventRounds), 7) << "  " << pad(fixed(copy.longestGapMs, 1), 8)
                          << " ms  " << pad(fixed(copy.longestQuietMs, 0), 5) << " ms";
            }
            // Others' share of the machine while this run went on: a run beside other work is slower.
            const CpuShare::Split split = share.stop(ownCpu);
            const double foreign = 100.0 * split.foreign / (split.wall * static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN)));
            std::cout << "  " << pad(fixed(foreign, 0), 3) << " %" << std::endl;
            side.seconds.push_back(seconds);
            side.foreign.push_back(foreign);
            const long rows = data.destinationRows();
            if (rows != source.rows)
                fail("the " + side.label + " left " + std::to_string(rows) + " rows, the source has " +
                     std::to_string(source.rows));
        }
    }
    const Side* dump = options.skipDump ? nullptr : &summary.sides.back();
    for (const Side& side : summary.sides) {
        std::cout << "  median: " << side.label << " " << fixed(median(side.seconds), 3) << " s, "
                  << fixed(source.rows / median(side.seconds), 0) << " rows/s, others' CPU up to "
                  << fixed(side.maxForeign(), 0) << " %";
        if (!side.pipeline) {
            if (dump) std::cout << ", ratio to dump " << fixed(median(dump->seconds) / median(side.seconds), 3);
            std::cout << ", peak RSS " << mib(median(side.peaks)) << " (" << mib(median(side.baselines))
                      << " before; target " << mib(kMemoryTarget)
                      << (median(side.peaks) <= kMemoryTarget ? ", under" : ", OVER") << "), longest gap "
                      << fixed(side.maxGap(), 1) << " ms (target " << fixed(kGapTargetMs, 0)
                      << (side.maxGap() <= kGapTargetMs ? ", under" : ", OVER") << "), longest without news "
                      << fixed(*std::max_element(side.quiets.begin(), side.quiets.end()), 0) << " ms";
        }
        std::cout << '\n';
    }
    return summary;
}

int runBench(const Options& options) {
    Admin admin(options);
    BenchData data(admin, options);
    const std::string version = admin.scalar("select version()");
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::cout << "Copy benchmark: " << (options.tables ? std::to_string(options.tables) + " tables of " : std::string())
              << options.rows << " rows, " << options.reps << " repetitions, " << cores << " cores online, server "
              << version << (options.onePerRow ? ", one insert per row" : "")
              << (options.multiRow ? ", multi-row statements" : "")
              << (options.deleteFirst ? ", the copy deletes first" : "") << (options.wide ? ", wide rows" : "")
              << (options.valueBytes ? ", values of " + std::to_string(options.valueBytes) + "+ bytes" : "")
              << ", load average " << loadAverage() << std::endl;
    const auto seedStart = Clock::now();
    data.seedSource();
    const SourceSize source = data.measureSource();
    if (source.rows != options.rows * static_cast<long>(data.tables().size()))
        fail("seeding gave " + std::to_string(source.rows) + " rows");
    std::cout << "Source " << options.source << " (InnoDB): " << data.tables().size() << " table(s), " << source.rows
              << " rows, data_length " << mib(source.dataLength) << ", value bytes " << mib(source.textBytes)
              << ", seeded in " << fixed(std::chrono::duration<double>(Clock::now() - seedStart).count(), 1) << " s"
              << std::endl;
    if (options.mode == Options::Mode::SeedOnly) {
        data.makeDestination(options.engines.front());
        if (options.deleteFirst) data.fillDestination();
        std::cout << "Destination " << options.destination << " (" << options.engines.front() << ") ready\n";
        return 0;
    }

    std::vector<EngineSummary> summaries;
    for (const std::string& engine : options.engines) summaries.push_back(benchEngine(data, options, engine, source));

    std::cout << "\n| destination | side | seconds | rows/s | ratio to dump | peak RSS | longest gap | others' CPU |\n"
                 "|---|---|---|---|---|---|---|---|\n";
    for (const EngineSummary& summary : summaries) {
        const Side* dump = options.skipDump ? nullptr : &summary.sides.back();
        for (const Side& side : summary.sides) {
            std::cout << "| " << summary.engine << " | " << side.label << " | " << fixed(median(side.seconds), 3)
                      << " | " << fixed(source.rows / median(side.seconds), 0) << " | ";
            if (side.pipeline) std::cout << " | | | ";
            else
                std::cout << (dump ? fixed(median(dump->seconds) / median(side.seconds), 3) : std::string("-")) << " | "
                          << mib(median(side.peaks)) << " | " << fixed(side.maxGap(), 1) << " ms | ";
            std::cout << "<= " << fixed(side.maxForeign(), 0) << " % |\n";
        }
    }
    std::cout << "load average at the end: " << loadAverage() << std::endl;
    return 0;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
    const bench::Options options = bench::parseOptions(argc, argv);
    if (options.mode == bench::Options::Mode::CopyOnce) return bench::copyOnce(options);
    try {
        return bench::runBench(options);
    } catch (const std::exception& error) {
        bench::fail(error.what());
    }
}
