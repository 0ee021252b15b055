#pragma once
// How long a link the run waits on may move nothing before its server is taken for gone: the
// command line's --net-timeout, or net-timeout in the option files' groups of either side. And how
// many tables the run copies at once: --jobs, or jobs in the same groups.

#include <optional>
#include <string>

#include "db/OptionFiles.h"

namespace app {

// A net-timeout's seconds: 1 to 86400; nullopt for any other text.
std::optional<unsigned> parseNetTimeout(const std::string& text);

// The window's: the shorter of the sides' net-timeout in the option files, else none; a file or a
// value that cannot be used is passed over, as the panels pass it over for their fields.
std::optional<unsigned> optionFilesNetTimeout(const db::OptionFileChoice& choice = {});

// The tables copied at once, as jobs= or --jobs give them: 1 to 64; nullopt for any other text.
std::optional<unsigned> parseJobs(const std::string& text);
// The window's: the smaller of the sides' jobs in the option files, else none (the run chooses).
std::optional<unsigned> optionFilesJobs(const db::OptionFileChoice& choice = {});

}  // namespace app
