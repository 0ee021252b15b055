#pragma once
// How many lanes a run copies on: as many as asked (--jobs), or chosen from the machine and what
// the servers allow. Each lane past the first holds links of its own: on the source its reader
// (which counts a big table too) and its stream, on the destination one. Every server keeps one
// link free for its monitor, the source also the first lane's stream and the snapshot's gate.
// A server that still refuses a lane's login leaves the run with the lanes it has (LaneRun).

#include <optional>
#include <string>

#include "conversion/ClusterDestination.h"
#include "db/Connection.h"

namespace conversion {

// The links one server lets the run add, by its limits and the links in use now; nullopt where a
// limit is not set (or the server will not tell it).
struct LinkRoom {
    std::optional<long long> account;  // max_user_connections less the account's links now
    std::optional<long long> server;  // max_connections less the links the server has now
};

// Only reads; a lost link leaves.
LinkRoom linkRoom(db::Connection& link);

// Whether both links are on the same server with the same account: then one room serves both.
bool sameAccountOnOneServer(db::Connection& source, db::Connection& destination);

// The appliers every other node of the cluster has (wsrep_slave_threads): more lanes than these
// would only queue their write sets there. nullopt: the server will not tell.
std::optional<long long> clusterAppliers(db::Connection& destination);

struct LaneFacts {
    unsigned requested = 0;  // --jobs; 0: choose
    unsigned cores = 1;  // the machine's
    LinkRoom source;
    LinkRoom destination;
    bool oneRoom = false;  // sameAccountOnOneServer
    std::optional<long long> clusterAppliers;  // the destination is a node of a cluster
    long long tables = 0;  // the tables the run may copy
};

struct LaneChoice {
    unsigned lanes = 1;
    std::string reason;  // "padrão: metade dos 16 núcleos, no máximo 8", "--jobs 8; a conta de origem ..."
};

// The default is half the machine's cores (each lane keeps a copy and its sender busy, and a
// server thread on each side), at most 8; asked or chosen, never more than the tables or than the
// servers' room and a cluster's appliers allow, never fewer than one.
LaneChoice chooseLanes(const LaneFacts& facts);

// The facts of a run about to start: both links logged in on their databases.
LaneFacts laneFacts(db::Connection& source, db::Connection& destination, unsigned requested, long long tables,
                    const std::optional<ClusterNode>& cluster);

// "Vias de cópia: 4 (padrão: metade dos 16 núcleos, no máximo 8)", as --plan shows the choice.
std::string lanesLine(const LaneChoice& choice);

}  // namespace conversion
