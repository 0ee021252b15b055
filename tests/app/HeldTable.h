#pragma once
// A destination table whose inserts wait for another client: a trigger updates a gate table that a
// holder keeps locked. An InnoDB table has been emptied in the run's transaction when its insert
// waits; a MyISAM table waits already as the run locks it (its trigger's tables are locked with it).
// So a stop at that moment lands mid-table, whatever the machine's speed; and the wait, for a
// table's metadata lock, would outlast any test: only the stop's interruption ends it. Releasing
// the holder lets the copy go on.

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/TestServer.h"

namespace canceltest {

// The copy's own statements on the held table: its hold, its delete, its inserts. A wait of any
// other statement of the run would be no wait mid-table.
inline constexpr const char* kCopyStatements =
    "(info LIKE 'lock%' OR info LIKE 'delete%' OR info LIKE 'insert%')";

class HeldTable {
public:
    // table: the destination table of `destination` to hold; event: the statements held (INSERT, DELETE).
    // The gate lives on the destination's server, so that a server of a test's own can hold too.
    HeldTable(testsupport::ScratchDatabase& destination, const std::string& table, const std::string& event = "INSERT")
        : destination_(destination), gate_{"gate", destination.port()}, holder_{gate_.port(), gate_.name()} {
        gate_.sql().exec("CREATE TABLE gate (id INT PRIMARY KEY, n INT) ENGINE=InnoDB; INSERT INTO gate VALUES (1, 0)");
        destination.sql().exec("CREATE TRIGGER `held_" + table + "` BEFORE " + event + " ON `" + table +
                               "` FOR EACH ROW UPDATE `" + gate_.name() + "`.gate SET n = n + 1 WHERE id = 1");
        holder_.exec("LOCK TABLES gate WRITE");
    }

    // Whether a statement of the run waits for the holder (another suite's waits are elsewhere).
    bool runWaits() {
        const auto waiting = destination_.sql().value(
            "SELECT COUNT(*) FROM information_schema.processlist WHERE state = 'Waiting for table metadata lock' "
            "AND db = '" + destination_.name() + "' AND " + kCopyStatements);
        return waiting && *waiting != "0";
    }

    // Waits until the run waits for the holder (a generous bound: a slow machine).
    bool waitUntilTheRunWaits() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!runWaits()) {
            if (std::chrono::steady_clock::now() > deadline) {
                for (const auto& row : destination_.sql().rows(
                         "SELECT id, command, state, info FROM information_schema.processlist"))
                    for (const auto& field : row) seen += field.value_or("NULL") + (&field == &row.back() ? "\n" : " | ");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    void release() { holder_.exec("UNLOCK TABLES"); }

    std::string seen;  // the server's process list when the run was not seen waiting

private:
    testsupport::ScratchDatabase& destination_;
    testsupport::ScratchDatabase gate_;
    testsupport::SqlClient holder_;
};

}  // namespace canceltest
