/*
 * Logs a link in with a short connect timeout, then caps its session's lock waits to the same
 * seconds.
 */
#include "db/SideLink.h"

#include <string>
#include <utility>

#include "db/Connection.h"

namespace db {

namespace {

// Both the login wait and the lock wait, in seconds.
constexpr unsigned kSideLinkSeconds = 5;

}  // namespace

void logInSideLink(Connection& link, LinkSettings settings) {
    settings.connectTimeoutSeconds = kSideLinkSeconds;
    link.setLinkSettings(std::move(settings));
    link.connect();
    link.executeStatement("set session lock_wait_timeout = " + std::to_string(kSideLinkSeconds));
}

}  // namespace db
