/*
 * Compares two tables of one server entirely in SQL that the server runs, sending back only counts
 * and a few example rows. compareTables first takes each table's fingerprint and stops at once
 * when they are equal. Otherwise it matches rows by the key that matchingKey picked, or, without a
 * key, groups whole rows by an md5 of their digest and compares how often each group occurs on
 * each side. A nullable key adds a keyless pass over the rows with a NULL in the key. The examples
 * are formatted by shown, keyShown and rowShown, then taken in turn by kind, up to
 * kDifferenceExamples.
 */
#include "conversion/TableComparison.h"

#include <algorithm>
#include <optional>
#include <set>

#include "db/Identifier.h"
#include "values/Text.h"

namespace conversion {

namespace {

using TextRow = std::vector<std::optional<std::string>>;

std::string q(const std::string& name) { return db::quoteIdentifier(name); }

// Builds the alias, a dot and the quoted name; alias "w" with name "id" gives w. followed by the
// quoted id.
std::string column(const std::string& alias, const std::string& name) { return alias + "." + q(name); }

// A value's bytes as the server keeps them (a FLOAT through a double, whose text tells every float
// apart).
std::string stored(const std::string& alias, const ComparedColumn& c) {
    // A FLOAT goes through a double before binary, so its bytes are the double's spelling rather
    // than the float's shorter text.
    return c.singleFloat ? "cast(cast(" + column(alias, c.name) + " as double) as binary)"
                         : "cast(" + column(alias, c.name) + " as binary)";
}

// One row as one text: every value's length (NULL as '-'), then the values themselves, so that no
// two rows of different values give the same text.
std::string digest(const std::string& alias, const std::vector<ComparedColumn>& columns) {
    // With no columns every row digests to the same empty text, so only the row counts can differ.
    if (columns.empty()) return "''";
    std::string lengths, values;
    for (const ComparedColumn& c : columns) {
        lengths += "ifnull(length(" + stored(alias, c) + "),'-'),";
        values += "," + stored(alias, c);
    }
    // concat_ws skips NULL arguments, so the '-' length is what records a NULL. For example, a='x'
    // and b=NULL give "1,-,:,x".
    return "concat_ws(','," + lengths + "':'" + values + ")";
}

// Whether one column holds the same in both rows.
std::string same(const ComparedColumn& c) {
    // <=> counts two NULLs as equal. binary ignores the collation, so 'a' and 'A' differ.
    if (c.asBytes) return "binary " + column("w", c.name) + " <=> binary " + column("d", c.name);
    if (c.singleFloat)
        return "cast(" + column("w", c.name) + " as double) <=> cast(" + column("d", c.name) + " as double)";
    // Any other column compares by its own type's equality.
    return column("w", c.name) + " <=> " + column("d", c.name);
}

std::string allSame(const std::vector<ComparedColumn>& columns) {
    std::string text;
    for (const ComparedColumn& c : columns) text += (text.empty() ? "" : " and ") + same(c);
    return "(" + text + ")";
}

// Plain = never matches a NULL, so rows with a NULL key never join here; they are handled by the
// keyless pass.
std::string keyJoin(const std::vector<std::string>& key, const std::string& a, const std::string& b) {
    std::string text;
    for (const std::string& k : key) text += (text.empty() ? "" : " and ") + column(a, k) + " = " + column(b, k);
    return text;
}

std::string keyList(const std::vector<std::string>& key, const std::string& alias) {
    std::string text;
    for (const std::string& k : key) text += (text.empty() ? "" : ",") + column(alias, k);
    return text;
}

// A NULL or empty result, such as a sum over no rows, counts as 0. Text that is not a number makes
// stoll throw.
long long number(const std::optional<std::string>& text) { return text && !text->empty() ? std::stoll(*text) : 0; }

// Each lead byte sets the sequence length: 0xxxxxxx is 1 byte, 110xxxxx is 2, 1110xxxx is 3 and
// 11110xxx is 4, while any other lead byte fails. Every following byte must be 10xxxxxx, and a
// sequence running past the end also fails.
bool validUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t j = 1; j < n; ++j)
            if ((static_cast<unsigned char>(text[i + j]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

// A value as an example shows it: a text quoted and cut, bytes that are no text in hexadecimal, a
// number, date or time as the server spells it.
std::string shown(const std::optional<std::string>& value, bool quoted = true) {
    // A text is cut at 60 bytes. Bytes are shown only up to 30, which gives 60 hex digits.
    constexpr std::size_t kLongest = 60;
    if (!value) return "NULL";
    if (!validUtf8(*value)) {
        static const char* digits = "0123456789ABCDEF";
        std::string hex = "0x";
        // For example, 40 bytes of non-UTF-8 show as 0x, their first 30 bytes in 60 digits, then
        // "...".
        for (std::size_t i = 0; i < value->size() && i < kLongest / 2; ++i) {
            const auto c = static_cast<unsigned char>((*value)[i]);
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return value->size() > kLongest / 2 ? hex + "..." : hex;
    }
    std::size_t cut = value->size();
    // The cut moves left past continuation bytes so that it never splits a character. If a 2-byte
    // character occupies bytes 59 and 60, byte 60 is a continuation, so the cut becomes 59.
    if (cut > kLongest) {
        cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>((*value)[cut]) >> 6) == 2) --cut;
    }
    std::string text = values::printable(std::string_view(*value).substr(0, cut));
    if (quoted) text = "'" + text + "'";
    return cut < value->size() ? text + "..." : text;
}

// A key column is quoted as its compared column's asBytes says, matched by name ignoring case. A
// key column that is not compared is quoted.
bool quotedColumn(const std::vector<ComparedColumn>& columns, const std::string& name) {
    for (const ComparedColumn& c : columns)
        if (values::equalsIgnoringCase(c.name, name)) return c.asBytes;
    return true;
}

std::string keyShown(const std::vector<std::string>& key, const std::vector<ComparedColumn>& columns,
                     const TextRow& row) {
    std::string text;
    for (std::size_t i = 0; i < key.size(); ++i)
        text += (i ? ", " : "") + values::printable(key[i]) + "=" + shown(row[i], quotedColumn(columns, key[i]));
    return text;
}

std::string rowShown(const std::vector<ComparedColumn>& columns, const TextRow& row) {
    std::string text = "(";
    for (std::size_t i = 0; i < row.size() && i < columns.size(); ++i)
        text += (i ? ", " : "") + shown(row[i], columns[i].asBytes);
    return text + ")";
}

// The examples of each kind taken in turn, so that every kind that is there shows.
std::vector<std::string> interleaved(std::vector<std::vector<std::string>> kinds) {
    std::vector<std::string> lines;
    // Takes kinds round robin. With sizes 5, 1 and 0 this gives missing 0, extra 0, missing 1,
    // missing 2, missing 3. It stops at the cap, or once no kind has an i-th example.
    for (std::size_t i = 0; lines.size() < kDifferenceExamples; ++i) {
        bool any = false;
        for (const auto& kind : kinds)
            if (i < kind.size() && lines.size() < kDifferenceExamples) {
                lines.push_back(kind[i]);
                any = true;
            }
        if (!any) break;
    }
    return lines;
}

// What one way of comparing found, its examples by kind.
struct Found {
    // Counts and example lines of one pass. Only a keyed pass fills different.
    long long missing = 0, extra = 0, different = 0;
    std::vector<std::string> missingLines, extraLines, differentLines;
};

// A condition on the rows of `alias`, or none ("").
using RowFilter = std::string (*)(const std::vector<std::string>& key, const std::string& alias);

// Key (a,b) with alias w gives "(w.a is null or w.b is null)". noKeyNull below is its negation
// joined by "and".
std::string anyKeyNull(const std::vector<std::string>& key, const std::string& alias) {
    std::string text;
    for (const std::string& k : key) text += (text.empty() ? "(" : " or ") + column(alias, k) + " is null";
    return text + ")";
}

std::string noKeyNull(const std::vector<std::string>& key, const std::string& alias) {
    std::string text;
    for (const std::string& k : key) text += (text.empty() ? "(" : " and ") + column(alias, k) + " is not null";
    return text + ")";
}

// The rows as wholes, the same row any number of times: what one side holds more often than the
// other is missing or extra. filter: the rows compared this way (null: all).
Found compareKeyless(db::Connection& link, const std::string& expected, const std::string& actual,
                     const std::vector<ComparedColumn>& columns, const std::vector<std::string>& key,
                     RowFilter filter) {
    // With a filter, where() starts a condition and also() appends one. Without a filter both are
    // empty.
    const auto where = [&](const std::string& alias) {
        return filter ? " where " + filter(key, alias) : std::string();
    };
    const auto also = [&](const std::string& alias) { return filter ? " and " + filter(key, alias) : std::string(); };
    // Grouped by a digest of the row: a long text would group by its first bytes only.
    const std::string grouped = "select h, sum(s = 0) a, sum(s = 1) b from (select 0 s, md5(" + digest("w", columns) +
                                ") h from " + q(expected) + " w" + where("w") + " union all select 1, md5(" +
                                digest("d", columns) + ") from " + q(actual) + " d" + where("d") + ") u group by h";
    // s marks the side, 0 for expected and 1 for actual. a and b count each digest's rows per
    // side. For example, a row 3 times in expected and once in actual gives a=3 and b=1, so
    // missing gains 2.
    Found found;
    const auto totals =
        link.textRows("select sum(greatest(a - b, 0)), sum(greatest(b - a, 0)) from (" + grouped + ") g");
    if (!totals.empty()) {
        found.missing = number(totals[0][0]);
        found.extra = number(totals[0][1]);
    }
    // Every digest group is balanced: the tables hold the same rows the same number of times.
    if (found.missing + found.extra == 0) return found;
    std::string list;
    for (const ComparedColumn& c : columns) list += (list.empty() ? "" : ",") + column("x", c.name);
    // Takes one example per unbalanced group, the first groups by hash. For each, it fetches one
    // row of that digest from the side that holds it more often.
    for (const TextRow& group : link.textRows("select h, a, b from (" + grouped + ") g where a <> b order by h limit " +
                                              std::to_string(kDifferenceExamples))) {
        const long long more = number(group[1]) - number(group[2]);
        const std::string& side = more > 0 ? expected : actual;
        const auto rows = link.textRows("select " + list + " from " + q(side) + " x where md5(" + digest("x", columns) +
                                        ") = '" + link.escape(group[0].value_or("")) + "'" + also("x") + " limit 1");
        // A group whose row is not found adds no example line.
        if (rows.empty()) continue;
        const long long times = more > 0 ? more : -more;
        const std::string line =
            rowShown(columns, rows.front()) + (times > 1 ? " (" + std::to_string(times) + " vezes)" : "");
        if (more > 0)
            found.missingLines.push_back("  faltando: " + line);
        else
            found.extraLines.push_back("  a mais: " + line);
    }
    return found;
}

// The rows matched by key: a key on one side only is missing or extra, a key on both sides with
// any column that differs is different. nullable: rows with a NULL in the key are left out here.
Found compareKeyed(db::Connection& link, const std::string& expected, const std::string& actual,
                   const std::vector<ComparedColumn>& columns, const std::vector<std::string>& key, bool nullable) {
    // keyed drops rows with a NULL key from the missing and extra passes. The join's = already
    // leaves them out of different.
    const std::string limit = " limit " + std::to_string(kDifferenceExamples);
    const std::string order = " order by " + keyList(key, "w");
    const std::string keyed = nullable ? " and " + noKeyNull(key, "w") : "";
    const auto without = [&](const std::string& from, const std::string& other) {
        return " from " + q(from) + " w where not exists (select 1 from " + q(other) + " d where " +
               keyJoin(key, "w", "d") + ")" + keyed;
    };
    const std::string joined = " from " + q(expected) + " w join " + q(actual) + " d on " + keyJoin(key, "w", "d") +
                               " where not " + allSame(columns);
    Found found;
    // count(*) always returns one row, so [0][0] exists.
    found.missing = number(link.textRows("select count(*)" + without(expected, actual))[0][0]);
    found.extra = number(link.textRows("select count(*)" + without(actual, expected))[0][0]);
    found.different = number(link.textRows("select count(*)" + joined)[0][0]);

    if (found.missing > 0)
        for (const TextRow& row :
             link.textRows("select " + keyList(key, "w") + without(expected, actual) + order + limit))
            found.missingLines.push_back("  faltando: " + keyShown(key, columns, row));
    if (found.extra > 0)
        for (const TextRow& row :
             link.textRows("select " + keyList(key, "w") + without(actual, expected) + order + limit))
            found.extraLines.push_back("  a mais: " + keyShown(key, columns, row));
    if (found.different > 0) {
        std::string select = "select " + keyList(key, "w");
        for (const ComparedColumn& c : columns)
            select += "," + column("w", c.name) + "," + column("d", c.name) + ", not " + same(c);
        for (const TextRow& row : link.textRows(select + joined + order + limit)) {
            std::string line = "  diferente: " + keyShown(key, columns, row) + ":";
            // With key (id) and columns (a,b), the row is id, w.a, d.a, flag a, w.b, d.b, flag b.
            // at is 1 for a and 4 for b.
            std::size_t at = key.size();
            bool first = true;
            for (const ComparedColumn& c : columns) {
                if (row[at + 2].value_or("0") == "1") {
                    line += std::string(first ? " " : "; ") + values::printable(c.name) + " esperado " +
                            shown(row[at], c.asBytes) + ", no destino " + shown(row[at + 1], c.asBytes);
                    first = false;
                }
                at += 3;
            }
            found.differentLines.push_back(line);
        }
    }
    return found;
}

}  // namespace

// Lists the columns of each unique index. PRIMARY comes first, because its false comparison sorts
// as 0, then the others by name, each by column position.
MatchingKey matchingKey(db::Connection& link, const std::string& table, const std::vector<ComparedColumn>& columns) {
    std::set<std::string> compared;
    for (const ComparedColumn& c : columns) compared.insert(values::lowercase(c.name));
    const auto rows = link.textRows(
        "select index_name, column_name, nullable from information_schema.statistics where table_schema = database() "
        "and table_name = '" +
        link.escape(table) +
        "' and non_unique = 0 "
        "order by index_name <> 'PRIMARY', index_name, seq_in_index");
    // The first key whose columns may not be NULL, else the first that is compared at all.
    std::optional<MatchingKey> firstNullable;
    MatchingKey key;
    std::optional<std::string> index;
    bool usable = true;
    // The extra step at i == rows.size() closes the last index.
    for (std::size_t i = 0; i <= rows.size(); ++i) {
        const bool ends = i == rows.size() || rows[i][0] != index;
        if (ends && index) {
            if (usable && !key.columns.empty()) {
                // A usable key without nullable columns wins at once. Otherwise the first usable
                // nullable key is kept as a fallback.
                if (!key.nullable) return key;
                if (!firstNullable) firstNullable = key;
            }
            key = {};
            usable = true;
        }
        if (i == rows.size()) break;
        index = rows[i][0];
        const std::string name = rows[i][1].value_or("");
        // One uncompared column makes the whole index unusable, matched ignoring case.
        usable = usable && compared.count(values::lowercase(name)) > 0;
        // A key is nullable when any of its columns is.
        key.nullable = key.nullable || rows[i][2].value_or("") == "YES";
        key.columns.push_back(name);
    }
    return firstNullable.value_or(MatchingKey{});
}

// Sums two checksums of each row's digest, together with the row count. An empty result gives an
// empty fingerprint.
Fingerprint tableFingerprint(db::Connection& link, const std::string& table,
                             const std::vector<ComparedColumn>& columns) {
    const auto rows = link.textRows("select count(*), sum(crc32(r)), sum(crc32c(r)) from (select " +
                                    digest("x", columns) + " r from " + q(table) + " x) t");
    return rows.empty() ? Fingerprint{} : rows.front();
}

TableDifference compareTables(db::Connection& link, const std::string& expected, const std::string& actual,
                              const std::vector<ComparedColumn>& columns, const MatchingKey& key,
                              const Fingerprint* actualPrint) {
    TableDifference difference;
    const Fingerprint mine = tableFingerprint(link, expected, columns);
    const Fingerprint theirs = actualPrint ? *actualPrint : tableFingerprint(link, actual, columns);
    // The first fingerprint value is the expected table's row count. It is reported even when the
    // tables agree.
    difference.expectedRows = mine.empty() ? 0 : number(mine[0]);
    // Equal fingerprints leave every count at zero, so the difference agrees.
    if (mine == theirs) return difference;
    std::vector<Found> ways;
    if (key.columns.empty()) {
        // Without a key, one keyless pass covers all rows.
        ways.push_back(compareKeyless(link, expected, actual, columns, {}, nullptr));
    } else {
        ways.push_back(compareKeyed(link, expected, actual, columns, key.columns, key.nullable));
        // A unique key lets any number of rows hold NULL in it: those are compared as wholes.
        if (key.nullable) ways.push_back(compareKeyless(link, expected, actual, columns, key.columns, anyKeyNull));
    }
    // The order missing, extra, different is the order of TableDifference's counts, which the
    // examples follow.
    std::vector<std::vector<std::string>> kinds(3);
    for (const Found& found : ways) {
        difference.missing += found.missing;
        difference.extra += found.extra;
        difference.different += found.different;
        kinds[0].insert(kinds[0].end(), found.missingLines.begin(), found.missingLines.end());
        kinds[1].insert(kinds[1].end(), found.extraLines.begin(), found.extraLines.end());
        kinds[2].insert(kinds[2].end(), found.differentLines.begin(), found.differentLines.end());
    }
    difference.examples = interleaved(kinds);
    return difference;
}

}  // namespace conversion
