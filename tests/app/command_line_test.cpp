// The console's arguments: how an address splits into the panel's fields, how it is written back
// (never with a password), and which arguments are refused before anything connects.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ConsoleSide.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

// One address text, the fields it must split into, and its form once written back. The port field
// keeps the text as typed, while the written form carries the resolved number.
struct AddressCase {
    std::string text;
    std::string user, host, port, database;
    std::string written;  // addressText
};

// Names each instance by its input text in gtest's output.
void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.text; }

class ServerAddressText : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddressText, SplitsIntoThePanelsFields) {
    const AddressCase& c = GetParam();
    // The address is parsed, then each field is compared, and then it is written back with
    // addressText.
    const app::ServerAddress address = app::parseServerAddress(c.text);
    EXPECT_EQ(address.user, c.user);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.database, c.database);
    EXPECT_EQ(app::addressText(address), c.written);
}

// The cases show how the split works. A port of "0" is written back as 3306. A missing port is
// written as 3306. "@" may appear both before the host and after the "/" that follows it. A socket
// option is written in parentheses with its %20 decoded to a space.
INSTANTIATE_TEST_SUITE_P(
    Texts, ServerAddressText,
    ::testing::Values(AddressCase{"root@db.example:3309/emp001", "root", "db.example", "3309", "emp001",
                                  "root@db.example:3309/emp001"},
                      // 0 is the server's usual port; hexadecimal is an integer text too
                      AddressCase{"root@localhost:0/emp1", "root", "localhost", "0", "emp1", "root@localhost:3306/emp1"},
                      AddressCase{"root@h:$CEB/emp1", "root", "h", "$CEB", "emp1", "root@h:3307/emp1"},
                      // a user name may hold "@"; the database may hold "/" and "@"
                      AddressCase{"ana@empresa@h:1/emp/a@b", "ana@empresa", "h", "1", "emp/a@b", "ana@empresa@h:1/emp/a@b"},
                      AddressCase{"root@[::1]:3306/emp1", "root", "::1", "3306", "emp1", "root@[::1]:3306/emp1"},
                      // the port may be left out, as the MySQL tools allow
                      AddressCase{"root@h/emp1", "root", "h", "", "emp1", "root@h:3306/emp1"},
                      AddressCase{"root@[::1]/emp1", "root", "::1", "", "emp1", "root@[::1]:3306/emp1"},
                      // options follow a "?" and are not part of the database's name nor of the text written
                      AddressCase{"root@h:1/emp/a@b?ssl-mode=REQUIRED", "root", "h", "1", "emp/a@b",
                                  "root@h:1/emp/a@b"},
                      AddressCase{"root@localhost/emp1?socket=/run/my%20sql/s", "root", "localhost", "", "emp1",
                                  "root@localhost/emp1 (socket /run/my sql/s)"}));

// A password after the user's first ":", as connection URIs take it; user, password and database
// %-decoded. The address as written back (the report's, the plan's) never holds the password.
struct PasswordCase {
    // An empty optional means no ":" followed the user; an empty string means a ":" with nothing
    // after it. The two must stay distinct.
    std::string text;
    std::string user;
    std::optional<std::string> password;
    std::string database;
    std::string written;
};

void PrintTo(const PasswordCase& c, std::ostream* out) { *out << c.text; }

class AddressWithPassword : public ::testing::TestWithParam<PasswordCase> {};

// Besides the parsed fields, neither serverText nor withoutPassword on the raw text may contain
// the password. This holds even when the password was %-encoded in the input.
TEST_P(AddressWithPassword, IsTakenAndNeverWrittenBack) {
    const PasswordCase& c = GetParam();
    const app::ServerAddress address = app::parseServerAddress(c.text);
    EXPECT_EQ(address.user, c.user);
    EXPECT_EQ(address.password, c.password);
    EXPECT_EQ(address.database, c.database);
    EXPECT_EQ(app::addressText(address), c.written);
    EXPECT_EQ(app::serverText(address).find("S3cret"), std::string::npos);
    EXPECT_EQ(app::withoutPassword(c.text).find("S3cret"), std::string::npos);
}

