/*
 * Makes the destination session accept values that strict modes would refuse. relaxSqlModes reads
 * the session's sql_mode, sets it again without the strict and zero-date entries, and returns the
 * old string, which the caller later hands to restoreSqlModes.
 */
#include "conversion/SqlModes.h"

#include <sstream>


namespace conversion {

namespace {

void setModes(db::Connection& connection, const std::string& modes) {
    connection.executeStatement("set session sql_mode='" + connection.escape(modes) + "'");
}

}  // namespace

std::string withoutStrictModes(const std::string& modes) {
    static const char* const dropped[] = {"STRICT_TRANS_TABLES", "STRICT_ALL_TABLES", "TRADITIONAL",
                                          "NO_ZERO_DATE", "NO_ZERO_IN_DATE"};
    std::istringstream in(modes);
    std::string mode, out;
    // The list is split on commas and empty items are dropped, so
    // "STRICT_TRANS_TABLES,,ONLY_FULL_GROUP_BY" becomes "ONLY_FULL_GROUP_BY".
    while (std::getline(in, mode, ',')) {
        bool drop = false;
        for (const char* name : dropped) drop = drop || mode == name;
        if (drop || mode.empty()) continue;
        if (!out.empty()) out += ',';
        out += mode;
    }
    return out;
}

std::string relaxSqlModes(db::Connection& connection) {
    const auto rows = connection.textRows("select @@session.sql_mode");
    // No row or a null value counts as no modes.
    const std::string modes = rows.empty() || rows[0].empty() ? std::string() : rows[0][0].value_or("");
    setModes(connection, withoutStrictModes(modes));
    return modes;
}

void restoreSqlModes(db::Connection& connection, const std::string& modes) { setModes(connection, modes); }

}  // namespace conversion
