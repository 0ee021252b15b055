#pragma once
// How a statement text becomes what the server receives. A text without any ":" goes as written.
// Otherwise white space is folded, comments dropped, the text trimmed, and every ":name" outside
// quotes and comments becomes a parameter marker ("::" is a plain ":", ":=" an operator).

#include <string>
#include <vector>

namespace db {

struct ParsedStatement {
    bool rewritten = false;              // false: no ":" anywhere, pieces[0] is the text unchanged
    std::vector<std::string> pieces;     // the text around the markers: markers.size() + 1 pieces
    std::vector<std::size_t> markers;    // for each marker in order, its index in names
    std::vector<std::string> names;      // one per distinct name (ignoring case), in order of first use
};

// Throws db::Error with the text  Sinal incorreto seguido por ":"  for a ":" followed by anything
// that is not a name, or by AND, OR, NOT, XOR, LIKE, IS, NULL, TRUE or FALSE in any case.
// Names are ASCII letters, "_", "$", the characters U+00C0 to U+00FF, and digits after the first.
ParsedStatement parseStatementText(const std::string& text);

}  // namespace db