// In the fourth case, the host follows the last "@", so the password keeps "@:x". In the fifth
// case, %40, %3A, %2F, %25 and %3F decode to "@", ":", "/", "%" and "?". The written form shows
// the decoded user and database as they are, without encoding them again.
INSTANTIATE_TEST_SUITE_P(
    Texts, AddressWithPassword,
    ::testing::Values(
        PasswordCase{"ro:S3cretPW@127.0.0.1:3500/emp001", "ro", "S3cretPW", "emp001", "ro@127.0.0.1:3500/emp001"},
        PasswordCase{"ro:@h/emp1", "ro", "", "emp1", "ro@h:3306/emp1"},  // an empty password is a password
        PasswordCase{"ro@h/emp1", "ro", std::nullopt, "emp1", "ro@h:3306/emp1"},
        // "@" and ":" in the password, as typed or encoded; "/" only encoded
        PasswordCase{"ro:S3cret@:x@h/emp1", "ro", "S3cret@:x", "emp1", "ro@h:3306/emp1"},
        PasswordCase{"r%40o%3Ab:S3cret%2F%25@h:1/emp%3Fx", "r@o:b", "S3cret/%", "emp?x", "r@o:b@h:1/emp?x"},
        PasswordCase{"ro:S3cret@h:1/emp%3Fx?ssl-mode=REQUIRED", "ro", "S3cret", "emp?x", "ro@h:1/emp?x"}));

// A refused address is named in the message without its password.
TEST(AddressWithPassword, ARefusalNeverShowsThePassword) {
    // These three are refused for a bad port, a "%" lacking its second digit, and an unknown
    // option. Each message must start with the address with its password as "***". rfind at
    // position 0 tests that the message starts with it.
    for (const std::string text : {"ro:S3cret@h:abc/emp1", "ro:S3cret%4@h/emp1", "ro:S3cret@h/emp1?x=1"}) {
        try {
            app::parseServerAddress(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const app::UsageError& failure) {
            const std::string message = failure.what();
            EXPECT_EQ(message.find("S3cret"), std::string::npos) << message;
            EXPECT_EQ(message.rfind("endereço 'ro:***@h", 0), 0u) << message;
        }
    }
    // True as soon as either side's address holds a password.
    EXPECT_TRUE(app::passwordOnCommandLine(
        app::parseCommandLine({"--source", "a@h/emp1", "--destination", "b:S3cret@h/emp2"})));
    EXPECT_FALSE(
        app::passwordOnCommandLine(app::parseCommandLine({"--source", "a@h/emp1", "--destination", "b@h/emp2"})));
}

// The program's own arguments lose the passwords, character for character, and nothing else.
TEST(AddressWithPassword, HidePasswordsWritesOverThemInTheArguments) {
    // The pointers come from the strings' own buffers, so hidePasswords writes into texts in
    // place.
    std::vector<std::string> texts = {"--source",      "ro:S3cret@h/emp1", "--destination=rw:P%40ss@h:1/emp2",
                                      "--report",      "a:b@c/d",          "--plan",
                                      "--destination", "ana@h/emp:1"};
    std::vector<char*> arguments;
    for (std::string& text : texts) arguments.push_back(text.data());
    app::hidePasswords(static_cast<int>(arguments.size()), arguments.data());
    // Each password character becomes an "x", so lengths stay the same. The encoded "P%40ss" is 6
    // characters and becomes six x's. The joined "--destination=" form is handled too. The
    // --report value is left alone although it looks like an address, and so is a ":" that appears
    // only in the database.
    EXPECT_EQ(texts, (std::vector<std::string>{"--source", "ro:xxxxxx@h/emp1", "--destination=rw:xxxxxx@h:1/emp2",
                                               "--report", "a:b@c/d", "--plan", "--destination", "ana@h/emp:1"}));
}

// The refusals cover a missing "@", a missing database, an empty user, host, database or port, a
// non-numeric port, a port of 65536 or of -1, a space, an unclosed bracket, and text after "]".
class RefusedAddress : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedAddress, IsAnArgumentError) {
    EXPECT_THROW(app::parseServerAddress(GetParam()), app::UsageError);
}

INSTANTIATE_TEST_SUITE_P(Texts, RefusedAddress,
                         ::testing::Values("root.h:1/emp1", "root@h:1", "@h:1/emp1", "root@:1/emp1",
                                           "root@h:1/", "root@h:/emp1", "root@h:abc/emp1", "root@h:65536/emp1",
                                           "root@h:-1/emp1", "root@h:1 /emp1", "root@[::1/emp1", "root@[::1]x/emp1"));

