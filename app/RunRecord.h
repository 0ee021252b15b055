#pragma once
// What a run from either face is recorded as: where from and where to, the delete option, when,
// how it ended and what each table came to. The report (JsonReport.h) and the window's archive
// (RunArchive.h) write it.

#include <QDateTime>
#include <optional>
#include <string>

#include "conversion/RunResult.h"
#include "conversion/VerifyResult.h"
#include "db/LinkSecurity.h"

namespace app {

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
};

}  // namespace app
