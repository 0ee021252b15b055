#include "app/NetTimeout.h"

#include <algorithm>
#include <exception>

namespace app {

std::optional<unsigned> parseNetTimeout(const std::string& text) {
    if (text.empty() || text.size() > 6) return std::nullopt;
    unsigned long seconds = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        seconds = seconds * 10 + static_cast<unsigned long>(c - '0');
    }
    if (seconds < 1 || seconds > 86400) return std::nullopt;
    return static_cast<unsigned>(seconds);
}

std::optional<unsigned> parseJobs(const std::string& text) {
    if (text.empty() || text.size() > 2) return std::nullopt;
    unsigned jobs = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        jobs = jobs * 10 + static_cast<unsigned>(c - '0');
    }
    if (jobs < 1 || jobs > 64) return std::nullopt;
    return jobs;
}

std::optional<unsigned> optionFilesJobs(const db::OptionFileChoice& choice) {
    std::optional<unsigned> fewest;
    for (const char* side : {"source", "destination"}) {
        try {
            const db::ClientOptions files = db::readClientOptions(choice, db::optionGroupsFor(side));
            if (!files.jobs) continue;
            if (const auto jobs = parseJobs(*files.jobs)) fewest = std::min(fewest.value_or(*jobs), *jobs);
        } catch (const std::exception&) {
            // as for net-timeout: the file's other settings are not the run's to refuse
        }
    }
    return fewest;
}

std::optional<unsigned> optionFilesNetTimeout(const db::OptionFileChoice& choice) {
    std::optional<unsigned> shortest;
    for (const char* side : {"source", "destination"}) {
        try {
            const db::ClientOptions files = db::readClientOptions(choice, db::optionGroupsFor(side));
            if (!files.netTimeout) continue;
            if (const auto seconds = parseNetTimeout(*files.netTimeout))
                shortest = std::min(shortest.value_or(*seconds), *seconds);
        } catch (const std::exception&) {
            // as the panels do: the file's other settings are not the run's to refuse
        }
    }
    return shortest;
}

}  // namespace app
