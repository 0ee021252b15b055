#pragma once
// The destination session as a run needs it: foreign-key checks off, and the strict and zero-date
// modes dropped so that the fallback values are stored instead of refused, and every warning of a
// statement kept readable (a refused MyISAM statement's warnings tell the rows it kept). Whatever
// way the run ends, the session gets its own settings back.

#include <string>

#include "db/Connection.h"

namespace conversion {

class DestinationSession {
public:
    // Switches the checks off and relaxes the modes, on `connection`.
    explicit DestinationSession(db::Connection& connection);
    // A run that failed before restore() still gets the session back, as far as the link allows.
    ~DestinationSession();
    DestinationSession(const DestinationSession&) = delete;
    DestinationSession& operator=(const DestinationSession&) = delete;

    // The session's own modes back, then its own foreign-key checks; failures leave.
    void restore();

private:
    db::Connection& connection_;
    std::string savedModes_;
    std::string savedKeyChecks_;
    std::string savedMaxErrors_;
    bool restored_ = false;
};

// The destination session on '+00:00' while a table's TIMESTAMP instants travel as UTC text (see
// TimestampInstants.h), its own zone back afterwards; not needed: nothing is asked or changed.
class UtcSession {
public:
    UtcSession(db::Connection& connection, bool needed);
    // A copy that failed before restore() still gets the zone back, as far as the link allows.
    ~UtcSession();
    UtcSession(const UtcSession&) = delete;
    UtcSession& operator=(const UtcSession&) = delete;

    // The session's own zone back; failures leave.
    void restore();
    // The session's own zone, as it was before ("SYSTEM", "-03:00", "America/Sao_Paulo"); empty when
    // not needed.
    const std::string& ownZone() const { return savedZone_; }

private:
    db::Connection& connection_;
    std::string savedZone_;
    bool active_;
};

// One table's delete and inserts as one transaction, on engines that have them: a run that fails,
// is killed or loses its link leaves the table as it was. Not committed means rolled back.
class TableTransaction {
public:
    TableTransaction(db::Connection& connection, bool transactional);
    ~TableTransaction();
    TableTransaction(const TableTransaction&) = delete;
    TableTransaction& operator=(const TableTransaction&) = delete;

    void commit();

private:
    db::Connection& connection_;
    bool open_;
};

}  // namespace conversion
