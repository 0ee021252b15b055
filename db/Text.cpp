/*
 * Folds ASCII letter case for name comparisons: lowercase returns a folded copy, and
 * equalsIgnoringCase rejects differing sizes before comparing folded bytes pairwise.
 */
#include "db/Text.h"

namespace db {

namespace {
// Bytes outside A to Z, every UTF-8 byte included, pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view firstChars(std::string_view text, std::size_t n) { return text.substr(0, n); }

}  // namespace db
