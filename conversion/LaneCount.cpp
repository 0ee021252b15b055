#include "conversion/LaneCount.h"

#include <algorithm>
#include <thread>

#include "db/Error.h"

namespace conversion {

namespace {

constexpr unsigned kMostByDefault = 8;
// What a lane past the first adds on each server (on the source its reader, which counts too, and
// its stream), and what a server keeps for the run beside the lanes: its monitor's link, and on the
// source the first lane's stream and the snapshot's gate while the lanes begin.
constexpr long long kSourceLinksPerLane = 2;
constexpr long long kDestinationLinksPerLane = 1;
constexpr long long kSourceReserve = 3;
constexpr long long kDestinationReserve = 1;

std::optional<long long> number(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    try {
        return std::stoll(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<long long> firstNumber(db::Connection& link, const std::string& sql, std::size_t field = 0) {
    const auto rows = link.textRows(sql);
    if (rows.empty() || rows.front().size() <= field) return std::nullopt;
    return number(rows.front()[field]);
}

// A question the server may refuse (no right, no such variable): nothing then; a lost link leaves.
template <typename Ask>
auto unlessRefused(Ask ask) -> decltype(ask()) {
    try {
        return ask();
    } catch (const db::BrokenConnection&) {
        throw;
    } catch (const db::SqlError&) {
        return std::nullopt;
    }
}

// The lanes that `room` links leave: the first, which has its links, and one more for every
// `perLane` after `reserve`.
std::optional<long long> lanesIn(std::optional<long long> room, long long reserve, long long perLane) {
    if (!room) return std::nullopt;
    return 1 + std::max(0LL, (*room - reserve) / perLane);
}

std::optional<long long> smaller(std::optional<long long> a, std::optional<long long> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

std::optional<long long> roomOf(const LinkRoom& room) { return smaller(room.account, room.server); }

}  // namespace

LinkRoom linkRoom(db::Connection& link) {
    LinkRoom room;
    // The session's value is the account's own limit when it has one, else the server's.
    const auto perAccount = unlessRefused([&] { return firstNumber(link, "select @@session.max_user_connections"); });
    if (perAccount && *perAccount > 0) {
        const auto inUse = unlessRefused([&] {
            return firstNumber(link,
                               "select count(*) from information_schema.processlist "
                               "where user = substring_index(current_user(), '@', 1)");
        });
        room.account = *perAccount - inUse.value_or(1);
    }
    const auto most = unlessRefused([&] { return firstNumber(link, "select @@max_connections"); });
    const auto connected =
        unlessRefused([&] { return firstNumber(link, "show global status like 'Threads_connected'", 1); });
    if (most && connected) room.server = *most - *connected;
    return room;
}

bool sameAccountOnOneServer(db::Connection& source, db::Connection& destination) {
    const std::string where = "select @@hostname, @@port, @@datadir, current_user()";
    return source.textRows(where) == destination.textRows(where);
}

std::optional<long long> clusterAppliers(db::Connection& destination) {
    return unlessRefused([&] { return firstNumber(destination, "select @@wsrep_slave_threads"); });
}

LaneChoice chooseLanes(const LaneFacts& facts) {
    LaneChoice choice;
    long long lanes = 0;
    if (facts.requested > 0) {
        lanes = facts.requested;
        choice.reason = "--jobs " + std::to_string(facts.requested);
    } else {
        lanes = std::clamp<long long>(facts.cores / 2, 1, kMostByDefault);
        choice.reason = "padrão: metade dos " + std::to_string(facts.cores) + " núcleos, no máximo " +
                        std::to_string(kMostByDefault);
    }
    auto limit = [&](std::optional<long long> most, const std::string& why) {
        if (!most || *most >= lanes) return;
        lanes = std::max(1LL, *most);
        choice.reason += "; " + why;
    };
    if (facts.oneRoom) {
        limit(lanesIn(roomOf(facts.source), kSourceReserve + kDestinationReserve,
                      kSourceLinksPerLane + kDestinationLinksPerLane),
              "conexões que o servidor ainda aceita para a conta");
    } else {
        limit(lanesIn(roomOf(facts.source), kSourceReserve, kSourceLinksPerLane), "conexões que a origem ainda aceita");
        limit(lanesIn(roomOf(facts.destination), kDestinationReserve, kDestinationLinksPerLane),
              "conexões que o destino ainda aceita");
    }
    limit(facts.clusterAppliers, "aplicadores do cluster (wsrep_slave_threads)");
    if (facts.tables < lanes) {
        lanes = std::max(1LL, facts.tables);
        choice.reason += "; " + std::to_string(facts.tables) + (facts.tables == 1 ? " tabela" : " tabelas");
    }
    choice.lanes = static_cast<unsigned>(lanes);
    return choice;
}

LaneFacts laneFacts(db::Connection& source, db::Connection& destination, unsigned requested, long long tables,
                    const std::optional<ClusterNode>& cluster) {
    LaneFacts facts;
    facts.requested = requested;
    facts.cores = std::max(1u, std::thread::hardware_concurrency());
    facts.tables = tables;
    facts.source = linkRoom(source);
    facts.destination = linkRoom(destination);
    facts.oneRoom = sameAccountOnOneServer(source, destination);
    if (cluster) facts.clusterAppliers = clusterAppliers(destination);
    return facts;
}

std::string lanesLine(const LaneChoice& choice) {
    return "Vias de cópia: " + std::to_string(choice.lanes) + " (" + choice.reason + ")";
}

}  // namespace conversion
