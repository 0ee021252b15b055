#pragma once
// One copy in a process of its own (conversor_bench --copy-once): ImportaTabelas as the window runs
// it, on a worker thread through conversion::runOnWorker, with a window that does nothing but count.

#include "bench/BenchOptions.h"

namespace bench {

// Prints "log\t<line>" per log line, "table\t<name>\t<outcome>\t<read>\t<inserted>\t<refused>\t<adjusted>"
// per table, then "result\t<seconds>\t<RSS before kB>\t<VmHWM kB>\t<status updates>\t<event rounds>
// \t<longest gap between event rounds, ms>\t<longest time without news, ms>". Returns the exit
// status: 0 when the copy ran to its end, 2 when it failed.
int copyOnce(const Options& options);

}  // namespace bench
