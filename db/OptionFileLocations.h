#pragma once
// What option files are on this system (db/posix, db/windows): the standard ones as the command
// line's help names them; whether a file is one anyone may write.

#include <string>

namespace db {

const char* standardOptionFilesShown();
// Where --defaults-extra-file's file comes among them, as the help says it.
const char* extraOptionFilePlaceShown();
// A regular file every user may write. Always false on Windows, whose permissions are ACLs the
// MySQL clients do not look at either.
bool writableByAnyone(const std::string& path);

}  // namespace db
