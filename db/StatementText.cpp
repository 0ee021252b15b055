#include "db/StatementText.h"

#include "db/Error.h"
#include "values/Text.h"

namespace db {

namespace {

const char* const kBadMarker = "Sinal incorreto seguido por \":\"";

// Words that read as operators after a ":", never as parameter names.
const char* const kReservedAfterColon[] = {"AND", "OR", "NOT", "XOR", "LIKE", "IS", "NULL", "TRUE", "FALSE"};

bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Length in bytes of the name character at `at` (0 when there is none): ASCII letters, "_", "$",
// and U+00C0 to U+00FF, which UTF-8 writes as C3 80 to C3 BF.
std::size_t nameStartLength(const std::string& text, std::size_t at) {
    if (at >= text.size()) return 0;
    const auto c = static_cast<unsigned char>(text[at]);
    if (isAsciiLetter(c) || c == '_' || c == '$') return 1;
    if (c == 0xC3 && at + 1 < text.size()) {
        const auto d = static_cast<unsigned char>(text[at + 1]);
        if (d >= 0x80 && d <= 0xBF) return 2;
    }
    return 0;
}

std::size_t nameCharLength(const std::string& text, std::size_t at) {
    if (at < text.size() && isDigit(static_cast<unsigned char>(text[at]))) return 1;
    return nameStartLength(text, at);
}

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

class Rewriter {
public:
    explicit Rewriter(ParsedStatement& out) : out_(out) {
        out_.pieces.emplace_back();
    }

    // Folded white space and dropped comments leave one blank between what surrounds them,
    // and nothing at either end of the text.
    void separator() { pendingBlank_ = true; }

    void append(const char* data, std::size_t length) {
        flushBlank();
        out_.pieces.back().append(data, length);
        anyOutput_ = true;
    }

    void marker(const std::string& name) {
        flushBlank();
        std::size_t index = 0;
        while (index < out_.names.size() && !values::equalsIgnoringCase(out_.names[index], name)) ++index;
        if (index == out_.names.size()) out_.names.push_back(name);
        out_.markers.push_back(index);
        out_.pieces.emplace_back();
        anyOutput_ = true;
    }

private:
    void flushBlank() {
        if (pendingBlank_ && anyOutput_) out_.pieces.back() += ' ';
        pendingBlank_ = false;
    }

    ParsedStatement& out_;
    bool pendingBlank_ = false;
    bool anyOutput_ = false;
};

// End of the quoted text that opens at `at` (one past its closing quote, or the end of the text).
// In '...' and "..." a backslash takes the next character along; a doubled quote simply closes and
// reopens, which copies the same bytes. Back-quoted names know no backslash escapes.
std::size_t quotedEnd(const std::string& text, std::size_t at) {
    const char quote = text[at];
    std::size_t i = at + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\' && quote != '`') {
            i += 2;
            continue;
        }
        ++i;
        if (c == quote) return i;
    }
    return text.size();
}

}  // namespace

ParsedStatement parseStatementText(const std::string& text) {
    ParsedStatement out;
    if (text.find(':') == std::string::npos) {
        out.pieces.push_back(text);
        return out;
    }

    out.rewritten = true;
    out.pieces.reserve(8);
    Rewriter rewriter(out);
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        const char next = i + 1 < n ? text[i + 1] : '\0';
        if (static_cast<unsigned char>(c) <= ' ') {
            rewriter.separator();
            ++i;
        } else if (c == '#' || (c == '-' && next == '-')) {
            while (i < n && !isLineEnd(text[i])) ++i;
            rewriter.separator();
        } else if (c == '/' && next == '*') {
            const std::size_t close = text.find("*/", i + 2);
            i = close == std::string::npos ? n : close + 2;
            rewriter.separator();
        } else if (c == '\'' || c == '"' || c == '`') {
            const std::size_t end = quotedEnd(text, i);
            rewriter.append(text.data() + i, end - i);
            i = end;
        } else if (c == ':') {
            if (next == ':') {
                rewriter.append(":", 1);
                i += 2;
            } else if (next == '=') {
                rewriter.append(":=", 2);
                i += 2;
            } else {
                std::size_t end = i + 1;
                std::size_t step = nameStartLength(text, end);
                if (step == 0) throw Error(kBadMarker);
                do {
                    end += step;
                    step = nameCharLength(text, end);
                } while (step != 0);
                std::string name = text.substr(i + 1, end - i - 1);
                for (const char* word : kReservedAfterColon)
                    if (values::equalsIgnoringCase(name, word)) throw Error(kBadMarker);
                rewriter.marker(name);
                i = end;
            }
        } else {
            // Copy the plain run up to the next byte that needs a look.
            std::size_t end = i + 1;
            while (end < n) {
                const char d = text[end];
                if (static_cast<unsigned char>(d) <= ' ' || d == '#' || d == '-' || d == '/' || d == '\'' ||
                    d == '"' || d == '`' || d == ':')
                    break;
                ++end;
            }
            rewriter.append(text.data() + i, end - i);
            i = end;
        }
    }
    return out;
}

}  // namespace db
