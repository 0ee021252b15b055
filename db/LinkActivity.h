#pragma once
// What a watcher on another thread may know of a link while its owner uses it: whether the owner
// waits in the client library on it (LinkWait, around each call that may block), the socket, and
// the server's id for it. A link made from settings that carry a LinkGroup joins that group while
// it is logged in, so that one monitor per server knows every link of a run on it, the links made
// later (a row stream's, a lane's) too.
//
// The watcher may shut the socket down (the owner's blocked call then fails as a lost link) and
// may leave a verdict on the group: a lost link of the group then fails with that text instead.
// The owner may ask the watcher to interrupt the link's statement (a count nobody waits for any
// more), as a stop interrupts every link's.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/Error.h"

struct st_mysql;

namespace db {

class LinkGroup;

// A link's socket as the system shows it.
struct SocketProgress {
    bool known = false;                // the system gives these figures
    std::uint64_t moved = 0;           // bytes the peer acknowledged plus bytes received
    std::uint64_t waitingToGo = 0;     // bytes sent but not yet acknowledged, or not sent yet
    std::uint64_t sinceAckMs = 0;      // since the peer last acknowledged anything (keepalives too)
};

class LinkActivity : public std::enable_shared_from_this<LinkActivity> {
public:
    explicit LinkActivity(std::string name) : name_(std::move(name)) {}
    ~LinkActivity();
    LinkActivity(const LinkActivity&) = delete;
    LinkActivity& operator=(const LinkActivity&) = delete;

    const std::string& name() const { return name_; }

    // The owner: the link is logged in (its socket and server id taken; it joins `group`, if any),
    // or let go.
    void attach(st_mysql* link, const std::shared_ptr<LinkGroup>& group);
    void detach();

    // The watcher's side.
    bool waiting() const { return waiting_.load(std::memory_order_acquire) > 0; }
    std::uint64_t calls() const { return calls_.load(std::memory_order_acquire); }
    unsigned long long serverId() const { return serverId_.load(std::memory_order_acquire); }
    SocketProgress progress();
    // Shuts the socket down both ways; false when there is none (not logged in, or let go).
    bool shutDown();
    // With no second link to ask, a peer that stops acknowledging shows in sinceAckMs: the system is
    // asked to probe an idle link every `seconds`.
    void probeEvery(unsigned seconds);

    // The link's statement is to be interrupted (KILL QUERY) by its group's watcher, again and
    // again until the owner takes the request back; false when no group watches the link.
    bool askInterrupt();
    void takeBackInterrupt();
    bool interruptAsked() const { return interrupt_.load(std::memory_order_acquire); }

    std::shared_ptr<LinkGroup> group() const;
    // A link logged in before its group was made joins it, and leaves it again.
    void join(const std::shared_ptr<LinkGroup>& group);
    void leave();

private:
    friend class LinkWait;
    friend class LinkGroup;
    std::string name_;
    std::atomic<int> waiting_{0};
    std::atomic<std::uint64_t> calls_{0};
    std::atomic<unsigned long long> serverId_{0};
    std::atomic<bool> interrupt_{false};
    mutable std::mutex mutex_;  // the socket: taken by the watcher, let go by the owner
    std::intptr_t socket_ = -1;  // the watcher's own handle on it (db/SocketWatch.h)
    std::weak_ptr<LinkGroup> group_;
};

// The links of a run on one server.
class LinkGroup : public std::enable_shared_from_this<LinkGroup> {
public:
    void add(const std::shared_ptr<LinkActivity>& link);
    void remove(const LinkActivity* link);
    std::vector<std::shared_ptr<LinkActivity>> links() const;

    // What a lost link of the group fails with from now on ("Destino: o servidor não responde há 60 s").
    void setVerdict(std::string text);
    std::optional<std::string> verdict() const;

    // The watcher's: how it is woken when a link asks to be interrupted (empty: none is).
    void setWaker(std::function<void()> wake);
    void wakeWatcher() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<LinkActivity>> links_;
    std::optional<std::string> verdict_;
    std::function<void()> wake_;
};

// A lost link that a watcher found dead: what() is the verdict as it is.
class LinkSilent : public BrokenConnection {
public:
    explicit LinkSilent(std::string verdict);
    const char* what() const noexcept override { return verdict_.c_str(); }

private:
    std::string verdict_;
};

// For as long as it lives, the owner waits on the link (a client call that may block). Nests.
class LinkWait {
public:
    explicit LinkWait(LinkActivity* link);
    explicit LinkWait(const std::shared_ptr<LinkActivity>& link) : LinkWait(link.get()) {}
    ~LinkWait();
    LinkWait(const LinkWait&) = delete;
    LinkWait& operator=(const LinkWait&) = delete;

    // The verdict of the group of the link this thread waits on, if any.
    static std::optional<std::string> currentVerdict();

private:
    LinkActivity* link_;
    LinkActivity* outer_;
};

// Throws LinkSilent when the failure is a lost link of a group with a verdict.
void raiseIfSilenced(const ServerFailure& failure, const LinkActivity* link);

}  // namespace db
