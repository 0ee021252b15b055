// Copy benchmark: ImportaTabelas against `mariadb-dump | mariadb` on one seeded "pontos" table.
//
// The parent seeds a source table and a destination table on a server it is given (bench/run-copy-bench
// starts a throwaway one), then for each destination engine alternates, per repetition, a copy run and
// a dump pipeline run into the emptied destination, and prints rows per second, the ratio of medians
// and the copy's peak resident memory. Each copy runs in a fresh process of this same binary
// (--copy-once), so that its peak memory is its own; wait4 gives it back per child.
//
//   conversor_bench --port P [--rows N] [--reps R] [--engines InnoDB,MyISAM] [--timeout S]
//   conversor_bench --port P --seed-only [--rows N] [--engines E]      seed, make the destination, stop
//   conversor_bench --port P --copy-once                               one copy, prints its figures
//   --multi-row-bytes B hands the copy that statement size bound (0: row by row); unset, the copy's default.
//   --bulk 4095,8191,16383   also measures the streamed, array-bound prototype (bench/BulkCopy) with
//                            statements of that many rows; --bulk-no-overlap, --bulk-read-rows N,
//                            --bulk-ahead N, --bulk-sets K (MyISAM rows per array element, 64)
//                            tune it; --skip-copy leaves ImportaTabelas out.
//   --wide                   observacao holds about 160 characters: rows of about 200 bytes.
// Defaults come from CONVERSOR_BENCH_ROWS, CONVERSOR_BENCH_REPS, CONVERSOR_BENCH_TIMEOUT when set.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BulkCopy.h"
#include "conversion/RunObserver.h"
#include "conversion/SqlModes.h"
#include "conversion/TableCopy.h"
#include "db/Connection.h"
#include "db/DatabaseObjects.h"
#include "db/Query.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTable = "pontos";

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    long rows = 200000;
    int reps = 3;
    int timeoutSeconds = 1800;  // per run of either side
    std::vector<std::string> engines{"InnoDB", "MyISAM"};
    std::string source = "conversor_bench_src";
    std::string destination = "conversor_bench_dst";
    std::optional<long> multiRowBytes;  // the copy's own default unless given; 0: every row on its own
    std::vector<long> bulkRows;         // statement sizes of the bulk prototype to measure
    prototype::BulkCopyOptions bulk;        // the prototype's other settings
    bool skipCopy = false;              // leave ImportaTabelas out
    bool wide = false;                  // rows of about 200 bytes
    enum class Mode { Bench, SeedOnly, CopyOnce, BulkOnce } mode = Mode::Bench;
};

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "conversor_bench: " << message << std::endl;
    std::exit(1);
}

long numberArgument(const std::string& name, const std::string& text, long minimum) {
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used);
        if (used == text.size() && value >= minimum) return value;
    } catch (const std::exception&) {
    }
    fail(name + " wants a whole number >= " + std::to_string(minimum) + ", not '" + text + "'");
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');)
        if (!item.empty()) items.push_back(item);
    return items;
}

std::string canonicalEngine(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "innodb") return "InnoDB";
    if (lower == "myisam") return "MyISAM";
    if (lower == "aria") return "Aria";
    fail("unknown engine '" + name + "' (InnoDB, MyISAM, Aria)");
}

