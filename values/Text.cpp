/*
 * ASCII-only text helpers: lowercasing and case-blind comparison through asciiLower, trimming of
 * blanks or of every byte up to ' ', and printable, which escapes control bytes through appendByte
 * as \xNN.
 */
#include "values/Text.h"

namespace values {

std::string lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view lowercasePrefix) {
    // Testing at first keeps text.size() - at from wrapping around; only text is folded, so the
    // prefix must already be lowercase.
    if (at > text.size() || text.size() - at < lowercasePrefix.size()) return false;
    for (std::size_t i = 0; i < lowercasePrefix.size(); ++i)
        if (asciiLower(text[at + i]) != lowercasePrefix[i]) return false;
    return true;
}

// substr clamps n to the text's length, and position 0 never throws.
std::string_view firstChars(std::string_view text, std::size_t n) { return text.substr(0, n); }

std::string_view withoutBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Bytes are compared unsigned, so UTF-8 bytes of 0x80 and above are kept while tabs and line
// breaks are removed.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

namespace {

void appendByte(std::string& out, unsigned char byte) {
    // High nibble first, so byte 0x1B is written as \x1B.
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n')
            out += "\\n";
        else if (byte == '\r')
            out += "\\r";
        else if (byte == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7F)
            appendByte(out, byte);
        else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // In UTF-8, U+0080 to U+009F are C2 followed by 80 to 9F; both bytes are escaped and i
            // skips the second, so U+0085 becomes \xC2\x85.
            appendByte(out, byte);
            appendByte(out, static_cast<unsigned char>(text[++i]));
        } else
            out += text[i];
    }
    return out;
}

}  // namespace values
