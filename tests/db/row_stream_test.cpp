// The streamed read must hand out every row of a select in order, byte for byte with NULL kept
// apart, while keeping only a bounded number of batches ahead of its consumer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/RowStream.h"
#include "tests/support/TestServer.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Row;
using testsupport::ScratchDatabase;

class RowStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        source_.setHostName("127.0.0.1");
        source_.setPort(database_.port());
        source_.setUser("root");
        source_.setDatabase(database_.name());
        source_.connect();
    }

    // Every row the stream hands out, as the test client would read it.
    static std::vector<Row> drain(db::RowStream& stream, std::size_t* batches = nullptr) {
        std::vector<Row> rows;
        while (auto batch = stream.next()) {
            for (std::size_t r = 0; r < batch->rowCount(); ++r) {
                Row& row = rows.emplace_back();
                for (std::size_t c = 0; c < batch->fieldCount(); ++c) {
                    const db::FieldBytes field = batch->field(r, c);
                    if (field.isNull()) row.emplace_back(std::nullopt);
                    else row.emplace_back(std::string(field.bytes()));
                }
            }
            if (batches) ++*batches;
            stream.recycle(std::move(batch));
        }
        return rows;
    }

    void seed(const std::string& table, int rows, const std::string& engine = "InnoDB") {
        database_.sql().exec("create table " + table +
                             " (n int, nome varchar(40), foto blob, quando datetime, valor double) engine=" + engine +
                             "; insert into " + table +
                             " select seq, if(seq % 7 = 0, null, concat('Zoë 李 ', seq)),"
                             " if(seq % 5 = 0, '', concat(x'00ff27', seq, x'5c00')),"
                             " if(seq % 3 = 0, null, '2020-01-01' + interval seq minute), seq / 8"
                             " from seq_1_to_" + std::to_string(rows));
    }

    ScratchDatabase database_{"stream"};
    db::Connection source_{"origem"};
};

TEST_F(RowStreamTest, HandsOutEveryRowInOrderByteForByte) {
    seed("t", 5000);
    db::RowStream::Limits limits;
    limits.rowsPerBatch = 300;
    limits.bytesPerBatch = 8 << 10;  // some batches close on bytes before rows
    limits.batchesAhead = 2;
    db::RowStream stream(source_, limits);
    stream.open("select * from t order by n");
    EXPECT_EQ(stream.fieldNames(), (std::vector<std::string>{"n", "nome", "foto", "quando", "valor"}));
    ASSERT_EQ(stream.fieldOrigins().size(), 5u);
    EXPECT_EQ(stream.fieldOrigins()[2].database, database_.name());
    EXPECT_EQ(stream.fieldOrigins()[2].table, "t");
    EXPECT_EQ(stream.fieldOrigins()[2].column, "foto");

    std::size_t batches = 0;
    EXPECT_EQ(drain(stream, &batches), database_.sql().rows("select * from t order by n"));
    EXPECT_GT(batches, 5000u / 300);
    EXPECT_EQ(stream.rowsRead(), 5000u);

    // The link stays for the next select, computed columns included.
    stream.open("select n * 2, null, '' from t where n <= 3 order by n");
    EXPECT_EQ(drain(stream), (std::vector<Row>{{"2", std::nullopt, ""}, {"4", std::nullopt, ""}, {"6", std::nullopt, ""}}));
    EXPECT_TRUE(stream.fieldOrigins()[0].table.empty());
}

TEST_F(RowStreamTest, ReadsOnlyABoundedNumberOfBatchesAhead) {
    seed("t", 20000);
    db::RowStream::Limits limits;
    limits.rowsPerBatch = 1000;
    limits.batchesAhead = 2;
    db::RowStream stream(source_, limits);
    stream.open("select * from t");
    ASSERT_TRUE(stream.waitForBatch(10s));
    EXPECT_FALSE(stream.waitForEnd(300ms));
    // Two batches waiting and one full in the reader's hands, no more.
    EXPECT_LE(stream.rowsRead(), 3000u);
    EXPECT_EQ(drain(stream).size(), 20000u);
    EXPECT_TRUE(stream.waitForEnd(0ms));
}