TEST(AddressOptions, GiveTheTlsSettingsAndTheSocket) {
    const app::ServerAddress address = app::parseServerAddress(
        "root@h:1/emp1?ssl-mode=verify_identity&ssl-ca=/c/ca.pem&ssl-capath=/c&ssl-cert=/c/me.pem"
        "&ssl-key=/c/a%26b.key");
    // The mode is taken in any case and stored in capitals.
    EXPECT_EQ(address.options.sslMode, "VERIFY_IDENTITY");  // any case, written as MySQL writes it
    EXPECT_EQ(address.options.sslCa, "/c/ca.pem");
    EXPECT_EQ(address.options.sslCapath, "/c");
    EXPECT_EQ(address.options.sslCert, "/c/me.pem");
    // %26 is decoded only inside the value, so it does not split the options at "&".
    EXPECT_EQ(address.options.sslKey, "/c/a&b.key");
    EXPECT_EQ(address.options.socket, std::nullopt);
    EXPECT_EQ(app::parseServerAddress("root@localhost/emp1?socket=/tmp/s").options.socket, "/tmp/s");
}

// name becomes the instance's test name; why is the part of the message between the parentheses.
struct RefusedOption {
    const char* name;
    std::string address;
    std::string why;  // in the message, which names what is wrong
};

void PrintTo(const RefusedOption& c, std::ostream* out) { *out << c.name; }

class RefusedAddressOption : public ::testing::TestWithParam<RefusedOption> {};

TEST_P(RefusedAddressOption, IsAnArgumentErrorNamingIt) {
    const RefusedOption& c = GetParam();
    try {
        app::parseServerAddress(c.address);
        ADD_FAILURE() << "accepted";
    } catch (const app::UsageError& failure) {
        // The whole message is checked: the address as typed, the reason, and then the form an
        // address must have.
        EXPECT_EQ(std::string(failure.what()),
                  "endereço '" + c.address + "' inválido (" + c.why +
                      "); a forma é USUÁRIO[:SENHA]@SERVIDOR[:PORTA]/BANCO[?OPÇÃO=VALOR&...]");
    }
}

// Among the refusals, a socket option requires the host to be localhost and the address to name no
// port.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedAddressOption,
    ::testing::Values(
        RefusedOption{"UnknownOption", "root@h/emp1?sslmode=REQUIRED", "opção desconhecida 'sslmode'"},
        RefusedOption{"BadMode", "root@h/emp1?ssl-mode=SOMETIMES",
                      "ssl-mode 'SOMETIMES' inválido; use DISABLED, PREFERRED, REQUIRED, VERIFY_CA ou VERIFY_IDENTITY"},
        RefusedOption{"NoValue", "root@h/emp1?ssl-ca", "opção 'ssl-ca' sem valor"},
        RefusedOption{"EmptyValue", "root@h/emp1?ssl-ca=", "opção 'ssl-ca' sem valor"},
        RefusedOption{"Repeated", "root@h/emp1?ssl-ca=a&ssl-ca=b", "opção 'ssl-ca' repetida"},
        RefusedOption{"EmptyOption", "root@h/emp1?ssl-ca=a&", "opção sem nome"},
        RefusedOption{"BadPercent", "root@h/emp1?ssl-ca=a%2", "'%' sem dois dígitos hexadecimais em 'a%2'"},
        RefusedOption{"SocketWithAnotherHost", "root@127.0.0.1/emp1?socket=/tmp/s", "socket= pede o host localhost"},
        RefusedOption{"SocketWithAPort", "root@localhost:3306/emp1?socket=/tmp/s", "socket= não leva porta"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, TakesEveryOptionInAnyOrderWithOrWithoutEquals) {
    // Options may come in any order, with their value either after "=" or as the next argument.
    const app::ConsoleOptions options = app::parseCommandLine(
        {"--plan", "--destination=root@d:2/emp2", "--delete", "--source", "ana@s:1/emp1"});
    EXPECT_EQ(app::addressText(options.source), "ana@s:1/emp1");
    EXPECT_EQ(app::addressText(options.destination), "root@d:2/emp2");
    EXPECT_TRUE(options.deleteFirst);
    EXPECT_TRUE(options.plan);
    // With no --report, the report file is the empty string, and both flags stay false when
    // absent.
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

// The refusals cover a missing source or destination, a missing value, a repeated option, a value
// on a flag, an empty value, and a stray or unknown argument. They also cover --plan with
// --report, --no-defaults with an option file, both option files together, and --print-defaults
// given with an address, with --no-defaults, or with a value.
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
                                               "--report", "r.json"},
                      std::vector<std::string>{"--source", kSource, "--destination", kDestination, "--no-defaults",
                                               "--defaults-file", "my.cnf"},
                      std::vector<std::string>{"--source", kSource, "--destination", kDestination, "--defaults-file="},
                      std::vector<std::string>{"--source", kSource, "--destination", kDestination, "--no-defaults=1"},
                      std::vector<std::string>{"--source", kSource, "--destination", kDestination,
                                               "--defaults-extra-file", "a.cnf", "--defaults-file", "b.cnf"},
                      std::vector<std::string>{"--defaults-extra-file", "a.cnf", "--no-defaults", "--print-defaults"},
                      std::vector<std::string>{"--source", kSource, "--destination", kDestination,
                                               "--defaults-extra-file="},
                      std::vector<std::string>{"--print-defaults", "--source", kSource},
                      std::vector<std::string>{"--print-defaults=1"}));