Options parseOptions(int argc, char** argv) {
    Options options;
    if (const char* rows = std::getenv("CONVERSOR_BENCH_ROWS")) options.rows = numberArgument("CONVERSOR_BENCH_ROWS", rows, 1);
    if (const char* reps = std::getenv("CONVERSOR_BENCH_REPS")) options.reps = numberArgument("CONVERSOR_BENCH_REPS", reps, 1);
    if (const char* timeout = std::getenv("CONVERSOR_BENCH_TIMEOUT"))
        options.timeoutSeconds = numberArgument("CONVERSOR_BENCH_TIMEOUT", timeout, 1);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(arg + " wants a value");
            return argv[++i];
        };
        if (arg == "--host") options.host = value();
        else if (arg == "--port") options.port = static_cast<int>(numberArgument(arg, value(), 1));
        else if (arg == "--rows") options.rows = numberArgument(arg, value(), 1);
        else if (arg == "--reps") options.reps = static_cast<int>(numberArgument(arg, value(), 1));
        else if (arg == "--timeout") options.timeoutSeconds = static_cast<int>(numberArgument(arg, value(), 1));
        else if (arg == "--engines") {
            options.engines.clear();
            for (const std::string& engine : splitList(value())) options.engines.push_back(canonicalEngine(engine));
            if (options.engines.empty()) fail("--engines is empty");
        } else if (arg == "--source") options.source = value();
        else if (arg == "--destination") options.destination = value();
        else if (arg == "--multi-row-bytes") options.multiRowBytes = numberArgument(arg, value(), 0);
        else if (arg == "--bulk") {
            for (const std::string& size : splitList(value())) options.bulkRows.push_back(numberArgument(arg, size, 1));
        } else if (arg == "--bulk-once") {
            options.mode = Options::Mode::BulkOnce;
            options.bulk.statementRows = static_cast<std::size_t>(numberArgument(arg, value(), 1));
        } else if (arg == "--bulk-no-overlap") options.bulk.overlap = false;
        else if (arg == "--bulk-read-rows") options.bulk.readRows = static_cast<std::size_t>(numberArgument(arg, value(), 1));
        else if (arg == "--bulk-ahead") options.bulk.readAhead = static_cast<std::size_t>(numberArgument(arg, value(), 1));
        else if (arg == "--bulk-sets") options.bulk.rowsPerSet = static_cast<std::size_t>(numberArgument(arg, value(), 1));
        else if (arg == "--skip-copy") options.skipCopy = true;
        else if (arg == "--wide") options.wide = true;
        else if (arg == "--seed-only") options.mode = Options::Mode::SeedOnly;
        else if (arg == "--copy-once") options.mode = Options::Mode::CopyOnce;
        else fail("unknown option '" + arg + "' (see the head of bench/copy_bench.cpp)");
    }
    if (options.port == 0) fail("--port is required (bench/run-copy-bench starts a server and passes it)");
    return options;
}

// A value in kB from /proc/self/status ("VmHWM", "VmRSS"); -1 when missing.
long procStatusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    }
    return -1;
}

void connectTo(db::Connection& connection, const Options& options, const std::string& database) {
    connection.setHostName(options.host);
    connection.setPort(options.port);
    connection.setUser("root");
    connection.setPassword("");
    connection.setDatabase(database);
    connection.connect();
}

// ---- the copy, in its own process ----------------------------------------------------------------

// A run observer with nothing behind it: the log is kept to check the run, the rest counted.
class BenchWindow : public conversion::RunObserver {
public:
    std::vector<std::string> log;
    long statusUpdates = 0;
    long eventRounds = 0;

    void logLine(const std::string& line) override { log.push_back(line); }
    void appendToLastLine(const std::string& text) override {
        if (log.empty()) log.emplace_back();
        log.back() += text;
    }
    void progress(const std::string&, long long, long long) override { ++statusUpdates; }
    void keepResponsive() override { ++eventRounds; }
    bool deleteBeforeCopy() override { return false; }  // the bench empties the table itself
};

// Prints "log\t<line>" per log line, then "result\t<seconds>\t<rss before kB>\t<VmHWM kB>\t<status
// updates>\t<event rounds>". Exit status 0 only when the copy ran to its end (a failure leaves by exception: 2).
int copyOnce(const Options& options) {
    try {
        db::DatabaseObjects objects;
        connectTo(objects.ConexaoPortaria, options, options.destination);
        connectTo(objects.ConexaoVelmora, options, options.source);
        BenchWindow window;
        const long rssBefore = procStatusKb("VmRSS");
        const auto start = Clock::now();
        conversion::CopyOptions copyOptions;
        if (options.multiRowBytes) copyOptions.multiRowBytes = static_cast<std::size_t>(*options.multiRowBytes);
        conversion::RunResult result;
        conversion::ImportaTabelas(objects, window, result, copyOptions);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const long peak = procStatusKb("VmHWM");
        for (const std::string& line : window.log) std::cout << "log\t" << line << '\n';
        std::cout << "result\t" << seconds << '\t' << rssBefore << '\t' << peak << '\t' << window.statusUpdates << '\t'
                  << window.eventRounds << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "copy failed: " << error.what() << std::endl;
        return 2;
    }
}

