/*
 * Tracks what became of a table's inserts. refuse counts rows the server turned down. The
 * addWarnings pair counts values the server changed, keeping the first warning's text reworded as
 * if its row had been sent alone. sendRow ties these together: it refuses an oversized statement
 * without sending it, turns a data refusal into a tally entry, rethrows every other SQL failure,
 * and counts warnings after a success.
 */
#include "conversion/InsertTally.h"

#include "db/Error.h"

namespace conversion {

void InsertTally::refuse(const std::string& message) {
    // Post-increment means only the call that finds refused at 0 keeps its message; later refusals
    // are only counted.
    if (refused++ == 0) firstRefusal = message;
}

namespace {
constexpr std::string_view kRowMarker = " at row ";
}  // namespace

unsigned long long warningRow(const std::string& text) {
    const std::size_t at = text.rfind(kRowMarker);
    if (at == std::string::npos) return 0;
    const std::size_t digits = at + kRowMarker.size();
    // Only digits running to the end count: "x at row 7" gives 7, while "x at row 7b" or a bare
    // trailing marker gives 0.
    if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos) return 0;
    return std::stoull(text.substr(digits));
}

std::string asOneRowsText(std::string text) {
    if (warningRow(text) == 0) return text;
    // warningRow found digits after the last marker, so they become 1: "... at row 7" turns into
    // "... at row 1".
    const std::size_t digits = text.rfind(kRowMarker) + kRowMarker.size();
    text.replace(digits, std::string::npos, "1");
    return text;
}

void InsertTally::noteWarnings(db::Connection& connection) { addWarnings(connection.warningCount(), connection); }

void InsertTally::addWarnings(unsigned long long count, db::Connection& connection) {
    if (count == 0) return;
    // adjusted still at 0 marks the first warning, so only then is its text fetched from the
    // server.
    if (adjusted == 0) firstWarning = asOneRowsText(connection.firstWarningText());
    adjusted += static_cast<long long>(count);
}

void InsertTally::addWarnings(unsigned long long count, const std::string& firstText) {
    if (count == 0) return;
    if (adjusted == 0) firstWarning = asOneRowsText(firstText);
    adjusted += static_cast<long long>(count);
}

std::size_t largestStatement(db::Connection& connection) {
    const std::size_t packet = connection.maxPacketBytes();
    return packet > 1 ? packet - 1 : 0;  // the packet also carries the command's byte
}

std::string tooLargeMessage(std::size_t statementBytes, std::size_t packetBytes) {
    return "Registro com " + std::to_string(statementBytes) +
           " bytes, maior que o máximo aceito pelo servidor (max_allowed_packet = " + std::to_string(packetBytes) +
           " bytes)";
}

void sendRow(db::Connection& connection, std::string_view statement, InsertTally& tally) {
    if (statement.size() > largestStatement(connection)) {
        tally.refuse(tooLargeMessage(statement.size(), connection.maxPacketBytes()));
        return;
    }
    try {
        connection.executeStatement(statement);
    } catch (const db::SqlError& failure) {
        // Only a refusal of the row's data is tallied; a failure of any other kind propagates and
        // ends the run.
        if (!failure.refusesRowData()) throw;
        tally.refuse(connection.lastErrorText());
        return;
    }
    tally.noteWarnings(connection);
}

}  // namespace conversion
