// TIMESTAMP instants between servers in different time zones: a TIMESTAMP copied into a TIMESTAMP
// column keeps its instant (compared as seconds since 1970 on both sides), the 2038 limit and both
// passes of an autumn hour of daylight saving included, while DATETIME, DATE and text columns fed
// from the same TIMESTAMP keep the wall clock the source shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "values/RegionalSettings.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::Row;

const char* const kDaylightZone = "America/New_York";

const testsupport::ExtraServer* utcServer = nullptr;         // --default-time-zone=+00:00
const testsupport::ExtraServer* minusThreeServer = nullptr;  // --default-time-zone=-03:00

// The zone's rules into the server's zone tables, so that its sessions can take the zone by name.
void loadZone(int port, const std::string& zone) {
    const std::string command = "mariadb-tzinfo-to-sql /usr/share/zoneinfo/" + zone + " " + zone;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    std::string sql;
    char buffer[4096];
    while (std::size_t read = fread(buffer, 1, sizeof buffer, pipe)) sql.append(buffer, read);
    if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
    testsupport::SqlClient(port, "mysql").exec(sql);
}

// Instants in UTC: an ordinary one, the TIMESTAMP's upper and lower limits, the hour New York lives
// twice on 3 November 2024 (01:30 EDT, then 01:30 EST), a moment after its spring gap, and the zero.
const char* const kSourceRows = R"(
    SET SESSION time_zone = '+00:00', sql_mode = '';
    INSERT INTO marcas VALUES
      (1, '2010-05-13 20:30:15', '2010-05-13 20:30:15.250', '2010-05-13 20:30:15', '2010-05-13 20:30:15', '2010-05-13 20:30:15'),
      (2, '2038-01-19 03:14:07', '2038-01-19 03:14:07.999', '2038-01-19 03:14:07', '2038-01-19 03:14:07', '2038-01-19 03:14:07'),
      (3, '1970-01-01 00:00:01', '1970-01-01 00:00:01.001', '1970-01-01 00:00:01', '1970-01-01 00:00:01', '1970-01-01 00:00:01'),
      (4, '2024-11-03 05:30:00', '2024-11-03 05:30:00.500', '2024-11-03 05:30:00', '2024-11-03 05:30:00', '2024-11-03 05:30:00'),
      (5, '2024-11-03 06:30:00', '2024-11-03 06:30:00.500', '2024-11-03 06:30:00', '2024-11-03 06:30:00', '2024-11-03 06:30:00'),
      (6, '2024-03-10 07:30:00', '2024-03-10 07:30:00.000', '2024-03-10 07:30:00', '2024-03-10 07:30:00', '2024-03-10 07:30:00'),
      (7, 0, 0, 0, 0, 0);
    SET SESSION time_zone = DEFAULT;)";

const char* const kSourceTable =
    "CREATE TABLE marcas (id INT, ts TIMESTAMP NULL DEFAULT NULL, ms TIMESTAMP(3) NULL DEFAULT NULL, "
    "em_datetime TIMESTAMP NULL DEFAULT NULL, em_data TIMESTAMP NULL DEFAULT NULL, em_texto TIMESTAMP NULL DEFAULT NULL)";
const char* const kDestinationTable =
    "CREATE TABLE marcas (id INT, ts TIMESTAMP NULL DEFAULT NULL, ms TIMESTAMP(3) NULL DEFAULT NULL, "
    "em_datetime DATETIME, em_data DATE, em_texto VARCHAR(30))";

// What each side holds, in its own server's zone: the instants, and the wall clock.
const char* const kInstants = "SELECT id, UNIX_TIMESTAMP(ts), UNIX_TIMESTAMP(ms) FROM marcas ORDER BY id";
const char* const kSourceWallClock =
    "SELECT id, em_datetime, DATE(em_data), "
    "IF(UNIX_TIMESTAMP(em_texto) = 0, '', DATE_FORMAT(em_texto, '%d/%m/%Y %H:%i:%s')) FROM marcas ORDER BY id";
const char* const kDestinationWallClock = "SELECT id, em_datetime, em_data, em_texto FROM marcas ORDER BY id";

struct ZoneCase {
    std::string name;
    bool sourceOnUtcServer;  // else the source is on the -03:00 server and the destination on the +00:00 one
    bool sourceInDaylightZone = false;       // the source server's sessions in New York's zone
    bool destinationInDaylightZone = false;  // the destination server's sessions in New York's zone
    bool streamed = false;
    bool oneInsertPerRow = false;
};

