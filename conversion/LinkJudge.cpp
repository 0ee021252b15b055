#include "conversion/LinkJudge.h"

namespace conversion {

namespace {

// The server waits for the network on our link: it cannot send us the answer, or has not had the
// whole statement, or waits for a statement that we sent.
bool waitsForTheNetwork(const ServerSays& says) {
    return says.command == "Sleep" || says.state == "Writing to net" || says.state == "Reading from net" ||
           says.state == "Sending to client";
}

Judgement bySocket(db::LinkActivity& link, std::chrono::milliseconds silence) {
    const db::SocketProgress progress = link.progress();
    if (!progress.known) return Judgement::Busy;  // nothing tells: only a stop ends the wait
    // Bytes that the peer has not taken all along, or a peer that no longer answers the probes.
    if (progress.waitingToGo > 0) return Judgement::Dead;
    if (progress.sinceAckMs >= static_cast<std::uint64_t>(silence.count())) return Judgement::Dead;
    return Judgement::Busy;
}

}  // namespace

LinkQuiet observe(db::LinkActivity& link, const LinkQuiet& before, MonitorClock::time_point now) {
    LinkQuiet seen;
    seen.waiting = link.waiting();
    seen.calls = link.calls();
    seen.moved = seen.waiting ? link.progress().moved : 0;
    const bool same = seen.waiting && before.waiting && seen.calls == before.calls && seen.moved == before.moved;
    seen.since = same ? before.since : now;
    return seen;
}

Judgement judge(db::LinkActivity& link, MonitorClock::time_point quietSince, const ProcessAnswer& answer,
                MonitorClock::time_point now, std::chrono::milliseconds silence, std::chrono::milliseconds askLimit) {
    const auto answered = answer.answeredAt.value_or(MonitorClock::time_point{});
    // The server did not answer the monitor either, during this quiet: it is gone for us.
    if (answer.troubleAt && *answer.troubleAt > quietSince && *answer.troubleAt > answered) return Judgement::Dead;
    if (answer.askingSince && *answer.askingSince > answered && now - *answer.askingSince > askLimit)
        return Judgement::Dead;
    if (answer.answeredAt && answered > quietSince) {
        const auto said = answer.says.find(link.serverId());
        if (said == answer.says.end()) return Judgement::Dead;  // the server has let the link go
        return waitsForTheNetwork(said->second) ? Judgement::Dead : Judgement::Busy;
    }
    if (answer.unavailable) return bySocket(link, silence);
    return Judgement::Unknown;  // the monitor's link is about to say
}

}  // namespace conversion
