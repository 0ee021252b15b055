#include "conversion/SourceSnapshot.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "db/Error.h"
#include "db/Identifier.h"
#include "values/Text.h"

namespace conversion {

namespace {

constexpr const char* kSavepoint = "savepoint conversor_instante";
constexpr const char* kBackToSavepoint = "rollback to savepoint conversor_instante";

using Send = std::function<void(const std::string&)>;

// A statement of the session, sent on every link of the snapshot in turn.
std::vector<Send> sendersOf(const SnapshotLinks& links) {
    std::vector<Send> senders;
    for (db::Connection* link : links.connections)
        senders.push_back([link](const std::string& sql) { link->executeStatement(sql); });
    for (db::RowStream* stream : links.streams)
        senders.push_back([stream](const std::string& sql) { stream->execute(sql); });
    return senders;
}

void sendEach(const std::vector<Send>& senders, const std::string& sql) {
    for (const Send& send : senders) send(sql);
}

// What the source's catalog says of the run's tables, in the run's order, named as the source
// names them: those it has (tables and views), and of them those without transactions.
struct SourceTables {
    std::vector<std::string> present;
    std::vector<SnapshotTable> withoutTransactions;
};

SourceTables sourceTables(db::Connection& source, const std::vector<std::string>& tables) {
    struct Found {
        std::string name;
        std::string engine;
        bool transactional = false;
        bool view = false;
    };
    std::map<std::string, Found> found;  // by lowercased name
    for (const auto& row :
         source.textRows("select t.table_name, t.engine, e.transactions, t.table_type from information_schema.tables t "
                         "left join information_schema.engines e on e.engine = t.engine "
                         "where t.table_schema = database() and t.table_type <> 'SEQUENCE'"))
        if (row.size() == 4 && row[0])
            found[values::lowercase(*row[0])] =
                Found{*row[0], row[1].value_or(""), row[2].value_or("") == "YES", row[3].value_or("") == "VIEW"};
    SourceTables source_;
    for (const std::string& table : tables) {
        const auto it = found.find(values::lowercase(table));
        if (it == found.end()) continue;
        source_.present.push_back(it->second.name);
        if (!it->second.view && !it->second.transactional && !it->second.engine.empty())
            source_.withoutTransactions.push_back(SnapshotTable{it->second.name, it->second.engine});
    }
    return source_;
}

std::string readLocks(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + db::quoteIdentifier(name) + " read";
    return list;
}

// Whether the source's sessions write the binary log, which keeps a table's metadata lock to the
// transaction's end even past a ROLLBACK TO SAVEPOINT.
bool writesBinaryLog(db::Connection& source) {
    const auto rows = source.textRows("select @@log_bin, @@sql_log_bin");
    return !rows.empty() && rows[0].size() == 2 && rows[0][0] == "1" && rows[0][1] == "1";
}

// Holds back, for as long as it lives, every commit that could change what the snapshot's links
// will read, on a link of its own; `refusal` says why it could not. First the run's own tables for
// reading (LOCK TABLES ... READ: the LOCK TABLES privilege on the database), which holds nothing
// else of the server; else every commit of the server (BACKUP STAGE BLOCK_COMMIT, or FLUSH TABLES
// WITH READ LOCK: the RELOAD privilege). It never waits: a request that would (another client's
// lock or open transaction on a table, a commit on its way) is given up at once and tried again a
// few times, so that nobody's statement queues behind it. Nobody watches its link: it cannot wait.
class Gate {
public:
    Gate(db::LinkSettings settings, const std::vector<std::string>& tables) {
        settings.group.reset();
        link_.setLinkSettings(std::move(settings));
        try {
            link_.connect();
            // A server that cannot go below a second (MySQL) takes 0 as 1.
            link_.executeStatement("set session lock_wait_timeout = 0");
        } catch (const db::SqlError& failure) {
            refusal = failure.serverText();
            return;
        }
        if (!tables.empty() &&
            close([&] { hold("lock tables " + readLocks(tables), "unlock tables", "LOCK TABLES ... READ"); }))
            return;
        close([&] { holdServer(); });
    }
    ~Gate() {
        open();
        try {
            link_.disconnect();
        } catch (...) {}
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    std::string by;  // how the commits are held back; empty: they are not
    std::string refusal;  // why not: the first refusal the server gave

private:
    static constexpr int kAttempts = 5;
    static constexpr std::chrono::milliseconds kAgainAfter{100};

    // Tries `take` a few times while the server says it would have to wait; false: refused.
    template <typename Take>
    bool close(Take take) {
        for (int attempt = 1;; ++attempt) {
            try {
                take();
                return true;
            } catch (const db::BrokenConnection& failure) {
                if (refusal.empty()) refusal = failure.serverText();
                return false;
            } catch (const db::SqlError& failure) {
                open();
                if (failure.number() != db::kLockWaitTimeout || attempt == kAttempts) {
                    if (refusal.empty()) refusal = failure.serverText();
                    return false;
                }
            }
            std::this_thread::sleep_for(kAgainAfter);
        }
    }

    void hold(const std::string& sql, const std::string& release, const char* name) {
        link_.executeStatement(sql);
        release_ = release;
        by = name;
    }

    void holdServer() {
        try {
            link_.executeStatement("backup stage start");
        } catch (const db::SqlError& failure) {
            if (failure.number() != db::kParseError) throw;
            hold("flush tables with read lock", "unlock tables", "FLUSH TABLES WITH READ LOCK");
            return;
        }
        release_ = "backup stage end";
        hold("backup stage block_commit", release_, "BACKUP STAGE");
    }

    // Lets the commits go on; the link's end would, too.
    void open() noexcept {
        try {
            if (!release_.empty()) link_.executeStatement(release_);
        } catch (...) {}
        release_.clear();
        by.clear();
    }

    db::Connection link_{"SourceSnapshot"};
    std::string release_;
};

const char* kSameDatabase =
    "origem e destino são o mesmo banco, com tabelas sem transações, e as sessões da origem gravam o log binário";

// The account's `privilege` on the current database (or on every one), as the catalog shows it.
bool mayOnDatabase(db::Connection& source, const std::string& privilege) {
    const std::string grantee =
        "concat('''', substring(current_user(), 1, length(current_user()) - "
        "length(substring_index(current_user(), '@', -1)) - 1), '''@''', substring_index(current_user(), '@', -1), "
        "'''')";
    const auto rows =
        source.textRows("select (select count(*) from information_schema.user_privileges where privilege_type = '" +
                        privilege + "' and grantee = " + grantee +
                        ") + (select count(*) from information_schema.schema_privileges where "
                        "privilege_type = '" +
                        privilege + "' and grantee = " + grantee + " and database() like table_schema)");
    return !rows.empty() && !rows[0].empty() && rows[0][0] && *rows[0][0] != "0";
}

}  // namespace

SourceSnapshot::SourceSnapshot(SnapshotLinks links, const std::vector<std::string>& tables,
                               const SnapshotOptions& options)
    : links_(std::move(links)) {
    using Start = SnapshotDescription::Start;
    const std::vector<Send> senders = sendersOf(links_);
    db::Connection& first = *links_.connections.front();
    description_.links = static_cast<int>(senders.size());
    const SourceTables source = sourceTables(first, tables);
    const std::vector<SnapshotTable>& without = source.withoutTransactions;

    lettingGo_ = !writesBinaryLog(first);
    if (!lettingGo_) {
        // A read-only session writes nothing to the log: where the account may, it stops logging.
        try {
            sendEach(senders, "set session sql_log_bin = 0");
            lettingGo_ = true;
        } catch (const db::BrokenConnection&) {
            throw;
        } catch (const db::SqlError&) {}
    }
    // A copy into itself holds a table without transactions under the destination's write lock
    // right after reading it: a read lock kept to the run's end would wait for itself.
    if (options.intoItself && !lettingGo_ && !without.empty()) {
        description_.start = Start::None;
        description_.refusal = kSameDatabase;
        description_.outside = without;
        return;
    }

    if (options.lockTables && !without.empty()) {
        if (options.intoItself) {
            description_.lockRefusal = "origem e destino são o mesmo banco";
        } else {
            // Taken before the moment and kept: no write reaches these tables between it and their reads.
            std::vector<std::string> names;
            for (const SnapshotTable& table : without) names.push_back(table.name);
            try {
                locks_ = std::make_unique<db::Connection>("SourceLocks");
                locks_->setLinkSettings(first.linkSettings());
                locks_->connect();
                locks_->executeStatement("lock tables " + readLocks(names));
                description_.locked = without;
            } catch (const db::SqlError& failure) {
                locks_.reset();
                description_.lockRefusal = failure.serverText();
            }
        }
    }
    if (description_.locked.empty()) description_.outside = without;

    sendEach(senders, "set transaction isolation level repeatable read");
    {
        std::optional<Gate> gate;
        // Links that read no table need no common moment.
        if (senders.size() > 1 && !source.present.empty()) gate.emplace(first.linkSettings(), source.present);
        open_ = true;
        try {
            sendEach(senders, "start transaction with consistent snapshot, read only");
        } catch (...) {
            gate.reset();
            for (const Send& send : senders) {
                try {
                    send("rollback");
                } catch (...) {}
            }
            open_ = false;
            throw;
        }
        if (senders.size() == 1) {
            description_.start = Start::OneLink;
        } else if (!gate) {
            description_.start = Start::Together;
        } else if (!gate->by.empty()) {
            description_.start = Start::Together;
            description_.gate = gate->by;
        } else {
            description_.start = Start::OneAfterAnother;
            description_.refusal = gate->refusal;
        }
    }
    // A link made again would read outside the snapshot: the stream must fail instead.
    for (db::RowStream* stream : links_.streams) stream->keepSession();
    if (lettingGo_) sendEach(senders, kSavepoint);
}

SourceSnapshot::~SourceSnapshot() {
    if (open_) {
        for (const Send& send : sendersOf(links_)) {
            try {
                send("commit");
            } catch (...) {
                // a lost link ends its transaction on the server by itself
            }
        }
    }
    locks_.reset();  // its session's end lets go of the tables
}

void SourceSnapshot::tableRead(db::Connection& link) const {
    if (open_ && lettingGo_) link.executeStatement(kBackToSavepoint);
}

void SourceSnapshot::tableRead(db::RowStream& stream) const {
    if (open_ && lettingGo_) stream.execute(kBackToSavepoint);
}

void SourceSnapshot::end() {
    std::exception_ptr failure;
    if (open_) {
        open_ = false;
        for (const Send& send : sendersOf(links_)) {
            try {
                send("commit");
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
    }
    if (locks_) {
        try {
            locks_->executeStatement("unlock tables");
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        locks_.reset();
    }
    if (failure) std::rethrow_exception(failure);
}

SnapshotDescription plannedSnapshot(db::Connection& source, const std::vector<std::string>& tables,
                                    const SnapshotOptions& options, int links) {
    using Start = SnapshotDescription::Start;
    SnapshotDescription planned;
    planned.links = links;
    const SourceTables found = sourceTables(source, tables);
    const std::vector<SnapshotTable>& without = found.withoutTransactions;
    if (options.intoItself && !without.empty() && writesBinaryLog(source)) {
        planned.start = Start::None;
        planned.refusal = kSameDatabase;
        planned.outside = without;
        return planned;
    }
    if (options.lockTables && !options.intoItself)
        planned.locked = without;
    else
        planned.outside = without;
    if (links <= 1) {
        planned.start = Start::OneLink;
    } else if (found.present.empty()) {
        planned.start = Start::Together;
    } else if (mayOnDatabase(source, "LOCK TABLES")) {
        planned.start = Start::Together;
        planned.gate = "LOCK TABLES ... READ";
    } else if (mayOnDatabase(source, "RELOAD")) {
        planned.start = Start::Together;
        planned.gate = "BACKUP STAGE ou FLUSH TABLES WITH READ LOCK";
    } else {
        planned.start = Start::OneAfterAnother;
        planned.refusal = "faltam os privilégios LOCK TABLES e RELOAD";
    }
    return planned;
}

}  // namespace conversion
