#pragma once
// One pair of links and what lives on them, on which a run copies its tables one after another:
// the source link with its reader (the source query) and its stream, the destination link with the
// run's session settings, and the beat that keeps the counter, a long step's seconds and a stop
// seen. Each link joins its server's monitor as it logs in (the monitor's group rides in the
// settings the lane's links are made from). A lane is used by one thread at a time.

#include <memory>
#include <optional>

#include "conversion/DestinationSession.h"
#include "conversion/RunObserver.h"
#include "conversion/TableCopy.h"
#include "conversion/Ticker.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/RowStream.h"
#include "values/RegionalSettings.h"

namespace conversion {

class Lane {
private:
    // A lane of its own owns its links; the first lane works on the run's (the panels').
    std::unique_ptr<db::Connection> ownSource_;
    std::unique_ptr<db::Connection> ownDestination_;

public:
    // On the run's own links, both logged in on their databases and watched by their monitors. The
    // destination session is set for the run here; observer: what the lane's tables tell.
    Lane(db::Connection& source, db::Connection& destination, const values::RegionalSettings& regional,
         RunObserver& observer, const CopyOptions& options);
    // On links of its own, made like `first`'s and logged in here, on the calling thread.
    Lane(const Lane& first, int number, const values::RegionalSettings& regional, RunObserver& observer,
         const CopyOptions& options);
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    db::Connection& source;
    db::Query reader;  // the source query: a table's columns, and its rows when read whole
    db::RowStream stream;  // a big table's rows, on a link of the stream's own, logged in as the run starts
    db::Connection& destination;
    Ticker ticker;

    // What the lane's tables tell; its beat ticks it too.
    RunObserver& observer() { return *observer_; }
    // From now on the lane's tables tell `other` (a lane's channel into the lanes' log).
    void tellThrough(RunObserver& other) {
        observer_ = &other;
        ticker.tellThrough(other);
    }

    // The destination session's own settings back; a failure leaves. Before the lane goes, on
    // every path, the session gets them back as far as the link allows.
    void restoreSession() { session_->restore(); }

private:
    RunObserver* observer_;
    std::optional<DestinationSession> session_;
};

}  // namespace conversion
