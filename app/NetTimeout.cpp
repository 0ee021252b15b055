/*
 * Parses the timeout in seconds and the job count from strict decimal text. It also reads both
 * sides' option-file groups and keeps the smaller valid value of each key.
 */
#include "app/NetTimeout.h"

#include <algorithm>
#include <exception>

namespace app {

std::optional<unsigned> parseNetTimeout(const std::string& text) {
    // At most 6 digits keeps the value below 1,000,000, so the sum cannot overflow. Leading zeros
    // are allowed: "000060" gives 60.
    if (text.empty() || text.size() > 6) return std::nullopt;
    unsigned long seconds = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        seconds = seconds * 10 + static_cast<unsigned long>(c - '0');
    }
    // "0" and "86401" both give nullopt; the range is 1 to 86400 inclusive.
    if (seconds < 1 || seconds > 86400) return std::nullopt;
    return static_cast<unsigned>(seconds);
}

std::optional<unsigned> parseJobs(const std::string& text) {
    // Two digits at most, so "064" is refused even though it equals 64.
    if (text.empty() || text.size() > 2) return std::nullopt;
    unsigned jobs = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        jobs = jobs * 10 + static_cast<unsigned>(c - '0');
    }
    if (jobs < 1 || jobs > 64) return std::nullopt;
    return jobs;
}

namespace {

// The smaller of the two sides' option-file values of one key: a run takes the stricter of them.
std::optional<unsigned> smallerOfSides(const db::OptionFileChoice& choice,
                                       std::optional<std::string> db::ClientOptions::*key,
                                       std::optional<unsigned> (*parse)(const std::string&)) {
    std::optional<unsigned> smallest;
    for (const char* side : {"source", "destination"}) {
        try {
            const db::ClientOptions files = db::readClientOptions(choice, db::optionGroupsFor(side));
            if (!(files.*key)) continue;
            // The first valid value seeds the minimum. With source 30 and destination 10 the
            // result is 10; an unparsable value is skipped like a missing one.
            if (const auto value = parse(*(files.*key))) smallest = std::min(smallest.value_or(*value), *value);
        } catch (const std::exception&) {
            // as the panels do: the file's other settings are not the run's to refuse
        }
    }
    return smallest;
}

}  // namespace

std::optional<unsigned> optionFilesJobs(const db::OptionFileChoice& choice) {
    return smallerOfSides(choice, &db::ClientOptions::jobs, parseJobs);
}

std::optional<unsigned> optionFilesNetTimeout(const db::OptionFileChoice& choice) {
    return smallerOfSides(choice, &db::ClientOptions::netTimeout, parseNetTimeout);
}

}  // namespace app
