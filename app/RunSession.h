#pragma once
// One run as both faces frame it, from its start to its outcome: the request that stops it, its
// record, and the copy on a worker thread that borrows both links until it is over. What the copy
// says waits in one relay that the face drains on its own thread, the window from its timer and the
// console from its loop, so only that thread ever touches the face. The delete option is the one
// the run started with, for all its tables.

#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "app/DatabaseObjects.h"
#include "app/RunRecord.h"
#include "conversion/RunObserver.h"
#include "conversion/StopRequest.h"
#include "conversion/TableCopy.h"
#include "conversion/WorkerRun.h"

namespace app {

class RunSession {
public:
    // source, destination: "user@host:port/database" (addressText). stop: the request the run
    // looks at (the console's, which its signals set); null: the session's own.
    RunSession(std::string source, std::string destination, bool deleteFirst,
               conversion::StopRequest* stop = nullptr);
    // A copy still going is asked to stop and waited for: the objects it uses must outlive this.
    ~RunSession();
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    RunRecord& record() { return record_; }
    const RunRecord& record() const { return record_; }
    conversion::StopRequest& stop() { return *stop_; }

    // The record says the run starts now.
    void begin();
    // Starts the copy on its worker; the objects' two links are the worker's until it is over.
    void startCopy(DatabaseObjects& objects, const std::string& destinationDatabase,
                   const std::string& sourceDatabase, conversion::CopyOptions options = {});
    // A verify on the same worker, the links lent the same way: afterCopy, a copy first and then a
    // verify of the tables it copied; else the verify alone. record().verify gets what it found.
    void startVerify(DatabaseObjects& objects, const std::string& destinationDatabase,
                     const std::string& sourceDatabase, bool afterCopy, conversion::CopyOptions options = {});
    // A verify was started (startVerify): the record gets its verdicts once it is done.
    bool verifies() const { return verifies_; }
    // On the face's thread: hands `observer` what the copy said so far, after waiting at most
    // `wait` for news; true once the copy is over (or none was started).
    bool deliver(conversion::RunObserver& observer, std::chrono::milliseconds wait = {});
    // Delivers until the copy is over, letting `observer` tick meanwhile, and throws the copy's
    // failure. A failure of `observer` stops the copy, waits for it and goes on.
    void watch(conversion::RunObserver& observer);

    // The run is over: the record takes its end and its outcome. failure: how the run failed (null:
    // as the copy ended, or a success without one). The servers name the side a server's failure
    // came from. Returns the failure's message for the general error report, empty after a success
    // or a stop.
    std::string end(std::exception_ptr failure, const std::string& sourceServer,
                    const std::string& destinationServer);

private:
    std::unique_ptr<conversion::StopRequest> ownStop_;
    conversion::StopRequest* stop_;
    RunRecord record_;
    std::unique_ptr<conversion::WorkerRun> copy_;
    bool verifies_ = false;
};

}  // namespace app