// The bulk prototype on the destination's "pontos", set up as ImportaTabelas sets up its session.
// Prints what copyOnce prints, plus "bulk\t<statements>\t<refused>\t<warnings>\t<seconds waiting for
// read rows>\t<seconds waiting for the server>".
int bulkOnce(const Options& options) {
    try {
        db::Connection destination("ConexaoPortaria");
        db::Connection source("ConexaoVelmora");
        connectTo(destination, options, options.destination);
        connectTo(source, options, options.source);
        db::Query qySQL("qySQL", destination);
        destination.executeStatement("set foreign_key_checks=0");
        conversion::relaxSqlModes(qySQL);
        const long rssBefore = procStatusKb("VmRSS");
        const auto start = Clock::now();
        const prototype::BulkCopyFigures figures = prototype::bulkCopyTable(source, destination, kTable, options.bulk);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const long peak = procStatusKb("VmHWM");
        std::cout << "log\tTabela: " << kTable << " OK!\n";
        if (figures.refused > 0)
            std::cout << "log\tRegistros recusados: " << figures.refused << " - " << figures.firstRefusal << '\n';
        std::cout << "bulk\t" << figures.statements << '\t' << figures.refused << '\t' << figures.warnings << '\t'
                  << figures.waitingForSource << '\t' << figures.waitingForServer << '\n';
        std::cout << "result\t" << seconds << '\t' << rssBefore << '\t' << peak << "\t0\t0" << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "bulk copy failed: " << error.what() << std::endl;
        return 2;
    }
}

// ---- child processes with a time bound ------------------------------------------------------------

struct ChildRun {
    int exitStatus = -1;  // exit code, or -1 after a signal
    double wallSeconds = 0;
    long maxRssKb = 0;    // ru_maxrss of that child alone (wait4)
    std::string output;   // its standard output, when captured
};

