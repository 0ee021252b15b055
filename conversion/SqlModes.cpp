#include "conversion/SqlModes.h"

#include <sstream>

namespace conversion {

std::string withoutStrictModes(const std::string& modes) {
    static const char* const dropped[] = {"STRICT_TRANS_TABLES", "STRICT_ALL_TABLES", "TRADITIONAL",
                                          "NO_ZERO_DATE", "NO_ZERO_IN_DATE"};
    std::istringstream in(modes);
    std::string mode, out;
    while (std::getline(in, mode, ',')) {
        bool drop = false;
        for (const char* name : dropped) drop = drop || mode == name;
        if (drop || mode.empty()) continue;
        if (!out.empty()) out += ',';
        out += mode;
    }
    return out;
}

}  // namespace conversion
