#include "db/LinkSession.h"

#include <mysql.h>

#include <memory>
#include <string>

#include "db/ClientFailure.h"
#include "db/Error.h"
#include "values/Text.h"

namespace db {

namespace {

const char* const kCharacterSet = "utf8mb4";

struct ResultFreer {
    void operator()(MYSQL_RES* result) const noexcept { mysql_free_result(result); }
};

std::string errorText(st_mysql* link) { return std::string(values::trimmed(mysql_error(link))); }

[[noreturn]] void refuse(const std::string& detail) {
    throw Error("O servidor não aceitou a sessão em utf8mb4, sem a qual os textos não chegariam intactos (" +
                detail + ")");
}

}  // namespace

void prepareSession(st_mysql* link, LinkSide side) {
    // SET NAMES on the server, and the client library's escaping for the same set.
    if (mysql_set_character_set(link, kCharacterSet) != 0) {
        // The client library knows utf8mb4, so a refusal here comes from the server, or the link is gone.
        if (meansLinkLost(mysql_errno(link))) raiseFailure(link, {}, side);
        refuse(errorText(link));
    }

    const std::string ask = "select @@character_set_client, @@character_set_connection, @@character_set_results";
    std::unique_ptr<MYSQL_RES, ResultFreer> result;
    if (mysql_real_query(link, ask.data(), static_cast<unsigned long>(ask.size())) == 0)
        result.reset(mysql_store_result(link));
    if (!result) raiseFailure(link, ask, side);
    std::string found;
    bool taken = false;
    if (MYSQL_ROW row = mysql_fetch_row(result.get())) {
        taken = true;
        for (unsigned int i = 0; i < 3; ++i) {
            const std::string value = row[i] ? row[i] : "NULL";
            if (!found.empty()) found += ", ";
            found += value;
            taken = taken && value == kCharacterSet;
        }
    }
    if (!taken) refuse("a sessão ficou em " + (found.empty() ? std::string("?") : found));
}

}  // namespace db
