// The console's arguments: how an address splits into the panel's fields, how it is written back
// (never with a password), and which arguments are refused before anything connects.

#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace {

struct AddressCase {
    std::string text;
    std::string user, host, port, database;
    std::string written;  // addressText
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.text; }

class ServerAddressText : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddressText, SplitsIntoThePanelsFields) {
    const AddressCase& c = GetParam();
    const app::ServerAddress address = app::parseServerAddress(c.text);
    EXPECT_EQ(address.user, c.user);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.database, c.database);
    EXPECT_EQ(app::addressText(address), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ServerAddressText,
    ::testing::Values(AddressCase{"root@db.example:3309/emp001", "root", "db.example", "3309", "emp001",
                                  "root@db.example:3309/emp001"},
                      // 0 is the server's usual port; hexadecimal is an integer text too
                      AddressCase{"root@localhost:0/emp1", "root", "localhost", "0", "emp1", "root@localhost:3306/emp1"},
                      AddressCase{"root@h:$CEB/emp1", "root", "h", "$CEB", "emp1", "root@h:3307/emp1"},
                      // a user name may hold "@"; the database may hold "/" and "@"
                      AddressCase{"ana@empresa@h:1/emp/a@b", "ana@empresa", "h", "1", "emp/a@b", "ana@empresa@h:1/emp/a@b"},
                      AddressCase{"root@[::1]:3306/emp1", "root", "::1", "3306", "emp1", "root@[::1]:3306/emp1"}));

class RefusedAddress : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedAddress, IsAnArgumentError) {
    EXPECT_THROW(app::parseServerAddress(GetParam()), app::UsageError);
}

INSTANTIATE_TEST_SUITE_P(Texts, RefusedAddress,
                         ::testing::Values("root.h:1/emp1", "root@h/emp1", "root@h:1", "@h:1/emp1", "root@:1/emp1",
                                           "root@h:1/", "root@h:/emp1", "root@h:abc/emp1", "root@h:65536/emp1",
                                           "root@h:-1/emp1", "root@h:1 /emp1", "root@[::1/emp1"));

TEST(CommandLine, TakesEveryOptionInAnyOrderWithOrWithoutEquals) {
    const app::ConsoleOptions options = app::parseCommandLine(
        {"--plan", "--destination=root@d:2/emp2", "--delete", "--source", "ana@s:1/emp1"});
    EXPECT_EQ(app::addressText(options.source), "ana@s:1/emp1");
    EXPECT_EQ(app::addressText(options.destination), "root@d:2/emp2");
    EXPECT_TRUE(options.deleteFirst);
    EXPECT_TRUE(options.plan);
    EXPECT_EQ(options.reportFile, "");

    const app::ConsoleOptions run = app::parseCommandLine(
        {"--source", "ana@s:1/emp1", "--destination", "root@d:2/emp2", "--report", "r.json"});
    EXPECT_FALSE(run.deleteFirst);
    EXPECT_FALSE(run.plan);
    EXPECT_EQ(run.reportFile, "r.json");
}

class RefusedArguments : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(RefusedArguments, AreAnArgumentError) {
    EXPECT_THROW(app::parseCommandLine(GetParam()), app::UsageError);
}

const std::string kSource = "root@s:1/emp1";
const std::string kDestination = "root@d:1/emp2";

INSTANTIATE_TEST_SUITE_P(
    Lists, RefusedArguments,
    ::testing::Values(std::vector<std::string>{"--source", kSource},
                      std::vector<std::string>{"--destination", kDestination},
                      std::vector<std::string>{"--source", kSource, "--destination"},
                      std::vector<std::string>{"--source", kSource, "--source", kSource, "--destination", kDestination},
                      std::vector<std::string>{"--source", kSource, "--destination", kDestination, "--delete=yes"},
                      std::vector<std::string>{"--source", kSource, "--destination", kDestination, "--report="},
                      std::vector<std::string>{"--source", kSource, "--destination", kDestination, "extra"},
                      std::vector<std::string>{"--source", kSource, "--destination", kDestination, "-x"},
                      std::vector<std::string>{"--source", kSource, "--destination", kDestination, "--plan",
                                               "--report", "r.json"}));

}  // namespace