// Rows of photos: the batches waiting are bounded by their bytes too, not only by their count, and
// one batch waits whatever its size.
TEST_F(RowStreamTest, ReadsOnlyABoundedNumberOfBytesAhead) {
    database_.sql().exec("create table fotos (n int, foto longblob); "
                         "insert into fotos select seq, repeat(char(64 + seq % 26), 1000000) from seq_1_to_30");
    struct Case {
        const char* what;
        std::size_t bytesAhead;
        std::uint64_t mostRead;  // waiting, plus one in the reader's hands
    };
    for (const Case& c : {Case{"three photos' worth", 3000100, 4}, Case{"less than one photo", 1000, 2}}) {
        SCOPED_TRACE(c.what);
        db::RowStream::Limits limits;
        limits.rowsPerBatch = 1000;
        limits.bytesPerBatch = 1;  // each photo a batch of its own
        limits.batchesAhead = 20;
        limits.bytesAhead = c.bytesAhead;
        db::RowStream stream(source_, limits);
        stream.open("select * from fotos order by n");
        ASSERT_TRUE(stream.waitForBatch(10s));
        EXPECT_FALSE(stream.waitForEnd(500ms));
        EXPECT_LE(stream.rowsRead(), c.mostRead);
        const std::vector<Row> rows = drain(stream);
        ASSERT_EQ(rows.size(), 30u);
        EXPECT_EQ(rows[29][1], std::string(1000000, static_cast<char>(64 + 30 % 26)));
    }
}

// With no bound the whole table is read before the consumer takes a batch, so the same table can
// then be written, even a MyISAM one whose read lock the select held.
TEST_F(RowStreamTest, WithoutABoundReadsTheWholeTableFirst) {
    seed("m", 20000, "MyISAM");
    db::RowStream::Limits limits;
    limits.rowsPerBatch = 1000;
    limits.batchesAhead = 0;
    db::RowStream stream(source_, limits);
    stream.open("select * from m");
    ASSERT_TRUE(stream.waitForEnd(30s));
    EXPECT_EQ(stream.rowsRead(), 20000u);
    source_.executeStatement("set session lock_wait_timeout = 5");
    source_.executeStatement("lock tables m write");
    source_.executeStatement("insert into m (n) values (0)");
    source_.executeStatement("unlock tables");
    EXPECT_EQ(drain(stream).size(), 20000u);
}

TEST_F(RowStreamTest, AsksTheServerToWaitForASlowConsumer) {
    db::RowStream stream(source_);
    stream.open("select @@session.net_write_timeout");
    EXPECT_EQ(drain(stream), (std::vector<Row>{{"86400"}}));
}

TEST_F(RowStreamTest, ARefusedSelectThrowsOnOpen) {
    db::RowStream stream(source_);
    try {
        stream.open("select * from nada");
        ADD_FAILURE() << "opened a table that does not exist";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Erro SQL: Table '" + database_.name() + ".nada' doesn't exist");
        // a refusal, of its kind: the server's number and SQLSTATE, the select, the link kept
        const auto* refusal = dynamic_cast<const db::SqlError*>(&e);
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(dynamic_cast<const db::BrokenConnection*>(&e), nullptr);
        EXPECT_EQ(refusal->number(), db::kNoSuchTable);
        EXPECT_EQ(refusal->sqlState(), "42S02");
        EXPECT_EQ(refusal->statement(), "select * from nada");
    }
}

// The stream's login keeps its kind: a refused login is the server's refusal, a link killed
// between two selects is a lost link on the next one, and the one after logs in again.
TEST_F(RowStreamTest, LoginAndSelectFailuresKeepTheirKind) {
    db::LinkSettings wrongLogin = source_.linkSettings();
    wrongLogin.user = "nobody_here";
    wrongLogin.password = "secret";
    db::RowStream refused(wrongLogin, db::RowStream::Limits{});
    try {
        refused.open("select 1");
        ADD_FAILURE() << "logged in as a user the server lacks";
    } catch (const db::BrokenConnection& e) {
        ADD_FAILURE() << "a refused login taken for a lost link: " << e.what();
    } catch (const db::SqlError& e) {
        EXPECT_EQ(e.number(), 1045u) << e.what();
        EXPECT_EQ(e.sqlState(), "28000");
    }

    db::RowStream stream(source_);
    stream.open("select connection_id()");
    const std::string id = *drain(stream).at(0).at(0);
    database_.sql().exec("kill " + id);
    try {
        stream.open("select 2");
        ADD_FAILURE() << "a killed link took a select";
    } catch (const db::BrokenConnection& e) {
        EXPECT_TRUE(db::meansLinkLost(e.number())) << e.number();
        EXPECT_EQ(e.statement(), "select 2");
    }
    stream.open("select 3");
    EXPECT_EQ(drain(stream), (std::vector<Row>{{"3"}}));
}

