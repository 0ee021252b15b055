// Texts and bytes arrive byte for byte whatever character set a server gives its sessions by
// itself: a server started with --skip-character-set-client-handshake ignores the client's choice
// at login and gives latin1, as the source, the destination or both. Compared as hex on both sides.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "db/Connection.h"
#include "db/RowStream.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::Row;

// A server whose sessions are latin1 unless a client asks otherwise after login.
const testsupport::ExtraServer* latin1Server = nullptr;

int portOf(bool latin1) { return latin1 ? latin1Server->port() : testsupport::serverPort(); }

// Set up with hex literals, which the test client's own latin1 session does not convert.
const char* const kTable =
    "CREATE TABLE textos (id INT, u VARCHAR(40) CHARACTER SET utf8mb4, l VARCHAR(40) CHARACTER SET latin1, "
    "b VARBINARY(40), t TEXT CHARACTER SET utf8mb4) CHARACTER SET utf8mb4";
const char* const kRows =
    "INSERT INTO textos VALUES "
    // "Ação 😀", "Ação" in latin1, bytes that are no text, "Жук 漢字"
    "(1, X'41C3A7C3A36F20F09F9880', X'41E7E36F', X'00FF80C35C27', X'D096D183D0BA20E6BCA2E5AD97'),"
    // "é ü ñ €" and the same letters in latin1 (no euro there)
    "(2, X'C3A920C3BC20C3B120E282AC', X'E920FC20F1', X'C3A9', X'F09F8E89F09F9AA6');";
const char* const kHex = "SELECT id, HEX(u), HEX(l), HEX(b), HEX(t) FROM textos ORDER BY id";

struct CharsetCase {
    std::string name;
    bool latin1Source;
    bool latin1Destination;
    bool streamed;  // the source's rows come over the stream's own link
};

const CharsetCase kCases[] = {
    {"Latin1Source", true, false, false},
    {"Latin1SourceStreamed", true, false, true},
    {"Latin1Destination", false, true, false},
    {"Latin1DestinationStreamed", false, true, true},
    {"Latin1Both", true, true, false},
    {"Latin1BothStreamed", true, true, true},
};

void copyByteForByte(const CharsetCase& c) {
    testsupport::ScratchDatabase source{"empsrc", portOf(c.latin1Source)};
    testsupport::ScratchDatabase destination{"empdst", portOf(c.latin1Destination)};
    source.sql().exec(std::string(kTable) + ";" + kRows);
    destination.sql().exec(kTable);

    app::DatabaseObjects objects;
    testsupport::RecordingObserver window;
    conversion::RunResult result;
    conversion::CopyOptions options;
    options.streamAbove = c.streamed ? 1 : 2000;
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                              window, destination.name(), source.name(), result, options);

    EXPECT_NE(std::find(window.log.begin(), window.log.end(), "Tabela: textos OK!"), window.log.end());
    for (const std::string& line : window.log) EXPECT_EQ(line.rfind("Valores ajustados", 0), std::string::npos) << line;
    const std::vector<Row> expected = source.sql().rows(kHex);
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(expected[0][1], "41C3A7C3A36F20F09F9880");  // the set-up itself kept the bytes
    EXPECT_EQ(destination.sql().rows(kHex), expected);
}

// Every link takes the utf8mb4 session itself, the stream's own link included.
void everyLinkHasAUtf8mb4Session() {
    testsupport::ScratchDatabase source{"empsrc", latin1Server->port()};
    source.sql().exec("CREATE TABLE t (a INT); INSERT INTO t VALUES (1);");
    const char* const ask = "select @@character_set_client, @@character_set_connection, @@character_set_results";
    // What the server gives a session that does not ask: the fault this guards against.
    ASSERT_EQ(source.sql().rows(ask), (std::vector<Row>{Row{"latin1", "latin1", "latin1"}}));

    db::Connection connection("ConexaoVelmora");
    testsupport::logIn(connection, source.port(), "root", "", source.name());
    EXPECT_EQ(connection.textRows(ask), (std::vector<std::vector<std::optional<std::string>>>{
                                            {"utf8mb4", "utf8mb4", "utf8mb4"}}));

    db::RowStream stream(connection);
    stream.open(ask);
    const std::unique_ptr<db::RowBatch> batch = stream.next();
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->rowCount(), 1u);
    for (std::size_t i = 0; i < 3; ++i) {
        const db::FieldBytes value = batch->field(0, i);
        EXPECT_EQ(std::string(value.data, value.length), "utf8mb4") << i;
    }
}

// One test over the table of cases: the latin1 server is started once.
TEST(CharacterSets, ValuesArriveByteForByteOnEveryLink) {
    testsupport::ExtraServer server({"--character-set-server=latin1", "--collation-server=latin1_swedish_ci",
                                     "--skip-character-set-client-handshake"});
    latin1Server = &server;
    {
        SCOPED_TRACE("EveryLinkHasAUtf8mb4Session");
        everyLinkHasAUtf8mb4Session();
    }
    for (const CharsetCase& c : kCases) {
        SCOPED_TRACE(c.name);
        copyByteForByte(c);
    }
    latin1Server = nullptr;
}

}  // namespace