// The server's sessions in another zone for as long as this lives.
class GlobalZone {
public:
    GlobalZone(int port, bool daylight) : port_(port), active_(daylight) {
        testsupport::SqlClient admin(port_);
        saved_ = *admin.value("SELECT @@global.time_zone");
        if (active_) admin.exec(std::string("SET GLOBAL time_zone = '") + kDaylightZone + "'");
    }
    ~GlobalZone() {
        if (active_) testsupport::SqlClient(port_).exec("SET GLOBAL time_zone = '" + saved_ + "'");
    }
    GlobalZone(const GlobalZone&) = delete;
    GlobalZone& operator=(const GlobalZone&) = delete;
    std::string zone() const { return active_ ? kDaylightZone : saved_; }

private:
    int port_;
    bool active_;
    std::string saved_;
};

const ZoneCase kCases[] = {
    {"UtcIntoMinusThree", true},
    {"UtcIntoMinusThreeStreamed", true, false, false, true},
    {"MinusThreeIntoUtc", false},
    {"DaylightSavingIntoMinusThree", true, true, false},
    {"DaylightSavingIntoMinusThreeOneInsertPerRow", true, true, false, false, true},
    {"MinusThreeIntoDaylightSaving", false, false, true},
    {"DaylightSavingIntoDaylightSaving", true, true, true},
};

void copyBetweenZones(const ZoneCase& c) {
    const int sourcePort = (c.sourceOnUtcServer ? utcServer : minusThreeServer)->port();
    const int destinationPort = (c.sourceOnUtcServer ? minusThreeServer : utcServer)->port();
    const GlobalZone sourceZone(sourcePort, c.sourceInDaylightZone);
    const GlobalZone destinationZone(destinationPort, c.destinationInDaylightZone);
    testsupport::ScratchDatabase source{"empsrc", sourcePort};
    testsupport::ScratchDatabase destination{"empdst", destinationPort};
    source.sql().exec(std::string(kSourceTable) + ";" + kSourceRows);
    destination.sql().exec(kDestinationTable);

    app::DatabaseObjects objects;
    objects.regional = values::makeRegionalSettings(",", "dd/MM/yyyy", "HH:mm:ss");
    testsupport::RecordingObserver window;
    conversion::RunResult result;
    conversion::CopyOptions options;
    options.streamAbove = c.streamed ? 1 : 2000;
    options.oneInsertPerRow = c.oneInsertPerRow;
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                              window, destination.name(), source.name(), result, options);

    EXPECT_NE(std::find(window.log.begin(), window.log.end(), "Tabela: marcas OK!"), window.log.end());
    // The DATE column drops the time of day of the six instants, as it does for any date-time; the
    // TIMESTAMP columns lose nothing, the 2038 limit included.
    ASSERT_EQ(result.tables.size(), 1u);
    EXPECT_EQ(result.tables[0].adjusted, 6);
    EXPECT_EQ(result.tables[0].firstWarning, "Data truncated for column 'em_data' at row 1");

    const std::vector<Row> instants = source.sql().rows(kInstants);
    ASSERT_EQ(instants.size(), 7u);
    ASSERT_EQ(instants[1], (Row{"2", "2147483647", "2147483647.999"}));  // the set-up holds the limit
    ASSERT_EQ(instants[6], (Row{"7", "0", "0.000"}));
    EXPECT_EQ(destination.sql().rows(kInstants), instants);
    EXPECT_EQ(destination.sql().rows(kDestinationWallClock), source.sql().rows(kSourceWallClock));
    // The destination session has its own zone back.
    EXPECT_EQ(objects.ConexaoPortaria.textRows("select @@session.time_zone"),
              (std::vector<std::vector<std::optional<std::string>>>{{destinationZone.zone()}}));
}

// One test over the table of cases: the two servers (and their zone tables) are set up once.
TEST(TimeZones, InstantsStayAndWallClocksStay) {
    testsupport::ExtraServer utc({"--default-time-zone=+00:00"});
    testsupport::ExtraServer minusThree({"--default-time-zone=-03:00"});
    for (const auto* server : {&utc, &minusThree}) loadZone(server->port(), kDaylightZone);
    utcServer = &utc;
    minusThreeServer = &minusThree;
    for (const ZoneCase& c : kCases) {
        SCOPED_TRACE(c.name);
        copyBetweenZones(c);
    }
    utcServer = minusThreeServer = nullptr;
}

}  // namespace

#include "tests/support/MysqlFace.h"

