#pragma once
// Whether a run holds the source's tables without transactions for reading from its snapshot's
// moment to its end (conversion/SourceSnapshot.h): the command line's --lock-source-tables, or
// lock-source-tables in the option files' groups of the source. Off unless asked: a live system's
// writes to those tables would wait for the run.

#include <optional>
#include <string>

#include "db/OptionFiles.h"

namespace app {

// 1, on, true, yes or 0, off, false, no, in any case; nullopt for any other text.
std::optional<bool> parseLockSourceTables(const std::string& text);

// The window's: the source's option files say so; a file or a value that cannot be used is passed
// over, as the panels pass it over for their fields.
bool optionFilesLockSourceTables(const db::OptionFileChoice& choice = {});

}  // namespace app
