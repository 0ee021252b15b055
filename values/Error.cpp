/*
 * Fills the one placeholder of a message pattern with its argument.
 */
#include "values/Error.h"

namespace values {

std::string formatMessage(std::string_view pattern, std::string_view argument) {
    std::string out(pattern);
    // Only the first "%s" is replaced, and a pattern without one comes back unchanged.
    if (const auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, argument);
    return out;
}

}  // namespace values
