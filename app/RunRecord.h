#pragma once
// What a run from either face is recorded as: where from and where to, the delete option, when,
// how it ended and what each table came to. The report (JsonReport.h) and the window's archive
// (RunArchive.h) write it.

#include <QDateTime>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "conversion/RunResult.h"
#include "conversion/VerifyResult.h"
#include "db/LinkSecurity.h"

namespace app {

// The waits the servers told during a run, in their own words (the faces show them in Portuguese),
// for the record: one entry per state a wait went through, with the longest seconds told.
struct ServerWaits {
    struct Wait {
        std::string place;  // where the run was: "Tabela 3 de 9"
        std::string state;  // "Destino: Waiting for table metadata lock"
        long long seconds = 0;
    };
    std::vector<Wait> told;
    bool open = false;  // the last one still goes on

    // state: as the run tells it; empty: the wait is over.
    void note(const std::string& place, const std::string& state, long long seconds) {
        if (state.empty()) {
            open = false;
            return;
        }
        if (open && !told.empty() && told.back().state == state && told.back().place == place) {
            told.back().seconds = std::max(told.back().seconds, seconds);
            return;
        }
        told.push_back({place, state, seconds});
        open = true;
    }
};

struct RunRecord {
    std::string source;
    std::string destination;
    bool deleteFirst = false;
    QDateTime started;
    QDateTime finished;
    bool succeeded = false;
    bool interrupted = false;  // stopped on request; failure then says so
    bool running = false;  // not over yet: the report written as the run starts
    std::string failure;
    conversion::RunResult result;
    // What a verify found (--verify, or --verify-after once the copy succeeded); nullopt: none asked.
    std::optional<conversion::VerifyResult> verify;
    // What protected each side's link; nullopt: in the clear, or never logged in.
    std::optional<db::LinkEncryption> sourceTls;
    std::optional<db::LinkEncryption> destinationTls;
    ServerWaits waits;
};

}  // namespace app