// Runs argv in its own process group, killing the group after timeoutSeconds.
ChildRun runChild(const std::vector<std::string>& args, bool captureOutput, int timeoutSeconds) {
    int pipeEnds[2] = {-1, -1};
    if (captureOutput && pipe(pipeEnds) != 0) fail("pipe failed");
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) fail("fork failed");
    if (pid == 0) {
        setpgid(0, 0);
        if (captureOutput) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        std::vector<char*> argvCopy;
        for (const std::string& arg : args) argvCopy.push_back(const_cast<char*>(arg.c_str()));
        argvCopy.push_back(nullptr);
        execvp(argvCopy[0], argvCopy.data());
        std::perror(argvCopy[0]);
        _exit(127);
    }
    setpgid(pid, pid);
    if (captureOutput) {
        close(pipeEnds[1]);
        fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    }
    const auto deadline = start + std::chrono::seconds(timeoutSeconds);
    ChildRun run;
    bool exited = false;
    bool outputDone = !captureOutput;
    int status = 0;
    rusage usage{};
    while (!exited || !outputDone) {
        if (!outputDone) {
            pollfd readable{pipeEnds[0], POLLIN, 0};
            poll(&readable, 1, 5);
            char buffer[4096];
            for (;;) {
                const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
                if (got > 0) {
                    run.output.append(buffer, static_cast<std::size_t>(got));
                    continue;
                }
                if (got == 0) outputDone = true;
                break;
            }
        } else {
            usleep(2000);
        }
        if (!exited) {
            const pid_t done = wait4(pid, &status, WNOHANG, &usage);
            if (done == pid) {
                exited = true;
                run.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            }
        }
        if (!exited && Clock::now() > deadline) {
            kill(-pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            fail("'" + args[0] + " ...' took longer than " + std::to_string(timeoutSeconds) +
                 " s and was killed (raise --timeout or lower --rows)");
        }
    }
    if (captureOutput) close(pipeEnds[0]);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

// ---- set-up and checks through a plain connection ------------------------------------------------

class Admin {
public:
    explicit Admin(const Options& options) : connection_("bench") { connectTo(connection_, options, ""); }
    void exec(const std::string& sql) { connection_.executeStatement(sql); }
    std::string scalar(const std::string& sql) {
        const auto rows = connection_.textRows(sql);
        if (rows.empty() || rows[0].empty() || !rows[0][0]) fail("no value from: " + sql);
        return *rows[0][0];
    }
    long count(const std::string& database) {
        return std::stol(scalar("select count(*) from `" + database + "`.`" + kTable + "`"));
    }

private:
    db::Connection connection_;
};

// The columns of the gatehouse punches table, in both databases alike; the destination adds idponto.
// --wide makes observacao VARCHAR(200).
const char* kColumns =
    "  matricula INT,\n"
    "  data DATE,\n"
    "  hora TIME,\n"
    "  entrada DATETIME,\n"
    "  saida DATETIME,\n"
    "  horas_extras DOUBLE,\n"
    "  valor DECIMAL(10,2),\n"
    "  controle VARCHAR(1),\n"
    "  relogio TINYINT(4),\n"
    "  observacao VARCHAR(60)\n";
const char* kColumnNames =
    "matricula, data, hora, entrada, saida, horas_extras, valor, controle, relogio, observacao";

std::string columnsFor(const Options& options) {
    std::string columns = kColumns;
    if (options.wide) columns.replace(columns.find("VARCHAR(60)"), 11, "VARCHAR(200)");
    return columns;
}

void seedSource(Admin& admin, const Options& options) {
    const std::string src = "`" + options.source + "`";
    admin.exec("set session sql_mode = ''");
    admin.exec("drop database if exists " + src);
    admin.exec("create database " + src);
    admin.exec("create table " + src + ".pontos (\n" + columnsFor(options) + ")");
    const std::string observacao = "concat('Registro ', seq, ' - portaria ', seq % 7, ' marcação manual')";
    // Every kind of controle mark, NULLs, zero date-times and accented text, as old data has them.
    admin.exec("insert into " + src + ".pontos (" + kColumnNames +
               ")\n"
               "select 1000 + seq % 500,\n"
               "       date('2020-01-01') + interval (seq div 50) day,\n"
               "       sec_to_time(28800 + (seq % 600) * 7),\n"
               "       timestamp('2020-01-01 08:00:00') + interval (seq div 50) day + interval (seq % 240) minute,\n"
               "       case when seq % 97 = 0 then '0000-00-00 00:00:00'\n"
               "            else timestamp('2020-01-01 17:00:00') + interval (seq div 50) day"
               " + interval (seq % 180) minute end,\n"
               "       case when seq % 11 = 0 then null else round((seq % 13) * 0.25, 2) end,\n"
               "       round((seq % 100000) / 7, 2),\n"
               "       case seq % 4 when 0 then '' when 1 then null when 2 then '*' else 'M' end,\n"
               "       1 + seq % 3,\n"
               "       case when seq % 5 = 0 then null else " +
               (options.wide ? "rpad(" + observacao + ", 160, ' .:')" : observacao) + " end\n"
               "from " + src + ".seq_1_to_" +
               std::to_string(options.rows));
    admin.exec("analyze table " + src + ".pontos");
}

void makeDestination(Admin& admin, const Options& options, const std::string& engine) {
    const std::string dst = "`" + options.destination + "`";
    admin.exec("create database if not exists " + dst);
    admin.exec("drop table if exists " + dst + ".pontos");
    admin.exec("create table " + dst + ".pontos (\n  idponto INT AUTO_INCREMENT PRIMARY KEY,\n" + columnsFor(options) +
               ") engine=" + engine);
}

struct SourceSize {
    long rows = 0;
    long dataLength = 0;  // information_schema.TABLES data_length
    long textBytes = 0;   // the values as the client receives them, summed
};

SourceSize measureSource(Admin& admin, const Options& options) {
    SourceSize size;
    size.rows = admin.count(options.source);
    size.dataLength = std::stol(admin.scalar("select data_length from information_schema.TABLES where table_schema = '" +
                                             options.source + "' and table_name = 'pontos'"));
    std::string sum;
    for (const std::string& column : splitList(kColumnNames)) {
        const std::string name = column.substr(column.find_first_not_of(' '));
        sum += std::string(sum.empty() ? "" : " + ") + "coalesce(length(" + name + "), 0)";
    }
    size.textBytes = std::stol(admin.scalar("select sum(" + sum + ") from `" + options.source + "`.pontos"));
    return size;
}

// ---- the two sides ------------------------------------------------------------------------------

struct CopyFigures {
    double seconds = 0;      // ImportaTabelas alone
    double wallSeconds = 0;  // the whole process: start, connect, copy, exit
    long peakKb = 0;         // ru_maxrss of the process
    long rssBeforeKb = 0;    // resident before the copy started
    long statusUpdates = 0;
    long eventRounds = 0;
};

std::string selfPath() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) fail("cannot find this program's path");
    return std::string(path, static_cast<std::size_t>(length));
}

