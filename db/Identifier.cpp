/*
 * Wraps a name in back-quotes and doubles any back-quote inside it: a`b becomes `a``b`.
 */
#include "db/Identifier.h"

namespace db {

std::string quoteIdentifier(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += '`';
    for (char c : name) {
        if (c == '`') out += '`';
        out += c;
    }
    out += '`';
    return out;
}

}  // namespace db
