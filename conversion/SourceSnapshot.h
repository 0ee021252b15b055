#pragma once
// One moment of the source for a whole run. Every link that reads the source's rows (each lane's
// query link, whose counts go on it too, and its stream's) reads inside a transaction of its own,
// REPEATABLE READ and READ ONLY, begun WITH CONSISTENT SNAPSHOT as the run starts: each table's
// count and rows, on every link, show the source as it was then, whatever other clients commit.
//
// Lining several links up on one moment: while they begin, a short link of the snapshot's own (the
// gate) holds back every commit that could change what they will read. First it takes the run's
// own source tables for reading (LOCK TABLES ... READ, the LOCK TABLES privilege on the database),
// which waits for no one else on the server and holds nothing else; an account without that right
// takes the whole server instead (MariaDB's BACKUP STAGE START and BLOCK_COMMIT, else MySQL's FLUSH
// TABLES WITH READ LOCK; the RELOAD privilege). The block lasts only while the links send their
// START TRANSACTION, and the gate never waits for it (lock_wait_timeout 0, tried again a few times
// within half a second): another client's open transaction or lock makes the links begin unaligned
// rather than queue anyone's statement behind the gate. Without either right the links begin one
// after another, which is said: a commit between two starts shows on one link only. One link alone
// needs no gate.
//
// What it cannot hold: a table without transactions (MyISAM, Aria, MEMORY) has no snapshot; it is
// read as it is when the copy reaches it, which is said. With SnapshotOptions::lockTables those
// tables are held for reading (LOCK TABLES ... READ) on a link of the snapshot's own, taken before
// the moment, so they too show it; other clients' writes to them wait until the run ends.
//
// What it holds meanwhile: each link's read view, for which InnoDB keeps the old versions of every
// row changed since (its undo grows until the run ends), and the metadata lock of each table a link
// has read (ALTER TABLE and its kin wait for it). The locks are let go table by table
// (ROLLBACK TO SAVEPOINT, the snapshot kept) where the server allows it: not while the source's
// session writes the binary log, unless the account may switch that off for its own session.

#include <memory>
#include <string>
#include <vector>

#include "conversion/SnapshotDescription.h"
#include "db/Connection.h"
#include "db/RowStream.h"

namespace conversion {

struct SnapshotOptions {
    // Hold the tables without transactions for reading for the run (off: a live system is not held).
    bool lockTables = false;
    // The source is the destination's own database: a table the run has read must not be held
    // against the destination's write lock of the same table.
    bool intoItself = false;
};

// The links of a run's snapshot, every one logged in and owned by the calling thread.
struct SnapshotLinks {
    std::vector<db::Connection*> connections;
    std::vector<db::RowStream*> streams;
};

class SourceSnapshot {
public:
    // Begins every link's transaction at one moment, as far as the account allows (see above), on
    // the calling thread, before any of the links is lent. tables: the source tables the run will
    // read (the destination's names). A link that fails leaves, every transaction begun ended.
    SourceSnapshot(SnapshotLinks links, const std::vector<std::string>& tables, const SnapshotOptions& options);
    // Ends what end() did not, as far as the links allow.
    ~SourceSnapshot();
    SourceSnapshot(const SourceSnapshot&) = delete;
    SourceSnapshot& operator=(const SourceSnapshot&) = delete;

    const SnapshotDescription& description() const { return description_; }

    // A table's reads on the link are over (the stream's read ended, the count in): what the link
    // holds on the tables it read is let go, the snapshot kept. On the thread that owns the link.
    void tableRead(db::Connection& link) const;
    void tableRead(db::RowStream& stream) const;

    // Ends every link's transaction and lets the held tables go; a failure leaves.
    void end();

private:
    SnapshotLinks links_;
    SnapshotDescription description_;
    bool open_ = false;
    bool lettingGo_ = false;  // ROLLBACK TO SAVEPOINT lets a table's metadata lock go
    std::unique_ptr<db::Connection> locks_;  // holds the tables without transactions (lockTables)
};

// What a run would take, worked out by reading only (--plan): the account's RELOAD privilege and
// the server's kind for the gate, the source's catalog for the tables; `links` as a run has them.
SnapshotDescription plannedSnapshot(db::Connection& source, const std::vector<std::string>& tables,
                                    const SnapshotOptions& options, int links = 2);

}  // namespace conversion
