#pragma once
// What a run killed in the middle of a split table leaves, made the way it leaves it: a link of its
// own starts an XA branch with the run's ids, inserts rows (the run's mark too, in the branch that
// carries it), ends and prepares the branch, and goes. Until it goes, the branch is a live run's.

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "conversion/XaBranch.h"
#include "db/Connection.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace testsupport {

struct KilledBranch {
    conversion::BranchId id;
    std::string inserts;  // one statement, sent inside the branch
    int markBranches = 0;  // > 0: the run's mark, for a run of that many branches, written in this branch
};

class PreparedBranch {
public:
    PreparedBranch(int port, const std::string& database, const KilledBranch& branch) : link_("killed run") {
        logIn(link_, port, "root", "", database);
        if (branch.markBranches > 0) conversion::ensureMarkTable(link_);
        link_.executeStatement(conversion::xaStatement("xa start", branch.id));
        if (branch.markBranches > 0)
            link_.executeStatement(conversion::markInsert(link_, branch.id.gtrid, branch.markBranches));
        if (!branch.inserts.empty()) link_.executeStatement(branch.inserts);
        link_.executeStatement(conversion::xaStatement("xa end", branch.id));
        link_.executeStatement(conversion::xaStatement("xa prepare", branch.id));
        session_ = *link_.textRows("select connection_id()").at(0).at(0);
    }

    // The link goes, as a killed run's does; back once the server has let go of the session, and so
    // of the branch, which any session may end from then on (a minute at most).
    void close(SqlClient& watcher) {
        link_.disconnect();
        for (int i = 0; i < 3000; ++i) {
            if (watcher.value("select count(*) from information_schema.processlist where id = " + session_) == "0")
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    db::Connection link_;
    std::string session_;
};

// Whether the server lists the branch as prepared.
inline bool listedPrepared(SqlClient& client, const conversion::BranchId& branch) {
    for (const Row& row : client.rows("xa recover"))
        if (row.size() == 4 && row[0] == std::to_string(branch.format) && row[3] == branch.gtrid + branch.bqual &&
            row[1] == std::to_string(branch.gtrid.size()))
            return true;
    return false;
}

}  // namespace testsupport
