#include "conversion/SqlModes.h"

#include <sstream>

#include "conversion/QuerySteps.h"

namespace conversion {

namespace {

void setModes(db::Query& query, const std::string& modes) {
    executeStatement(query, "set session sql_mode='" + query.connection().escape(modes) + "'");
}

}  // namespace

std::string withoutStrictModes(const std::string& modes) {
    static const char* const dropped[] = {"STRICT_TRANS_TABLES", "STRICT_ALL_TABLES", "TRADITIONAL",
                                          "NO_ZERO_DATE", "NO_ZERO_IN_DATE"};
    std::istringstream in(modes);
    std::string mode, out;
    while (std::getline(in, mode, ',')) {
        bool drop = false;
        for (const char* name : dropped) drop = drop || mode == name;
        if (drop || mode.empty()) continue;
        if (!out.empty()) out += ',';
        out += mode;
    }
    return out;
}

std::string relaxSqlModes(db::Query& query) {
    openStatement(query, "select @@session.sql_mode");
    const std::string modes = query.field(0).asText();
    query.close();
    setModes(query, withoutStrictModes(modes));
    return modes;
}

void restoreSqlModes(db::Query& query, const std::string& modes) { setModes(query, modes); }

}  // namespace conversion