TEST(CommandLine, ChoosesTheOptionFiles) {
    // With no option-file argument, the standard files are read. --defaults-file makes that file
    // the only one, with its path kept, and --no-defaults reads none.
    EXPECT_EQ(app::parseCommandLine({"--source", kSource, "--destination", kDestination}).optionFiles.kind,
              db::OptionFileChoice::Kind::Standard);
    const app::ConsoleOptions only =
        app::parseCommandLine({"--defaults-file", "/x/my.cnf", "--source", kSource, "--destination", kDestination});
    EXPECT_EQ(only.optionFiles.kind, db::OptionFileChoice::Kind::Only);
    EXPECT_EQ(only.optionFiles.file, "/x/my.cnf");
    EXPECT_EQ(app::parseCommandLine({"--source", kSource, "--destination", kDestination, "--no-defaults"})
                  .optionFiles.kind,
              db::OptionFileChoice::Kind::None);
}

TEST(CommandLine, TakesAnExtraOptionFileAndPrintDefaultsAlone) {
    const app::ConsoleOptions extra = app::parseCommandLine(
        {"--source", kSource, "--defaults-extra-file=/x/extra.cnf", "--destination", kDestination});
    // An extra file still reads the standard ones, plus the one named.
    EXPECT_EQ(extra.optionFiles.kind, db::OptionFileChoice::Kind::Standard);
    EXPECT_EQ(extra.optionFiles.extraFile, "/x/extra.cnf");
    EXPECT_FALSE(extra.printDefaults);
    // --print-defaults needs no source or destination, and it takes the --defaults-file choice.
    const app::ConsoleOptions print = app::parseCommandLine({"--print-defaults", "--defaults-file", "/x/my.cnf"});
    EXPECT_TRUE(print.printDefaults);
    EXPECT_EQ(print.optionFiles.kind, db::OptionFileChoice::Kind::Only);
    EXPECT_EQ(print.optionFiles.file, "/x/my.cnf");
}

TEST(CommandLine, PrintDefaultsShowsEachSideAndMasksThePassword) {
    db::ClientOptions source;
    source.port = "3309";
    source.password = "S3gredo";
    source.sslMode = "REQUIRED";
    db::ClientOptions destination;
    destination.host = "h";
    destination.user = "u";
    // There is one line per side, listing only the values that were set. The seven-character
    // password shows as "*****", so its length is not revealed.
    EXPECT_EQ(app::printDefaultsText(source, destination),
              "origem: --port=3309 --password=***** --ssl-mode=REQUIRED\n"
              "destino: --host=h --user=u\n");
}

// MYSQL_TCP_PORT and MYSQL_PWD reach a side only past the address and the files.
TEST(ConsoleSide, TheMysqlVariablesComeLast) {
    // Each side below has a different source for its port: the address's port 1 beats the files'
    // 3310, and 3310 beats MYSQL_TCP_PORT's 4406, which is used only when neither gives one.
    testsupport::ScopedEnvironment environment;
    environment.set("MYSQL_TCP_PORT", "4406");
    environment.set("MYSQL_PWD", "env-pwd");
    db::ClientOptions files;
    files.port = "3310";
    const app::ConsoleSide addressPort =
        app::resolveConsoleSide(app::parseServerAddress("ana@h:1/emp1"), db::withEnvironment(files));
    const app::ConsoleSide filesPort =
        app::resolveConsoleSide(app::parseServerAddress("ana@h/emp1"), db::withEnvironment(files));
    const app::ConsoleSide environmentPort =
        app::resolveConsoleSide(app::parseServerAddress("ana@h/emp1"), db::withEnvironment({}));
    EXPECT_EQ(app::addressText(addressPort.address), "ana@h:1/emp1");
    EXPECT_EQ(app::addressText(filesPort.address), "ana@h:3310/emp1");
    EXPECT_EQ(app::addressText(environmentPort.address), "ana@h:4406/emp1");
    // MYSQL_PWD becomes the side's password when no file gives one.
    EXPECT_EQ(environmentPort.filePassword, "env-pwd");
}

