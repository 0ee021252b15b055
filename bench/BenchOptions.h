#pragma once
// The copy benchmark's command line (see the head of bench/copy_bench.cpp).

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    int serverPid = 0;   // the server's process, to tell its CPU time from other work's
    long rows = 200000;  // per table
    long tables = 0;     // 0: the one "pontos" table; N: N small tables "tabela_0001" ...
    int reps = 3;
    int timeoutSeconds = 1800;  // per run of either side
    std::vector<std::string> engines{"InnoDB", "MyISAM"};
    std::string source = "conversor_bench_src";
    std::string destination = "conversor_bench_dst";

    // How the copy runs; unset, its own defaults.
    bool onePerRow = false;               // the reference: one text insert per row
    bool multiRow = false;                // multi-row statements, as into a server without array binding
    // Lists: one copy side per combination of their values (a copy process takes the first of each).
    std::vector<long> statementRows;      // rows per array-bound insert
    std::vector<long> rowsPerSet;         // MyISAM rows per array element
    std::vector<long> readRows;           // rows per streamed read batch
    std::vector<long> jobs;  // tables copied at once (lanes)
    std::optional<long> readAhead;        // read batches waiting at most
    std::optional<long> streamAbove;      // tables of more rows are streamed

    bool deleteFirst = false;  // the copy deletes the destination's rows itself (the delete option)
    bool skipDump = false;     // leave the pipeline out
    bool wide = false;         // rows of about 200 bytes
    long valueBytes = 0;       // > 0: a LONGBLOB "foto" of this many bytes to a fifth more per row
    enum class Mode { Bench, SeedOnly, CopyOnce } mode = Mode::Bench;
};

Options parseOptions(int argc, char** argv);

[[noreturn]] void fail(const std::string& message);
std::vector<std::string> splitList(const std::string& text);

// The bench's tables: "pontos", or tabela_0001 ... tabela_N.
std::vector<std::string> tableNames(const Options& options);

}  // namespace bench