// bulkRows: run the bulk prototype with statements of that many rows instead of ImportaTabelas.
CopyFigures runCopy(const Options& options, std::optional<long> bulkRows = std::nullopt) {
    std::vector<std::string> args{selfPath(),  "--copy-once", "--host",        options.host,       "--port",
                                  std::to_string(options.port), "--source", options.source, "--destination",
                                  options.destination};
    if (bulkRows) {
        args[1] = "--bulk-once";
        args.insert(args.begin() + 2, std::to_string(*bulkRows));
        args.insert(args.end(), {"--bulk-read-rows", std::to_string(options.bulk.readRows), "--bulk-ahead",
                                 std::to_string(options.bulk.readAhead), "--bulk-sets",
                                 std::to_string(options.bulk.rowsPerSet)});
        if (!options.bulk.overlap) args.push_back("--bulk-no-overlap");
    } else if (options.multiRowBytes) {
        args.push_back("--multi-row-bytes");
        args.push_back(std::to_string(*options.multiRowBytes));
    }
    const ChildRun run = runChild(args, true, options.timeoutSeconds);
    if (run.exitStatus != 0) fail("the copy process failed (status " + std::to_string(run.exitStatus) + ")");
    CopyFigures figures;
    bool tableDone = false;
    bool sawResult = false;
    std::stringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("log\t", 0) == 0) {
            const std::string text = line.substr(4);
            if (text == std::string("Tabela: ") + kTable + " OK!") tableDone = true;
            else if (!text.empty() && text != "Iniciando importação") std::cout << "    copy log: " << text << '\n';
        } else if (line.rfind("result\t", 0) == 0) {
            std::stringstream fields(line.substr(7));
            fields >> figures.seconds >> figures.rssBeforeKb >> figures.peakKb >> figures.statusUpdates >>
                figures.eventRounds;
            sawResult = !fields.fail();
        }
    }
    if (!sawResult) fail("the copy process printed no result:\n" + run.output);
    if (!tableDone) fail("the copy's log never said \"Tabela: pontos OK!\":\n" + run.output);
    figures.wallSeconds = run.wallSeconds;
    figures.peakKb = std::max(figures.peakKb, run.maxRssKb);
    return figures;
}

double runDump(const Options& options) {
    const std::string connection =
        " --no-defaults -h" + options.host + " -P" + std::to_string(options.port) + " -uroot ";
    const std::string pipeline = "mariadb-dump" + connection + "--no-create-info --complete-insert " + options.source +
                                 " " + kTable + " | mariadb" + connection + options.destination;
    const ChildRun run = runChild({"bash", "-o", "pipefail", "-c", pipeline}, false, options.timeoutSeconds);
    if (run.exitStatus != 0) fail("the pipeline failed (status " + std::to_string(run.exitStatus) + "): " + pipeline);
    return run.wallSeconds;
}

