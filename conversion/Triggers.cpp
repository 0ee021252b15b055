/*
 * Reads the destination database's triggers and finds, from each trigger's body, the tables it
 * writes, so that a run emptying those tables can be flagged. destinationTriggers fetches the
 * triggers in table and action order and passes each body to tablesWrittenBy. tablesWrittenBy
 * splits the body with tokens and reads the target after insert, replace, update and delete
 * through tableAt. emptiedBy matches these targets against the tables being emptied, and
 * triggerPlanLine and triggerWarningLine put the result into text.
 */
#include "conversion/Triggers.h"

#include <optional>

#include "values/Text.h"

namespace conversion {

namespace {

struct Token {
    enum Kind { Word, Name, Other } kind = Other;  // a bare word, a `quoted` name, any other mark
    std::string text;  // a word lowercased; a name unquoted
};

// Bytes of 0x80 and above count as word characters, so a multibyte UTF-8 name stays a single word.
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The body's words, names and marks; literals and comments are passed over.
std::vector<Token> tokens(std::string_view body) {
    std::vector<Token> out;
    std::size_t at = 0;
    while (at < body.size()) {
        const char c = body[at];
        // A literal becomes one "'" mark with its text dropped, so a keyword inside a string is
        // never taken for a statement. A backslash skips the next character, and a doubled quote
        // stays inside the literal.
        if (c == '\'' || c == '"') {
            for (++at; at < body.size(); ++at) {
                if (body[at] == '\\')
                    ++at;
                else if (body[at] == c && at + 1 < body.size() && body[at + 1] == c)
                    ++at;
                else if (body[at] == c)
                    break;
            }
            // Steps past the closing quote; for an unterminated literal this moves past the end,
            // which also ends the outer loop.
            ++at;
            out.push_back({Token::Other, "'"});
        } else if (c == '`') {
            std::string name;
            // A doubled backtick inside a quoted name adds one backtick to the name.
            for (++at; at < body.size(); ++at) {
                if (body[at] == '`' && at + 1 < body.size() && body[at + 1] == '`')
                    name += body[++at];
                else if (body[at] == '`')
                    break;
                else
                    name += body[at];
            }
            ++at;
            out.push_back({Token::Name, name});
        } else if (c == '#' || (c == '-' && body.substr(at, 3) == "-- ") || body.substr(at, 3) == "--\t" ||
                   body.substr(at, 3) == "--\n") {
            while (at < body.size() && body[at] != '\n') ++at;
        } else if (body.substr(at, 2) == "/*") {
            // An unterminated comment runs to the end of the body.
            const std::size_t end = body.find("*/", at + 2);
            at = end == std::string_view::npos ? body.size() : end + 2;
        } else if (isWordChar(c)) {
            const std::size_t start = at;
            while (at < body.size() && isWordChar(body[at])) ++at;
            // Words are lowercased so that isWord can compare them with lowercase keywords.
            out.push_back({Token::Word, values::lowercase(std::string(body.substr(start, at - start)))});
        } else {
            // Whitespace is dropped, and every other character becomes a one-character mark such
            // as ".", "(" or ";".
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out.push_back({Token::Other, std::string(1, c)});
            ++at;
        }
    }
    return out;
}

bool isWord(const std::vector<Token>& all, std::size_t i, const char* word) {
    return i < all.size() && all[i].kind == Token::Word && all[i].text == word;
}

// The table named at all[i] ([database.]table), if a name stands there; i moves past it.
std::optional<std::string> tableAt(const std::vector<Token>& all, std::size_t i, std::string_view database) {
    const auto nameAt = [&](std::size_t k) { return k < all.size() && all[k].kind != Token::Other; };
    if (!nameAt(i)) return std::nullopt;
    // For database.table, a table of another database gives nullopt and is not counted: `mydb`.t
    // gives "t" when mydb is the current database, while `other`.t gives nothing.
    if (i + 2 < all.size() && all[i + 1].kind == Token::Other && all[i + 1].text == "." && nameAt(i + 2)) {
        if (values::lowercase(all[i].text) != values::lowercase(std::string(database))) return std::nullopt;
        return all[i + 2].text;
    }
    return all[i].text;
}

}  // namespace

std::vector<std::string> tablesWrittenBy(std::string_view body, std::string_view database) {
    const std::vector<Token> all = tokens(body);
    std::vector<std::string> written;
    // Duplicates are compared lowercased, and the first spelling met is kept.
    const auto add = [&](std::optional<std::string> table) {
        if (!table) return;
        for (const std::string& known : written)
            if (values::lowercase(known) == values::lowercase(*table)) return;
        written.push_back(std::move(*table));
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind != Token::Word) continue;
        const std::string& word = all[i].text;
        // "on duplicate key update" and "for update" write no other table
        const bool afterKeyOrFor = i > 0 && (isWord(all, i - 1, "key") || isWord(all, i - 1, "for"));
        // a function of the same name ("replace(a, 'x', 'y')") writes nothing
        const bool call = i + 1 < all.size() && all[i + 1].kind == Token::Other && all[i + 1].text == "(";
        // Modifiers and an optional INTO are skipped: "insert ignore into t" gives t.
        if ((word == "insert" || word == "replace") && !call) {
            std::size_t k = i + 1;
            while (isWord(all, k, "low_priority") || isWord(all, k, "delayed") || isWord(all, k, "high_priority") ||
                   isWord(all, k, "ignore"))
                ++k;
            if (isWord(all, k, "into")) ++k;
            add(tableAt(all, k, database));
        } else if (word == "update" && !afterKeyOrFor) {
            std::size_t k = i + 1;
            while (isWord(all, k, "low_priority") || isWord(all, k, "ignore")) ++k;
            add(tableAt(all, k, database));
        } else if (word == "delete") {
            std::size_t k = i + 1;
            // Scans forward to the first FROM before a ";" and takes the table after it, so
            // "delete t1 from t1 join t2" gives t1. A DELETE with no FROM before ";" adds nothing.
            while (k < all.size() && !isWord(all, k, "from") && !(all[k].kind == Token::Other && all[k].text == ";"))
                ++k;
            if (isWord(all, k, "from")) add(tableAt(all, k + 1, database));
        }
    }
    return written;
}

