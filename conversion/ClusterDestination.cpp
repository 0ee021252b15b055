/*
 * Tells whether the destination is a Galera node by reading its wsrep variables and status, then
 * reports which engines it replicates and its write-set limits. It formats the run's lines about
 * the node. It also sets a session's streaming-replication fragment unit and size from a quarter
 * of those limits, and puts the session's own settings back on restore. clusterOf fills the
 * ClusterNode that replicates, the line builders and fragmentSize then only read.
 */
#include "conversion/ClusterDestination.h"

#include <algorithm>
#include <map>
#include <vector>

#include "values/Text.h"

namespace conversion {

namespace {

// Rows with fewer than two columns or a NULL name or value are skipped. Names are lowercased, so
// lookups must use lowercase keys; a repeated name keeps its last value.
std::map<std::string, std::string> namedValues(db::Connection& connection, const std::string& sql) {
    std::map<std::string, std::string> values;
    for (const auto& row : connection.textRows(sql))
        if (row.size() >= 2 && row[0] && row[1]) values[values::lowercase(*row[0])] = *row[1];
    return values;
}

// A missing or unparsable value reads as 0, which ClusterNode's limits take as no limit.
long long number(const std::map<std::string, std::string>& values, const std::string& name) {
    const auto found = values.find(name);
    if (found == values.end()) return 0;
    try {
        return std::stoll(found->second);
    } catch (...) {
        return 0;
    }
}

std::string valueOf(const std::map<std::string, std::string>& values, const std::string& name) {
    const auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
}

// Items are compared lowercased and untrimmed: "STRICT_REPLICATION,REPLICATE_MYISAM" holds
// "replicate_myisam", but "a, replicate_myisam" does not. The loop runs while start <= size so the
// last item, after the final comma, is still compared.
bool listed(const std::string& list, const std::string& word) {
    const std::string items = values::lowercase(list);
    std::size_t start = 0;
    while (start <= items.size()) {
        const std::size_t end = std::min(items.find(',', start), items.size());
        if (items.substr(start, end - start) == word) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::optional<ClusterNode> clusterOf(db::Connection& destination) {
    // SHOW never fails for a variable the server lacks (MySQL, a build without wsrep): no rows.
    const auto variables = namedValues(destination, "show variables like 'wsrep\\_%'");
    // wsrep_on absent (no rows) or off means a server on its own.
    if (values::lowercase(valueOf(variables, "wsrep_on")) != "on") return std::nullopt;
    const std::string provider = valueOf(variables, "wsrep_provider");
    if (provider.empty() || values::lowercase(provider) == "none") return std::nullopt;
    const auto status = namedValues(destination, "show status like 'wsrep\\_%'");
    ClusterNode cluster;
    cluster.size = number(status, "wsrep_cluster_size");
    cluster.status = valueOf(status, "wsrep_cluster_status");
    cluster.state = valueOf(status, "wsrep_local_state_comment");
    cluster.node = valueOf(variables, "wsrep_node_name");
    // Without a node name, host:port of the link names the node in the run's lines.
    if (cluster.node.empty())
        cluster.node = destination.hostName() + ":" + std::to_string(destination.port());
    const std::string mode = valueOf(variables, "wsrep_mode");
    cluster.replicatesMyisam = listed(mode, "replicate_myisam");
    cluster.replicatesAria = listed(mode, "replicate_aria");
    cluster.maxWriteSetBytes = number(variables, "wsrep_max_ws_size");
    cluster.maxWriteSetRows = number(variables, "wsrep_max_ws_rows");
    return cluster;
}

bool replicates(const ClusterNode& cluster, const std::string& engine) {
    const std::string name = values::lowercase(engine);
    // MRG_MyISAM tables count as MyISAM; every other engine is taken as replicated.
    if (name == "myisam" || name == "mrg_myisam") return cluster.replicatesMyisam;
    if (name == "aria") return cluster.replicatesAria;
    return true;
}

std::string clusterLine(const ClusterNode& cluster) {
    return "Destino: nó " + cluster.node + " de um cluster Galera de " + std::to_string(cluster.size) + " nós (" +
           cluster.status + ", " + cluster.state + ")";
}

std::string notReplicatedLine(const ClusterNode& cluster, const std::string& table, const std::string& engine) {
    return "Tabela " + table + " (" + engine + ") não é replicada pelo cluster: os registros ficam só em " +
           cluster.node;
}

FragmentSize fragmentSize(const ClusterNode& cluster) {
    // A quarter: a fragment is sent once it has grown past its size, by up to one statement more
    // (a few MB at most), and the streaming bookkeeping adds to it.
    if (cluster.maxWriteSetRows > 0) return {"rows", std::max(1LL, cluster.maxWriteSetRows / 4)};
    if (cluster.maxWriteSetBytes > 0) return {"bytes", std::max(1LL, cluster.maxWriteSetBytes / 4)};
    // No limit gives size 0, which FragmentedReplication takes as nothing to ask or change.
    return {"bytes", 0};
}

FragmentedReplication::FragmentedReplication(db::Connection& connection, const FragmentSize& fragments) {
    // settings_ stays empty here, so active() is false and restore() does nothing.
    if (fragments.size <= 0) return;
    // Put back from the last set: the size first, as a session back to fragments of 0 streams
    // nothing, whatever the unit.
    settings_.emplace(connection, std::vector<SessionVariable>{{"wsrep_trx_fragment_unit", false},
                                                               {"wsrep_trx_fragment_size", true}});
    settings_->set("wsrep_trx_fragment_unit", fragments.unit);
    settings_->set("wsrep_trx_fragment_size", std::to_string(fragments.size));
}

void FragmentedReplication::restore() {
    // Only the two fragment variables the constructor registered are put back.
    if (settings_) settings_->restore();
}

}  // namespace conversion
