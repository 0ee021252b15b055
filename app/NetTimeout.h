#pragma once
// How long a link the run waits on may move nothing before its server is taken for gone: the
// command line's --net-timeout, or net-timeout in the option files' groups of either side.

#include <optional>
#include <string>

#include "db/OptionFiles.h"

namespace app {

// A net-timeout's seconds: 1 to 86400; nullopt for any other text.
std::optional<unsigned> parseNetTimeout(const std::string& text);

// The window's: the shorter of the sides' net-timeout in the option files, else none; a file or a
// value that cannot be used is passed over, as the panels pass it over for their fields.
std::optional<unsigned> optionFilesNetTimeout(const db::OptionFileChoice& choice = {});

}  // namespace app
