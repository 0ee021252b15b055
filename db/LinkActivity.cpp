/*
 * Tracks what a watcher thread may know of a link while its owner uses it. The socket and the
 * group are guarded by mutex_, while the counters, the server id and the interrupt flag are
 * atomics read without a lock. Calls into a LinkGroup are made only after mutex_ is released. A
 * thread-local pointer, saved and restored by LinkWait, names the link the thread waits on, so
 * currentVerdict can find its group.
 */
#include "db/LinkActivity.h"

#include <mysql.h>

#include <algorithm>

#include "db/SocketWatch.h"

namespace db {

namespace {

// The link the calling thread waits on, innermost first.
thread_local LinkActivity* current = nullptr;

}  // namespace

void LinkActivity::attach(st_mysql* link, const std::shared_ptr<LinkGroup>& group) {
    // A second attach first lets go of the old socket handle and leaves the old group.
    detach();
    {
        std::lock_guard lock(mutex_);
        socket_ = watchSocket(static_cast<std::intptr_t>(mysql_get_socket(link)));
        group_ = group;
    }
    serverId_.store(mysql_thread_id(link), std::memory_order_release);
    // shared_from_this requires that the activity is owned by a shared_ptr.
    if (group) group->add(shared_from_this());
}

LinkActivity::~LinkActivity() { unwatchSocket(socket_); }

void LinkActivity::detach() {
    std::shared_ptr<LinkGroup> group;
    {
        std::lock_guard lock(mutex_);
        unwatchSocket(socket_);
        socket_ = -1;
        // The group is taken as a strong pointer under the lock and is told to remove this one
        // only once the lock is released.
        group = group_.lock();
        group_.reset();
    }
    serverId_.store(0, std::memory_order_release);
    if (group) group->remove(this);
}

SocketProgress LinkActivity::progress() {
    std::lock_guard lock(mutex_);
    if (socket_ < 0) return {};
    return socketProgress(socket_);
}

bool LinkActivity::shutDown() {
    std::lock_guard lock(mutex_);
    if (socket_ < 0) return false;
    shutDownSocket(socket_);
    return true;
}

void LinkActivity::probeEvery(unsigned seconds) {
    std::lock_guard lock(mutex_);
    if (socket_ >= 0) probeSocket(socket_, seconds);
}

// The flag is set even with no group, and the result only says whether a watcher was woken.
bool LinkActivity::askInterrupt() {
    const auto watcher = group();
    interrupt_.store(true, std::memory_order_release);
    if (watcher) watcher->wakeWatcher();
    return watcher != nullptr;
}

void LinkActivity::takeBackInterrupt() { interrupt_.store(false, std::memory_order_release); }

void LinkActivity::join(const std::shared_ptr<LinkGroup>& group) {
    {
        std::lock_guard lock(mutex_);
        // A link not logged in does not join.
        if (socket_ < 0) return;
        group_ = group;
    }
    group->add(shared_from_this());
}

void LinkActivity::leave() {
    std::shared_ptr<LinkGroup> group;
    {
        std::lock_guard lock(mutex_);
        group = group_.lock();
        group_.reset();
    }
    if (group) group->remove(this);
}

std::shared_ptr<LinkGroup> LinkActivity::group() const {
    std::lock_guard lock(mutex_);
    return group_.lock();
}

void LinkGroup::add(const std::shared_ptr<LinkActivity>& link) {
    std::lock_guard lock(mutex_);
    // A link added twice is held once.
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void LinkGroup::remove(const LinkActivity* link) {
    std::lock_guard lock(mutex_);
    links_.erase(std::remove_if(links_.begin(), links_.end(), [&](const auto& held) { return held.get() == link; }),
                 links_.end());
}

std::vector<std::shared_ptr<LinkActivity>> LinkGroup::links() const {
    std::lock_guard lock(mutex_);
    return links_;
}

void LinkGroup::setVerdict(std::string text) {
    std::lock_guard lock(mutex_);
    // The first verdict stays, and later ones are ignored.
    if (!verdict_) verdict_ = std::move(text);
}

std::optional<std::string> LinkGroup::verdict() const {
    std::lock_guard lock(mutex_);
    return verdict_;
}

void LinkGroup::setWaker(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void LinkGroup::wakeWatcher() const {
    std::lock_guard lock(mutex_);
    // The waker runs under the group's mutex, so it must not call back into the group.
    if (wake_) wake_();
}

// Carries the lost-link number and "HY000", so handlers of BrokenConnection treat it as a lost
// link.
LinkSilent::LinkSilent(std::string verdict)
    : BrokenConnection(ServerFailure{verdict, kLostDuringQuery, "HY000", {}, LinkSide::Unnamed}),
      verdict_(std::move(verdict)) {}

// calls_ counts every wait ever made, while waiting_ counts the nested waits now open. outer_ is
// restored on destruction, so nested waits unwind in order. A null link changes nothing.
LinkWait::LinkWait(LinkActivity* link) : link_(link), outer_(current) {
    if (!link_) return;
    link_->calls_.fetch_add(1, std::memory_order_acq_rel);
    link_->waiting_.fetch_add(1, std::memory_order_acq_rel);
    current = link_;
}

LinkWait::~LinkWait() {
    if (!link_) return;
    link_->waiting_.fetch_sub(1, std::memory_order_acq_rel);
    current = outer_;
}

std::optional<std::string> LinkWait::currentVerdict() {
    if (!current) return std::nullopt;
    const auto group = current->group();
    return group ? group->verdict() : std::nullopt;
}

void raiseIfSilenced(const ServerFailure& failure, const LinkActivity* link) {
    // Any failure other than a lost link returns without throwing.
    if (!link || !meansLinkLost(failure.number)) return;
    if (const auto group = link->group())
        if (auto verdict = group->verdict()) throw LinkSilent(std::move(*verdict));
}

}  // namespace db