// The stream's own link logs in with the connect timeout of the settings it was made from, so a
// server that takes the connection and never speaks cannot hold the copy for ever.
TEST_F(RowStreamTest, LoginGivesUpOnAServerThatNeverAnswers) {
    testsupport::SilentListener silent;
    db::LinkSettings settings = source_.linkSettings();
    settings.port = silent.port();
    settings.connectTimeoutSeconds = 1;
    db::RowStream stream(settings, db::RowStream::Limits{});
    try {
        stream.connect();
        FAIL() << "logged in to a server that never answers";
    } catch (const db::BrokenConnection& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Erro SQL: ", 0), 0u) << e.what();
        EXPECT_TRUE(db::meansLinkLost(e.number())) << e.number();
    }
}

// A stream made from a connection takes all of its settings, the connect timeout too.
TEST_F(RowStreamTest, TakesTheConnectionsTimeout) {
    testsupport::SilentListener silent;
    db::Connection silentSide("s");
    db::LinkSettings settings = source_.linkSettings();
    settings.port = silent.port();
    settings.connectTimeoutSeconds = 1;
    silentSide.setLinkSettings(settings);
    EXPECT_EQ(silentSide.linkSettings().connectTimeoutSeconds, 1u);
    db::RowStream stream(silentSide);
    EXPECT_THROW(stream.connect(), db::BrokenConnection);
}

// Closing in the middle of a large table neither waits for nor reads the rest, and the next
// select works; a link lost in the middle shows as a failure of next().
TEST_F(RowStreamTest, StopsInTheMiddleAndReportsALostLink) {
    seed("t", 100000);
    db::RowStream::Limits limits;
    limits.rowsPerBatch = 500;
    limits.batchesAhead = 1;
    db::RowStream stream(source_, limits);
    stream.open("select * from t");
    ASSERT_NE(stream.next(), nullptr);
    stream.close();
    EXPECT_LT(stream.rowsRead(), 100000u);

    stream.open("select connection_id()");
    const std::string id = *drain(stream).at(0).at(0);
    stream.open("select * from t");
    ASSERT_NE(stream.next(), nullptr);
    database_.sql().exec("kill " + id);
    try {
        while (auto batch = stream.next()) stream.recycle(std::move(batch));
        ADD_FAILURE() << "a killed link read to the end";
    } catch (const db::BrokenConnection& e) {
        EXPECT_EQ(e.statement(), "select * from t");
    }
    stream.open("select count(*) from t");
    EXPECT_EQ(drain(stream), (std::vector<Row>{{"100000"}}));
}

// A failure of the reader's own (no memory for a batch, here its fourth) ends the read, not the
// program: the consumer has the batches read before it, in order, then next() throws it on the
// consumer's thread. The link the reader was cut on is left; the next select logs in again.
TEST_F(RowStreamTest, TheReadersOwnFailureIsThrownToTheConsumer) {
    seed("t", 20000);
    db::RowStream::Limits limits;
    limits.rowsPerBatch = 500;
    limits.batchesAhead = 1;
    db::RowStream stream(source_, limits);
    stream.open("select connection_id()");
    const std::string firstLink = *drain(stream).at(0).at(0);  // its batch is kept for the next read

    int made = 0;
    stream.setBatchMaker([&made]() -> std::unique_ptr<db::RowBatch> {
        if (++made == 3) throw std::bad_alloc();
        return std::make_unique<db::RowBatch>();
    });
    stream.open("select * from t order by n");
    std::size_t rows = 0;
    try {
        while (auto batch = stream.next()) rows += batch->rowCount();  // none handed back: each next one is new
        ADD_FAILURE() << "read to the end without the batches it could not have";
    } catch (const std::bad_alloc&) {
        EXPECT_EQ(rows, 1500u);  // the kept batch and the two made
    }
    EXPECT_THROW(stream.next(), std::bad_alloc);  // asked again, the same answer, never an end of rows

    stream.setBatchMaker(nullptr);
    stream.open("select connection_id()");
    EXPECT_NE(*drain(stream).at(0).at(0), firstLink);
    stream.open("select * from t order by n");
    EXPECT_EQ(drain(stream), database_.sql().rows("select * from t order by n"));
}

}  // namespace