namespace {

// A wall clock (a DATETIME, a date-time text) copied into a TIMESTAMP column means the destination's
// own wall clock, also in a table where another column copies a TIMESTAMP's instant and so puts the
// destination session on UTC for the table: both tables below end the same, on every way rows travel,
// values the server cannot read as date-times included (with the same warnings).
TEST(TimeZones, WallClocksIntoTimestampsKeepTheDestinationsClockBesideInstants) {
    testsupport::ExtraServer minusThree({"--default-time-zone=-03:00"});
    const int port = minusThree.port();
    struct Path {
        const char* name;
        bool oneInsertPerRow;
        bool streamed;
        bool mysqlFace;
    };
    const Path paths[] = {{"ArrayBound", false, false, false},
                          {"OneInsertPerRow", true, false, false},
                          {"Streamed", false, true, false},
                          {"MultiRow", false, true, true}};
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        testsupport::ScratchDatabase source{"empsrc", port};
        testsupport::ScratchDatabase destination{"empdst", port};
        source.sql().exec(R"(
            SET SESSION sql_mode = '';
            CREATE TABLE visitas (id INT, entrada DATETIME(6), texto VARCHAR(30), saida TIMESTAMP NULL);
            INSERT INTO visitas VALUES (1, '2024-05-10 08:00:00', '2024-05-10 08:00:00', '2024-05-10 18:00:00'),
                                       (2, '2024-05-10 23:59:59.5', '2024-05-10T21:30:00.25', '1970-01-01 00:00:01'),
                                       (3, NULL, 'não é data', '2024-05-10 18:00:00'),
                                       (4, '1970-01-01 00:00:00', '2024-02-30 10:00:00', '2038-01-19 00:14:07'),
                                       (5, '0000-00-00 00:00:00', '2024-05-10', '2024-11-03 01:30:00'),
                                       (6, '2024-05-10 08:00:00', '2024-5-9 7:05', '2024-05-10 08:00:00');
            CREATE TABLE sozinha (id INT, entrada DATETIME(6), texto VARCHAR(30));
            INSERT INTO sozinha SELECT id, entrada, texto FROM visitas;)");
        destination.sql().exec(R"(
            CREATE TABLE visitas (id INT, entrada TIMESTAMP(6) NULL, texto TIMESTAMP(2) NULL, saida TIMESTAMP NULL);
            CREATE TABLE sozinha (id INT, entrada TIMESTAMP(6) NULL, texto TIMESTAMP(2) NULL);)");
        std::optional<testsupport::MysqlFace> face;
        if (path.mysqlFace) face.emplace(port);

        app::DatabaseObjects objects;
        objects.regional = values::makeRegionalSettings(",", "dd/MM/yyyy", "HH:mm:ss");
        testsupport::RecordingObserver window;
        conversion::RunResult result;
        conversion::CopyOptions options;
        options.oneInsertPerRow = path.oneInsertPerRow;
        options.streamAbove = path.streamed ? 1 : 2000;
        testsupport::logIn(objects.ConexaoVelmora, source.port());
        testsupport::logIn(objects.ConexaoPortaria, face ? face->port() : destination.port());
        conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, window,
                                  destination.name(), source.name(), result, options);

        const char* const clocks = "SELECT id, entrada, texto FROM %s ORDER BY id";
        const std::vector<Row> expected{
            Row{"1", "2024-05-10 08:00:00.000000", "2024-05-10 08:00:00.00"},
            Row{"2", "2024-05-10 23:59:59.500000", "2024-05-10 21:30:00.25"},
            // a NULL stays NULL in a nullable TIMESTAMP, which would take the empty text only as its zero
            Row{"3", std::nullopt, "0000-00-00 00:00:00.00"},
            Row{"4", "1970-01-01 00:00:00.000000", "0000-00-00 00:00:00.00"},
            Row{"5", "0000-00-00 00:00:00.000000", "2024-05-10 00:00:00.00"},
            Row{"6", "2024-05-10 08:00:00.000000", "2024-05-09 07:05:00.00"},
        };
        for (const char* table : {"sozinha", "visitas"}) {
            SCOPED_TRACE(table);
            char select[80];
            std::snprintf(select, sizeof select, clocks, table);
            EXPECT_EQ(destination.sql().rows(select), expected);
        }
        EXPECT_EQ(destination.sql().rows("SELECT id, UNIX_TIMESTAMP(saida) FROM visitas ORDER BY id"),
                  source.sql().rows("SELECT id, UNIX_TIMESTAMP(saida) FROM visitas ORDER BY id"));
        // The same values adjusted in both, with the same first warning.
        ASSERT_EQ(result.tables.size(), 2u);
        EXPECT_EQ(result.tables[0].adjusted, 3);
        EXPECT_EQ(result.tables[1].adjusted, result.tables[0].adjusted);
        EXPECT_EQ(result.tables[1].firstWarning, result.tables[0].firstWarning);
        EXPECT_EQ(objects.ConexaoPortaria.textRows("select @@session.time_zone"),
                  (std::vector<std::vector<std::optional<std::string>>>{{"-03:00"}}));
    }
}

}  // namespace
