#pragma once
// The company benchmark's command line (see the head of bench/company_bench.cpp).

#include <string>
#include <vector>

#include "bench/CompanyShape.h"

namespace bench {

struct Server {
    std::string host = "127.0.0.1";
    int port = 0;
    int pid = 0;  // its process, for its CPU time
};

struct CompanyOptions {
    Server source, destination;
    ShapeSize size;
    int reps = 3;
    int timeoutSeconds = 3600;  // per run of any side
    std::string conversor;  // the program's binary
    std::vector<long> jobs;  // one program side per value (0: no --jobs); empty: one side, no --jobs
    std::vector<long> loaderThreads{1, 8};
    long chunkRows = 200000;  // mydumper's --rows
    std::vector<std::string> sides{"conversor", "dump", "mydumper", "insert-select"};
    bool checksums = true;
    bool seedOnly = false;
    std::string sourceDatabase = "emp001";
    std::string destinationDatabase = "emp000_portaria";
    std::string workFolder = "/tmp";  // where mydumper's files go for a run
};

CompanyOptions parseCompanyOptions(int argc, char** argv);

bool hasSide(const CompanyOptions& options, const std::string& side);

}  // namespace bench
