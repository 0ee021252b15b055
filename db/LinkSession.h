#pragma once
// The session every link needs once logged in, whatever the server was started with. The login
// handshake's character set is not enough: a server started with
// --skip-character-set-client-handshake gives every session its own default (latin1, often), which
// turns emoji read from it into "?" and stores every text sent to it double-encoded. So each link
// asks for utf8mb4 for what it sends, what the server converts through and what it returns, and
// checks that the session took it.

#include "db/LinkSettings.h"

struct st_mysql;

namespace db {

// Throws db::Error "O servidor não aceitou a sessão em utf8mb4 (...)" when the session is left in
// another character set (the server lacks utf8mb4), or the statement's own failure.
void prepareSession(st_mysql* link, LinkSide side = LinkSide::Unnamed);

}  // namespace db
