/*
 * Maps a column's declared type text, as the server lists it, to the FieldKind that decides how
 * its values read. The text is lowercased and split into a type name, the arguments inside the
 * first pair of parentheses, and the words after them. The word unsigned moves int to LargeInteger
 * and makes a decimal an ExactNumber. A decimal's precision and scale choose between Integer,
 * LargeInteger and ExactNumber. A type the list does not name, or a decimal whose arguments do not
 * parse, ends in the throw.
 */
#include "db/FieldKind.h"

#include <charconv>
#include <string_view>

#include "db/Error.h"
#include "values/Text.h"

namespace db {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The blank-separated words after the type name and its parenthesised arguments.
bool hasWord(std::string_view rest, std::string_view word) {
    // Matches whole words only, so "unsigned" is not found inside another word; it compares exact
    // bytes, so the caller lowercases first.
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && isBlank(rest[i])) ++i;
        const std::size_t start = i;
        while (i < rest.size() && !isBlank(rest[i])) ++i;
        if (i > start && rest.substr(start, i - start) == word) return true;
    }
    return false;
}

// "(p)" or "(p,s)" of a decimal; without arguments a decimal is decimal(10,0).
bool decimalArguments(std::string_view args, int& precision, int& scale) {
    // Each number may have blanks around it but nothing else: "10,2" gives 10 and 2, "10" keeps
    // scale 0, and "a,2" fails.
    precision = 10;
    scale = 0;
    if (args.empty()) return true;
    const auto comma = args.find(',');
    const std::string_view p = args.substr(0, comma);
    const auto parse = [](std::string_view text, int& value) {
        while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
        while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        return ec == std::errc() && end == text.data() + text.size();
    };
    if (!parse(p, precision)) return false;
    if (comma != std::string_view::npos && !parse(args.substr(comma + 1), scale)) return false;
    return true;
}

}  // namespace

FieldKind fieldKindFromDeclaredType(const std::string& typeText) {
    // Lowercased once, so "INT(10) UNSIGNED" and "int(10) unsigned" read alike.
    const std::string lower = values::lowercase(typeText);
    const std::string_view text(lower);

    // The name ends at the first parenthesis, space or tab; with none of these, the whole text is
    // the name and args and rest stay empty.
    const std::size_t nameEnd = text.find_first_of("( \t");
    const std::string_view name = text.substr(0, nameEnd);
    std::string_view args;   // between the parentheses, for the numeric types
    std::string_view rest;   // after them: unsigned, zerofill
    if (nameEnd != std::string_view::npos && text[nameEnd] == '(') {
        // Without a closing parenthesis, args and rest both stay empty, so an unsigned after them
        // is not seen.
        const std::size_t close = text.find(')', nameEnd);
        if (close != std::string_view::npos) {
            args = text.substr(nameEnd + 1, close - nameEnd - 1);
            rest = text.substr(close + 1);
        }
    } else if (nameEnd != std::string_view::npos) {
        rest = text.substr(nameEnd);
    }
    const bool isUnsigned = hasWord(rest, "unsigned");

    // These types fit 32 bits even when unsigned.
    if (name == "tinyint" || name == "smallint" || name == "mediumint" || name == "year") return FieldKind::Integer;
    // An unsigned int reaches 4294967295, past the signed 32-bit range.
    if (name == "int" || name == "integer") return isUnsigned ? FieldKind::LargeInteger : FieldKind::Integer;
    if (name == "bigint") return FieldKind::LargeInteger;
    if (name == "decimal") {
        int precision = 0;
        int scale = 0;
        if (decimalArguments(args, precision, scale)) {
            // decimal(10,2) reads as ExactNumber, decimal(9) as Integer, and decimal(10) as
            // LargeInteger, since ten digits can pass 2^31.
            if (scale > 0 || isUnsigned) return FieldKind::ExactNumber;
            return precision <= 9 ? FieldKind::Integer : FieldKind::LargeInteger;
        }
    }
    if (name == "float" || name == "double" || name == "real") return FieldKind::Floating;
    if (name == "date") return FieldKind::Date;
    if (name == "time") return FieldKind::Time;
    if (name == "datetime" || name == "timestamp") return FieldKind::DateTime;
    if (name == "enum") {
        // Only the exact two-value enum reads as yes/no; blanks or other values make it plain text.
        if (text == "enum('y','n')" || text == "enum('n','y')") return FieldKind::YesNo;
        return FieldKind::Text;
    }
    if (name == "char" || name == "varchar" || name == "set") return FieldKind::Text;
    // Sent as their text form (MySQL's json too): read as any text.
    if (name == "uuid" || name == "inet4" || name == "inet6" || name == "json") return FieldKind::Text;
    if (name == "bit") return FieldKind::Bits;
    // Long texts, binaries and spatial types read as Raw, whose bytes asText returns untouched.
    static constexpr std::string_view rawTypes[] = {
        "tinytext", "text", "mediumtext", "longtext", "binary", "varbinary", "tinyblob", "blob",
        "mediumblob", "longblob", "geometry", "point", "linestring", "polygon", "multipoint",
        "multilinestring", "multipolygon", "geometrycollection"};
    for (const std::string_view raw : rawTypes)
        if (name == raw) return FieldKind::Raw;

    // The message carries the type text as given, before lowercasing.
    throw UnreadableColumn(formatMessage("Tipo de campo não suportado: %s", typeText));
}

}  // namespace db
