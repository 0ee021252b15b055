/*
 * Lowercases a catalog type text once and reads everything from that copy by prefix tests: the
 * kind, whether it is a number the kinds leave to text, the server's own type and the fraction
 * digits. The original text is kept as given, and parameterType maps the kind and server type to
 * what an insert parameter may know.
 */
#include "conversion/DeclaredType.h"

#include <algorithm>

#include "values/Text.h"

namespace conversion {

namespace {

// The prefixes are compared as they stand, so `lowered` must already be lowercased, as
// declaredType makes it.
bool startsWith(std::string_view lowered, std::string_view prefix) {
    return values::firstChars(lowered, prefix.size()) == prefix;
}

// "int" does not catch "tinyint", hence its own test, and "date" catches "datetime" too; "time"
// and "timestamp" match none and stay text.
DestinationKind kindOf(std::string_view type) {
    if (startsWith(type, "date")) return DestinationKind::Date;
    if (startsWith(type, "int")) return DestinationKind::Integer;
    if (startsWith(type, "tinyint")) return DestinationKind::Integer;
    if (startsWith(type, "float")) return DestinationKind::Decimal;
    if (startsWith(type, "double")) return DestinationKind::Decimal;
    return DestinationKind::Text;
}

bool numberTextOf(std::string_view type) {
    for (std::string_view prefix : {"smallint", "mediumint", "bigint", "dec", "numeric", "fixed", "real"})
        if (startsWith(type, prefix)) return true;
    return false;
}

ServerType serverTypeOf(std::string_view type) {
    // Timestamp is tested before time because "time" is a prefix of "timestamp", which would
    // otherwise come out as Time.
    if (startsWith(type, "timestamp")) return ServerType::Timestamp;
    if (startsWith(type, "time")) return ServerType::Time;
    if (startsWith(type, "year")) return ServerType::Year;
    if (startsWith(type, "bit")) return ServerType::Bit;
    return ServerType::None;
}

// "datetime(6)" gives 6, "timestamp(9)" is capped to 6, "time" or a digit run without a closing
// ")" gives 0.
int fractionDigitsOf(std::string_view type) {
    std::size_t at = 0;
    for (std::string_view name : {"datetime(", "timestamp(", "time("})
        if (startsWith(type, name)) at = name.size();
    if (at == 0) return 0;
    int digits = 0;
    while (at < type.size() && values::isDigit(type[at])) digits = digits * 10 + (type[at++] - '0');
    return at < type.size() && type[at] == ')' ? std::min(digits, 6) : 0;
}

}  // namespace

db::ColumnType DeclaredType::parameterType() const {
    // Only the text kind reaches the server-type test, and Time is the one server type given its
    // own parameter type.
    switch (kind) {
    case DestinationKind::Date: return db::ColumnType::Date;        // date, datetime
    case DestinationKind::Decimal: return db::ColumnType::Floating;  // float, double
    case DestinationKind::Integer: return db::ColumnType::Other;
    case DestinationKind::Text: break;
    }
    return serverType == ServerType::Time ? db::ColumnType::Time : db::ColumnType::Other;
}

DeclaredType declaredType(std::string_view text) {
    const std::string type = values::lowercase(text);
    DeclaredType declared;
    declared.text = std::string(text);
    declared.kind = kindOf(type);
    declared.numberText = numberTextOf(type);
    declared.serverType = serverTypeOf(type);
    declared.fractionDigits = fractionDigitsOf(type);
    return declared;
}

}  // namespace conversion