std::vector<TableTrigger> destinationTriggers(db::Connection& destination) {
    std::vector<TableTrigger> triggers;
    const auto database = destination.textRows("select database()");
    // With no current database the name is empty, so tableAt drops every database-qualified
    // target.
    const std::string name = database.empty() || database[0].empty() ? "" : database[0][0].value_or("");
    for (const auto& row : destination.textRows(
             "select trigger_name, event_object_table, action_timing, event_manipulation, action_statement "
             "from information_schema.triggers where trigger_schema = database() "
             "order by event_object_table, action_order")) {
        // A trigger with a null name or table is skipped, and its other null fields become empty
        // text.
        if (row.size() != 5 || !row[0] || !row[1]) continue;
        TableTrigger& trigger = triggers.emplace_back();
        trigger.name = *row[0];
        trigger.table = *row[1];
        trigger.timing = row[2].value_or("");
        trigger.event = row[3].value_or("");
        trigger.writes = tablesWrittenBy(row[4].value_or(""), name);
    }
    return triggers;
}

// Returns the trigger's targets, in its own spelling and order, that match an emptied table when
// both are lowercased.
std::vector<std::string> emptiedBy(const TableTrigger& trigger, const std::set<std::string>& emptied) {
    std::set<std::string> lowered;
    for (const std::string& table : emptied) lowered.insert(values::lowercase(table));
    std::vector<std::string> found;
    for (const std::string& table : trigger.writes)
        if (lowered.count(values::lowercase(table)) > 0) found.push_back(table);
    return found;
}

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

std::string triggerPlanLine(const TableTrigger& trigger, const std::set<std::string>& emptied) {
    std::string line = "  gatilho " + trigger.name + " (" + trigger.timing + " " + trigger.event + ")";
    if (!trigger.writes.empty()) line += ": grava em " + joined(trigger.writes);
    const std::vector<std::string> lost = emptiedBy(trigger, emptied);
    // Example: writes a and b with b emptied gives "grava em a, b; esta conversão apaga b". A
    // single target that is emptied gives ", que esta conversão apaga" instead.
    if (lost.size() == 1 && trigger.writes.size() == 1)
        line += ", que esta conversão apaga";
    else if (!lost.empty())
        line += "; esta conversão apaga " + joined(lost);
    return line;
}

std::string triggerWarningLine(const TableTrigger& trigger, const std::vector<std::string>& emptied) {
    return "Aviso: o gatilho " + trigger.name + " da tabela " + trigger.table + " grava em " + joined(emptied) +
           ", que esta conversão apaga (Apagar dados ao importar)";
}

}  // namespace conversion
