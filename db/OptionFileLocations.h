#pragma once
// The standard option files as the command line's help names them (db/posix, db/windows).

namespace db {

const char* standardOptionFilesShown();

}  // namespace db
