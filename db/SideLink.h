#pragma once
// A link of its own beside a run's links, for one question that must not hang: what a failed copy
// left in a table, whether a commit whose answer was lost was made. Its login waits a few seconds,
// and so does a lock: a server that has not noticed a lost link yet may still hold the table for it.

#include "db/LinkSettings.h"

namespace db {

class Connection;

// Logs `link` in as `settings` say, with the short waits. Failures leave, of their kind.
void logInSideLink(Connection& link, LinkSettings settings);

}  // namespace db
