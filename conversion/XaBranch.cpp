/*
 * Names and writes the destination's XA transaction for a run: a global id made of kRunPrefix, a
 * hash tag of the database and a per-process suffix; the statements with both ids as hex literals;
 * the server user lock a live run holds; the rows of XA RECOVER read back into branch ids; and the
 * mark table with its insert. newRunId and isRunInto build the same prefix from databaseTag, so an
 * id made for a database is recognised later by that prefix alone. runDatabase gives the name to
 * tag, and preparedBranches is listedBranches with a refusal read as an empty list.
 */
#include "conversion/XaBranch.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>

#include "db/Error.h"
#include "db/Identifier.h"
#include "values/Error.h"

namespace conversion {

namespace {

// Each byte becomes two lowercase hex digits, high half first: a byte 0x4f gives "X'4f'", and an
// empty string gives "X''".
std::string hexLiteral(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "X'";
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xf];
    }
    return out + "'";
}

// "<a random number per process>-<milliseconds since the epoch>-<a counter>"
std::string uniqueSuffix() {
    // The counter keeps ids made in the same millisecond by one process apart; the random number
    // is drawn once per process and keeps processes apart.
    static std::atomic<unsigned> counter{0};
    static const unsigned process = std::random_device{}();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return std::to_string(process) + "-" + std::to_string(millis) + "-" + std::to_string(counter++);
}

}  // namespace

std::string newRunId(const std::string& database) {
    return std::string(kRunPrefix) + databaseTag(database) + "-" + uniqueSuffix();
}

std::string runDatabase(db::Connection& destination) {
    const auto rows = destination.textRows("select database()");
    // Empty when there is no row, no column or a NULL value, which is what a link on no database
    // gets.
    return rows.empty() || rows[0].empty() || !rows[0][0] ? std::string() : *rows[0][0];
}

std::string databaseTag(const std::string& database) {
    // FNV-1a: fixed, unlike std::hash, so that a later version of the program finds the same tag.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : database) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char digits[17];
    // %016llx pads to 16 digits, so every tag is "d" and exactly 16 digits; the array holds those
    // 16 and the terminator.
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("d") + digits;
}

bool isRunInto(const std::string& gtrid, const std::string& database) {
    const std::string prefix = std::string(kRunPrefix) + databaseTag(database) + "-";
    // The id must be longer than the prefix, so the bare prefix with nothing after it is not a
    // run's id.
    return gtrid.size() > prefix.size() && gtrid.compare(0, prefix.size(), prefix) == 0;
}

void takeRunLock(db::Connection& link, const std::string& gtrid) {
    // The timeout of 0 makes GET_LOCK answer at once; any answer but "1" (held elsewhere, or NULL)
    // throws.
    const auto rows = link.textRows("select get_lock('" + link.escape(gtrid) + "', 0)");
    if (rows.empty() || rows[0].empty() || rows[0][0] != std::optional<std::string>("1"))
        throw values::Error("a conversão " + gtrid + " já está em andamento");
}

bool runLockHeld(db::Connection& link, const std::string& gtrid) {
    const auto rows = link.textRows("select is_used_lock('" + link.escape(gtrid) + "')");
    // IS_USED_LOCK gives the holding session's id or NULL, so any value means some session holds
    // it, this one included.
    return !rows.empty() && !rows[0].empty() && rows[0][0].has_value();
}

std::string xaStatement(const char* verb, const BranchId& branch) {
    // For example, "xa commit X'...',X'...',1", with the format written as a decimal number.
    return std::string(verb) + " " + hexLiteral(branch.gtrid) + "," + hexLiteral(branch.bqual) + "," +
           std::to_string(branch.format);
}

bool preparedBranchesOutliveLinks(db::Connection& destination) {
    const auto rows = destination.textRows("select version()");
    if (rows.empty() || rows[0].empty() || !rows[0][0]) return false;
    const std::string& version = *rows[0][0];
    // Only a version string that names MariaDB counts; any other server gives false.
    if (version.find("MariaDB") == std::string::npos) return false;
    int major = 0, minor = 0;
    // The leading major.minor is read: "10.5.12-MariaDB" gives 10 and 5, and so true; "10.4.x"
    // gives false.
    if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) != 2) return false;
    return major > 10 || (major == 10 && minor >= 5);
}

std::vector<BranchId> preparedBranches(db::Connection& destination) {
    return listedBranches(destination).value_or(std::vector<BranchId>{});
}

std::optional<std::vector<BranchId>> listedBranches(db::Connection& destination) {
    std::vector<BranchId> branches;
    std::vector<std::vector<std::optional<std::string>>> rows;
    try {
        rows = destination.textRows("xa recover");
    } catch (const db::BrokenConnection&) {
        throw;
    } catch (const db::SqlError& refused) {
        if (db::meansLinkLost(refused.number())) throw;
        // Any other refusal means the server will not list branches, which is different from
        // listing none.
        return std::nullopt;
    }
    // formatID, gtrid_length, bqual_length, data: the gtrid's bytes, then the bqual's.
    for (const auto& row : rows) {
        // A row with fewer than four columns or a NULL in any of them is skipped.
        if (row.size() < 4 || !row[0] || !row[1] || !row[2] || !row[3]) continue;
        try {
            const long format = std::stol(*row[0]);
            const std::size_t gtridLength = std::stoul(*row[1]);
            const std::size_t bqualLength = std::stoul(*row[2]);
            const std::string& data = *row[3];
            // Lengths reaching past the data are skipped. With gtrid_length 3, bqual_length 2 and
            // data "abcde", the gtrid is "abc" and the bqual is "de".
            if (gtridLength + bqualLength > data.size()) continue;
            branches.push_back(BranchId{data.substr(0, gtridLength), data.substr(gtridLength, bqualLength), format});
        } catch (const std::exception&) {
            continue;  // not a row of ours to read
        }
    }
    return branches;
}

void ensureMarkTable(db::Connection& destination) {
    // With gtrid as the primary key, a second mark for the same run fails.
    destination.executeStatement(std::string("create table if not exists ") + db::quoteIdentifier(kMarkTable) +
                                 " (gtrid varbinary(64) not null primary key, branches int not null,"
                                 " made timestamp not null default current_timestamp) engine=InnoDB");
}

std::string markInsert(db::Connection& destination, const std::string& gtrid, int branches) {
    // The gtrid goes in as an escaped string literal, and the count as a decimal number.
    return std::string("insert into ") + db::quoteIdentifier(kMarkTable) + " (gtrid, branches) values ('" +
           destination.escape(gtrid) + "', " + std::to_string(branches) + ")";
}

}  // namespace conversion
