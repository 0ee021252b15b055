#pragma once
// What became of a table's inserts beyond the rows taken: the rows the server refused for their
// data, and the values it changed on the way in (its warnings). Any other failure of an insert (a
// lost link, no right, a read-only server, a full disk, a lock wait ...) is no refusal: it leaves
// and ends the run.

#include <cstddef>
#include <string>
#include <string_view>

#include "db/Connection.h"

namespace conversion {

struct InsertTally {
    long long refused = 0;
    std::string firstRefusal;  // the server's text for the first refused row
    long long adjusted = 0;
    std::string firstWarning;  // the server's text for the first value it changed

    void refuse(const std::string& message);
    // After a statement the server took: counts its warnings, keeping the first one's text.
    void noteWarnings(db::Connection& connection);
    // The same for a statement whose warning count came otherwise; asks for the text when needed.
    void addWarnings(unsigned long long count, db::Connection& connection);
    // Warnings counted elsewhere, with the first one's text as the server wrote it.
    void addWarnings(unsigned long long count, const std::string& firstText);
};

// A statement of many rows numbers its rows in a warning ("... at row 7"); the same row sent alone
// is row 1. The text as the row alone gets it.
std::string asOneRowsText(std::string text);
// The row a warning's text names ("... at row 7" gives 7), or 0.
unsigned long long warningRow(const std::string& text);

// The largest statement that fits the server's packet limit.
std::size_t largestStatement(db::Connection& connection);

// The refusal of a row whose statement is larger than the server accepts; it is never sent, since
// the server would drop the link.
std::string tooLargeMessage(std::size_t statementBytes, std::size_t packetBytes);

// Sends one row's insert; a refusal of its data goes to the tally, any other failure leaves.
void sendRow(db::Connection& connection, std::string_view statement, InsertTally& tally);

}  // namespace conversion
