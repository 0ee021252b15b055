#include "conversion/InsertTally.h"

#include "db/Error.h"

namespace conversion {

void InsertTally::refuse(const std::string& message) {
    if (refused++ == 0) firstRefusal = message;
}

namespace {

// A statement of many rows numbers its rows in a warning ("... at row 7"); the same row sent alone
// is row 1. The text is kept as the row alone gets it, whichever way the rows travelled.
std::string asOneRowsText(std::string text) {
    static constexpr std::string_view marker = " at row ";
    const std::size_t at = text.rfind(marker);
    if (at == std::string::npos) return text;
    const std::size_t digits = at + marker.size();
    if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos) return text;
    text.replace(digits, std::string::npos, "1");
    return text;
}

}  // namespace

void InsertTally::noteWarnings(db::Connection& connection) {
    const unsigned int count = connection.warningCount();
    if (count == 0) return;
    if (adjusted == 0) firstWarning = asOneRowsText(connection.firstWarningText());
    adjusted += count;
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
        if (!failure.refusesRowData()) throw;
        tally.refuse(connection.lastErrorText());
        return;
    }
    tally.noteWarnings(connection);
}

}  // namespace conversion