// What the option files add to an address: the address's own values win.
TEST(ConsoleSide, TheFilesFillWhatTheAddressLeavesOut) {
    db::ClientOptions files;
    files.port = "3310";
    files.socket = "/run/s";
    files.sslMode = "VERIFY_CA";
    files.sslCa = "/files/ca.pem";
    files.password = "p";
    files.user = "files-user";
    files.host = "files-host";

    // The address's user and host stand. The files fill the port, the TLS settings and the
    // password.
    const app::ConsoleSide remote = app::resolveConsoleSide(app::parseServerAddress("ana@h/emp1"), files);
    EXPECT_EQ(app::addressText(remote.address), "ana@h:3310/emp1");  // the address's user and host stand
    EXPECT_EQ(remote.tls.mode, db::SslMode::VerifyCa);
    EXPECT_EQ(remote.tls.ca, "/files/ca.pem");
    EXPECT_EQ(remote.filePassword, "p");

    const app::ConsoleSide typed =
        app::resolveConsoleSide(app::parseServerAddress("ana@h:1/emp1?ssl-mode=DISABLED&ssl-ca=/mine.pem"), files);
    EXPECT_EQ(app::addressText(typed.address), "ana@h:1/emp1");
    EXPECT_EQ(typed.tls.mode, db::SslMode::Disabled);
    EXPECT_EQ(typed.tls.ca, "/mine.pem");

    // The files' socket serves "localhost" only when the address names no port.
    EXPECT_EQ(app::addressText(app::resolveConsoleSide(app::parseServerAddress("ana@localhost/emp1"), files).address),
              "ana@localhost/emp1 (socket /run/s)");
    EXPECT_EQ(
        app::addressText(app::resolveConsoleSide(app::parseServerAddress("ana@localhost:3309/emp1"), files).address),
        "ana@localhost:3309/emp1");
    // Without one from the files, "localhost" without a port is still the local server's socket, as
    // the MySQL clients take it on Linux (MYSQL_UNIX_PORT, else the client library's own); on
    // Windows TCP, as theirs.
    auto localhost = [](const char* address) {
        return app::serverText(app::resolveConsoleSide(app::parseServerAddress(address), {}).address);
    };
    testsupport::ScopedEnvironment environment;
    // nullptr unsets MYSQL_UNIX_PORT for the checks that follow.
    environment.set("MYSQL_UNIX_PORT", nullptr);
#ifdef _WIN32
    EXPECT_EQ(localhost("ana@localhost/emp1"), "ana@localhost:3306");
#else
    EXPECT_EQ(localhost("ana@localhost/emp1"), "ana@localhost (socket /run/mysqld/mysqld.sock)");
    environment.set("MYSQL_UNIX_PORT", "/run/outro/mysqld.sock");
    EXPECT_EQ(localhost("ana@localhost/emp1"), "ana@localhost (socket /run/outro/mysqld.sock)");
#endif
    EXPECT_EQ(localhost("ana@localhost:0/emp1"), "ana@localhost:3306");
    EXPECT_EQ(localhost("ana@127.0.0.1/emp1"), "ana@127.0.0.1:3306");

    // Bad values from the files are refused with the same UsageError as typed ones.
    db::ClientOptions badPort;
    badPort.port = "x";
    EXPECT_THROW(app::resolveConsoleSide(app::parseServerAddress("ana@h/emp1"), badPort), app::UsageError);
    db::ClientOptions badMode;
    badMode.sslMode = "SOMETIMES";
    EXPECT_THROW(app::resolveConsoleSide(app::parseServerAddress("ana@h/emp1"), badMode), app::UsageError);
}

TEST(ConsoleSide, MessagesNameTheSideAndItsServer) {
    const app::ServerAddress address = app::parseServerAddress("root@10.1.1.1/emp1");
    // The message names the side and its server as user@host:port, without the database. The run's
    // "Erro SQL: " prefix is dropped.
    EXPECT_EQ(app::sideMessage("Origem", address, "Erro SQL: Access denied for user"),
              "Origem root@10.1.1.1:3306: Access denied for user");
    EXPECT_EQ(app::sideMessage("Destino", address, "Banco de dados de empresa 'x' não encontrado"),
              "Destino root@10.1.1.1:3306: Banco de dados de empresa 'x' não encontrado");
}

}  // namespace