double median(std::vector<double> values) {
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

// One way of filling the destination: ImportaTabelas, or the bulk prototype with a statement size.
struct Side {
    std::string label;
    std::optional<long> bulkRows;
    std::vector<double> rates, peaks, baselines;
    double rate() const { return median(rates); }
    double peak() const { return median(peaks); }
};

struct EngineSummary {
    std::string engine;
    double dumpRowsPerSecond = 0;
    std::vector<Side> sides;
};

EngineSummary benchEngine(Admin& admin, const Options& options, const std::string& engine, const SourceSize& source) {
    makeDestination(admin, options, engine);
    const std::string truncate = "truncate table `" + options.destination + "`.pontos";
    EngineSummary summary{engine, 0, {}};
    if (!options.skipCopy) summary.sides.push_back({"copy", std::nullopt, {}, {}, {}});
    for (long rows : options.bulkRows) summary.sides.push_back({"bulk " + std::to_string(rows), rows, {}, {}, {}});
    std::vector<double> dumpRates;
    const std::size_t turns = summary.sides.size() + 1;  // the last turn is the pipeline's
    std::cout << "\n" << engine << " destination\n"
              << "  run  side         seconds    rows/s   peak RSS (RSS before)  status/event rounds\n";
    for (int rep = 1; rep <= options.reps; ++rep) {
        // Rotate which side goes first, so that none always follows another's leftovers.
        for (std::size_t turn = 0; turn < turns; ++turn) {
            const std::size_t which = (turn + static_cast<std::size_t>(rep - 1)) % turns;
            admin.exec(truncate);
            if (which < summary.sides.size()) {
                Side& side = summary.sides[which];
                const CopyFigures copy = runCopy(options, side.bulkRows);
                const long rows = admin.count(options.destination);
                if (rows != source.rows)
                    fail("the " + side.label + " left " + std::to_string(rows) + " rows, the source has " +
                         std::to_string(source.rows));
                side.rates.push_back(rows / copy.seconds);
                side.peaks.push_back(copy.peakKb * 1024.0);
                side.baselines.push_back(copy.rssBeforeKb * 1024.0);
                std::cout << "  " << rep << "    " << side.label << std::string(side.label.size() < 10 ? 10 - side.label.size() : 0, ' ')
                          << pad(fixed(copy.seconds, 2), 8) << "  " << pad(fixed(rows / copy.seconds, 0), 8) << "  "
                          << mib(copy.peakKb * 1024.0) << " (" << mib(copy.rssBeforeKb * 1024.0) << ")  "
                          << copy.statusUpdates << "/" << copy.eventRounds << "  [process " << fixed(copy.wallSeconds, 2)
                          << " s]\n";
            } else {
                const double seconds = runDump(options);
                const long rows = admin.count(options.destination);
                if (rows != source.rows)
                    fail("the dump pipeline left " + std::to_string(rows) + " rows, the source has " +
                         std::to_string(source.rows));
                dumpRates.push_back(rows / seconds);
                std::cout << "  " << rep << "    dump      " << pad(fixed(seconds, 2), 8) << "  "
                          << pad(fixed(rows / seconds, 0), 8) << '\n';
            }
            std::cout.flush();
        }
    }
    summary.dumpRowsPerSecond = median(dumpRates);
    const double bound = 2.0 * source.dataLength + 64.0 * 1024 * 1024;
    std::cout << "  median: dump|mariadb " << fixed(summary.dumpRowsPerSecond, 0) << " rows/s\n";
    for (const Side& side : summary.sides)
        std::cout << "  median: " << side.label << " " << fixed(side.rate(), 0) << " rows/s, ratio to dump "
                  << fixed(side.rate() / summary.dumpRowsPerSecond, 3) << ", peak RSS " << mib(side.peak()) << " ("
                  << mib(median(side.baselines)) << " before) = " << fixed(side.peak() / source.dataLength, 2)
                  << " x data_length, " << fixed(side.peak() / source.textBytes, 2)
                  << " x value bytes; bound 2 x data_length + 64 MiB = " << mib(bound)
                  << (side.peak() < bound ? " (under)" : " (OVER)") << '\n';
    return summary;
}

int bench(const Options& options) {
    Admin admin(options);
    const std::string version = admin.scalar("select version()");
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::cout << "Copy benchmark: " << options.rows << " rows, " << options.reps << " repetitions, " << cores
              << " cores online, server " << version << ", copy's multi-row statement size: "
              << (options.multiRowBytes ? std::to_string(*options.multiRowBytes) + " bytes" : std::string("its default"))
              << (options.bulkRows.empty() ? std::string()
                                           : std::string(", bulk prototype: read batches of ") +
                                                 std::to_string(options.bulk.readRows) + " rows, " +
                                                 std::to_string(options.bulk.readAhead) + " ahead, " +
                                                 std::to_string(options.bulk.rowsPerSet) + " MyISAM rows per set, " +
                                                 (options.bulk.overlap ? "overlapped" : "not overlapped"))
              << (options.wide ? ", wide rows" : "") << std::endl;
    const auto seedStart = Clock::now();
    seedSource(admin, options);
    const SourceSize source = measureSource(admin, options);
    if (source.rows != options.rows) fail("seeding gave " + std::to_string(source.rows) + " rows");
    std::cout << "Source " << options.source << ".pontos (InnoDB): " << source.rows << " rows, data_length "
              << mib(source.dataLength) << ", value bytes " << mib(source.textBytes) << ", seeded in "
              << fixed(std::chrono::duration<double>(Clock::now() - seedStart).count(), 1) << " s" << std::endl;
    if (options.mode == Options::Mode::SeedOnly) {
        makeDestination(admin, options, options.engines.front());
        std::cout << "Destination " << options.destination << ".pontos (" << options.engines.front() << ") ready\n";
        return 0;
    }

    std::vector<EngineSummary> summaries;
    for (const std::string& engine : options.engines) summaries.push_back(benchEngine(admin, options, engine, source));

    if (!options.skipCopy) {
        std::cout << "\n| destination | ImportaTabelas rows/s | dump \\| mariadb rows/s | ratio | copy peak RSS | "
                     "peak / data_length |\n|---|---|---|---|---|---|\n";
        for (const EngineSummary& summary : summaries) {
            const Side& copy = summary.sides.front();
            std::cout << "| " << summary.engine << " | " << fixed(copy.rate(), 0) << " | "
                      << fixed(summary.dumpRowsPerSecond, 0) << " | " << fixed(copy.rate() / summary.dumpRowsPerSecond, 3)
                      << " | " << mib(copy.peak()) << " | " << fixed(copy.peak() / source.dataLength, 2) << " |\n";
        }
    }
    if (!options.bulkRows.empty()) {
        std::cout << "\n| destination | rows per statement | bulk rows/s | dump \\| mariadb rows/s | ratio | peak RSS |\n"
                     "|---|---|---|---|---|---|\n";
        for (const EngineSummary& summary : summaries)
            for (const Side& side : summary.sides)
                if (side.bulkRows)
                    std::cout << "| " << summary.engine << " | " << *side.bulkRows << " | " << fixed(side.rate(), 0)
                              << " | " << fixed(summary.dumpRowsPerSecond, 0) << " | "
                              << fixed(side.rate() / summary.dumpRowsPerSecond, 3) << " | " << mib(side.peak()) << " |\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    if (options.mode == Options::Mode::CopyOnce) return copyOnce(options);
    if (options.mode == Options::Mode::BulkOnce) return bulkOnce(options);
    try {
        return bench(options);
    } catch (const std::exception& error) {
        fail(error.what());
    }
}
