#pragma once
// A destination that is a node of a Galera cluster: what the run must know of it. The cluster
// replicates InnoDB writes to every node, but the writes of a MyISAM or Aria table stay on the node
// written to unless wsrep_mode says otherwise, and one transaction's write set has limits
// (wsrep_max_ws_size, wsrep_max_ws_rows) past which the commit is refused; streaming replication
// sends such a transaction in fragments instead, still committed or rolled back whole.

#include <optional>
#include <string>

#include "conversion/SessionSettings.h"
#include "db/Connection.h"

namespace conversion {

struct ClusterNode {
    long long size = 0;          // wsrep_cluster_size
    std::string status;          // wsrep_cluster_status: "Primary" where writes are taken
    std::string state;           // wsrep_local_state_comment: "Synced" ...
    std::string node;            // wsrep_node_name, else host:port of the link
    bool replicatesMyisam = false;  // wsrep_mode REPLICATE_MYISAM
    bool replicatesAria = false;    // wsrep_mode REPLICATE_ARIA
    long long maxWriteSetBytes = 0;  // wsrep_max_ws_size; 0: no limit
    long long maxWriteSetRows = 0;   // wsrep_max_ws_rows; 0: no limit
};

// The cluster the destination's link is a node of; nullopt for a server on its own (one without
// wsrep, or with it off for this session). Only reads.
std::optional<ClusterNode> clusterOf(db::Connection& destination);

// Whether the cluster spreads writes to a table of this engine ("MyISAM", "Aria", "InnoDB"...).
bool replicates(const ClusterNode& cluster, const std::string& engine);

// "Destino: nó node1 de um cluster Galera de 3 nós (Primary, Synced)"
std::string clusterLine(const ClusterNode& cluster);

// "Tabela T (MyISAM) não é replicada pelo cluster: os registros ficam só em node1"
std::string notReplicatedLine(const ClusterNode& cluster, const std::string& table, const std::string& engine);

// The fragments a table's transaction replicates in, so that none passes the cluster's write-set
// limits: a quarter of the row limit when there is one, else a quarter of the byte limit. A
// transaction smaller than one fragment replicates at its commit as any other, so only those that
// could pass a limit are fragmented. No limit at all: none needed (size 0).
struct FragmentSize {
    std::string unit;  // "rows" or "bytes"
    long long size = 0;
};
FragmentSize fragmentSize(const ClusterNode& cluster);

// The session's transactions replicated in fragments of `fragments` while this lives (streaming
// replication); the session's own fragment settings back afterwards, on every path. A size of 0:
// nothing is asked or changed.
class FragmentedReplication {
public:
    FragmentedReplication(db::Connection& connection, const FragmentSize& fragments);

    void restore();  // a failure leaves
    bool active() const { return settings_.has_value(); }

private:
    std::optional<SessionSettings> settings_;
};

}  // namespace conversion
