// Option files read as the MySQL tools read them: one line's rules as a table, then whole files:
// includes, which group wins, a bare password, and the TLS settings they give.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "db/OptionFiles.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

struct LineCase {
    const char* name;
    std::string text;  // under a "[client]" line
    std::string option;
    std::optional<std::string> value;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class OptionLineRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(OptionLineRules, GiveTheNameAndValue) {
    const LineCase& c = GetParam();
    const db::ParsedOptionText parsed = db::parseOptionText("[client]\n" + c.text + "\n", "t.cnf");
    ASSERT_EQ(parsed.lines.size(), 1u);
    EXPECT_EQ(parsed.lines[0].group, "client");
    EXPECT_EQ(parsed.lines[0].name, c.option);
    EXPECT_EQ(parsed.lines[0].value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OptionLineRules,
    ::testing::Values(
        LineCase{"Plain", "user=ana", "user", "ana"},
        LineCase{"BlanksAroundTheEqualsAndTheLine", "  user  =  ana  ", "user", "ana"},
        LineCase{"UnderscoreIsADash", "ssl_ca=/x/ca.pem", "ssl-ca", "/x/ca.pem"},
        LineCase{"LoosePrefixDropped", "loose-ssl-mode=REQUIRED", "ssl-mode", "REQUIRED"},
        LineCase{"NameInAnyCase", "PassWord=x", "password", "x"},
        LineCase{"BareName", "password", "password", std::nullopt},
        LineCase{"EmptyValue", "password=", "password", ""},
        LineCase{"CommentAfterTheValue", "password=abc # the old one", "password", "abc"},
        LineCase{"HashInsideDoubleQuotes", "password=\"a#b c\"", "password", "a#b c"},
        LineCase{"HashInsideSingleQuotes", "password='a#b'", "password", "a#b"},
        LineCase{"QuotesKeepBlanks", "password=' x '", "password", " x "},
        LineCase{"UnmatchedQuoteKept", "password='abc", "password", "'abc"},
        LineCase{"EscapesInAValue", R"(password=a\tb\nc\sd\\e\"f\'g)", "password", "a\tb\nc d\\e\"f'g"},
        LineCase{"EscapedQuoteInsideQuotes", R"(password="a\"#b")", "password", "a\"#b"},
        LineCase{"UnknownEscapeKeepsTheBackslash", R"(socket=C:\mysql\x)", "socket", "C:\\mysql\\x"},
        LineCase{"SecondEqualsBelongsToTheValue", "password=a=b", "password", "a=b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptionText, SkipsCommentsAndBlankLinesAndKeepsGroupsInLowercase) {
    const db::ParsedOptionText parsed =
        db::parseOptionText("# comment\n; comment too\n\n[Client]\r\nuser=a\r\n[ conversor-source ]\nport=1\n",
                            "t.cnf");
    ASSERT_EQ(parsed.lines.size(), 2u);
    EXPECT_EQ(parsed.lines[0].group, "client");
    EXPECT_EQ(parsed.lines[0].value, "a");  // the "\r" of a Windows line end is not part of it
    EXPECT_EQ(parsed.lines[1].group, "conversor-source");
}

struct BadText {
    const char* name;
    std::string text;
    std::string message;
};

void PrintTo(const BadText& c, std::ostream* out) { *out << c.name; }

class RefusedOptionText : public ::testing::TestWithParam<BadText> {};

TEST_P(RefusedOptionText, NamesTheFileAndLine) {
    try {
        db::parseOptionText(GetParam().text, "my.cnf");
        ADD_FAILURE() << "accepted";
    } catch (const db::OptionFileError& failure) {
        EXPECT_EQ(std::string(failure.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedOptionText,
    ::testing::Values(BadText{"OptionBeforeAnyGroup", "\nuser=a\n", "my.cnf:2: opção antes de qualquer [grupo]"},
                      BadText{"GroupWithoutClose", "[client\n", "my.cnf:1: grupo sem ']'"},
                      BadText{"UnknownDirective", "!inclue x\n", "my.cnf:1: diretiva desconhecida: !inclue"},
                      BadText{"IncludeWithoutPath", "!include\n", "my.cnf:1: !include sem caminho"},
                      BadText{"NoName", "[client]\n=x\n", "my.cnf:2: opção sem nome"}),
    [](const auto& info) { return std::string(info.param.name); });

using testsupport::setEnvironmentVariable;

// Where a user's own option file is: ~/.my.cnf; on Windows, my.ini in the Windows folder.
// The extra file comes before ~/.my.cnf; on Windows after every standard file, the Windows folder's
// first. Windows has no empty environment variable: setting one empty removes it.
#ifdef _WIN32
constexpr const char* kUserFolderVariable = "WINDIR";
constexpr const char* kUserFile = "my.ini";
constexpr bool kExtraFileBeforeUsers = false;
constexpr bool kEmptyVariablesExist = false;
#else
constexpr const char* kUserFolderVariable = "HOME";
constexpr const char* kUserFile = ".my.cnf";
constexpr bool kExtraFileBeforeUsers = true;
constexpr bool kEmptyVariablesExist = true;
#endif

// Files in a folder of their own, removed afterwards.
class OptionFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = "conversor-cnf-" + std::to_string(std::random_device{}());
        folder_ = (std::filesystem::temp_directory_path() / name).string();
        ASSERT_TRUE(std::filesystem::create_directory(folder_));
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = folder_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
        return path;
    }

    std::string folder_;
};

TEST_F(OptionFiles, ASidesGroupWinsOverConversorWhichWinsOverClientWhereverTheyStand) {
    const std::string first = write("first.cnf",
                                    "[conversor-source]\nport=3\n[conversor]\nport=2\nuser=conv\n[client]\n"
                                    "port=1\nuser=cli\nhost=h\n[mysqldump]\nuser=other\n");
    // A later file wins within a group, and a bare password forgets an earlier one.
    const std::string second = write("second.cnf", "[client]\nhost=h2\npassword=p\n[conversor]\npassword\n");
    const db::ClientOptions source = db::readClientOptions({first, second}, db::optionGroupsFor("source"));
    EXPECT_EQ(source.port, "3");
    EXPECT_EQ(source.user, "conv");
    EXPECT_EQ(source.host, "h2");
    EXPECT_EQ(source.password, std::nullopt);
    const db::ClientOptions destination = db::readClientOptions({first, second}, db::optionGroupsFor("destination"));
    EXPECT_EQ(destination.port, "2");
    EXPECT_TRUE(source.askPassword);  // the bare one asks for it
    // A file that does not exist is passed over.
    EXPECT_EQ(db::readClientOptions({folder_ + "/none.cnf", second}, {"client"}).password, "p");
}

// MariaDB's clients read [client-server] and [client-mariadb] as they read [client] (Debian keeps
// its socket in [client-server]): among the three the last line read wins, in the files' order;
// the program's own groups still win over them all.
TEST_F(OptionFiles, TheMariadbClientGroupsAreReadAsTheClientGroup) {
    const std::string machine = write("my.cnf",
                                      "[client-server]\nsocket=/run/mysqld/mysqld.sock\nport=1\n"
                                      "[client]\nport=2\nssl-ca=/etc/ca.pem\n[client-mariadb]\nuser=maria\n"
                                      "[client-mysql]\nuser=mysql-only\n[server]\nsocket=/server/only\n");
    const std::string user = write("user.cnf", "[client-mariadb]\nport=3\n[client]\nuser=later\n");
    const db::ClientOptions machineOnly = db::readClientOptions({machine}, db::optionGroupsFor("source"));
    EXPECT_EQ(machineOnly.socket, "/run/mysqld/mysqld.sock");
    EXPECT_EQ(machineOnly.port, "2");  // [client] came after [client-server]
    EXPECT_EQ(machineOnly.sslCa, "/etc/ca.pem");
    EXPECT_EQ(machineOnly.user, "maria");  // [client-mysql] is the MySQL clients' only

    const db::ClientOptions both = db::readClientOptions({machine, user}, db::optionGroupsFor("source"));
    EXPECT_EQ(both.port, "3");
    EXPECT_EQ(both.user, "later");
    const std::string own = write("own.cnf", "[conversor]\nport=9\n[client-server]\nport=8\n");
    EXPECT_EQ(db::readClientOptions({machine, own}, db::optionGroupsFor("destination")).port, "9");
}

TEST_F(OptionFiles, IncludesReadTheirFilesWhereTheyStand) {
    write("conf.d/b.cnf", "[client]\nuser=b\n");
    write("conf.d/a.cnf", "[client]\nuser=a\nport=7\n");
    write("conf.d/ignored.txt", "[client]\nport=9\n");
    const std::string extra = write("extra.cnf", "[client]\nsocket=/s\n");
    const std::string main = write("my.cnf", "[client]\nuser=first\nport=1\n!includedir conf.d\n!include " + extra +
                                                 "\n!include missing.cnf\n!includedir missing.d\n[client]\nport=8\n");
    const db::ClientOptions options = db::readClientOptions({main}, {"client"});
    EXPECT_EQ(options.user, "b");  // conf.d's files in name order, after the main file's lines before them
    EXPECT_EQ(options.port, "8");  // and before the lines after them
    EXPECT_EQ(options.socket, "/s");
}

TEST_F(OptionFiles, AFileThatIncludesItselfIsRefused) {
    const std::string loop = write("loop.cnf", "[client]\n!include loop.cnf\n");
    EXPECT_THROW(db::readClientOptions({loop}, {"client"}), db::OptionFileError);
}

TEST_F(OptionFiles, TheChoiceReadsTheStandardFilesOneFileOrNone) {
    const std::string home = folder_ + "/home";
    write(std::string("home/") + kUserFile, "[conversor-destination]\npassword=from-home\n");
    const std::string only = write("only.cnf", "[conversor-destination]\npassword=from-only\n");
    const char* savedHome = std::getenv(kUserFolderVariable);
    const std::string saved = savedHome ? savedHome : "";
    setEnvironmentVariable(kUserFolderVariable, home.c_str());
    const auto groups = db::optionGroupsFor("destination");
    const db::ClientOptions standard = db::readClientOptions(db::OptionFileChoice{}, groups);
    const db::ClientOptions onlyOne =
        db::readClientOptions(db::OptionFileChoice{db::OptionFileChoice::Kind::Only, only}, groups);
    const db::ClientOptions none =
        db::readClientOptions(db::OptionFileChoice{db::OptionFileChoice::Kind::None, ""}, groups);
    setEnvironmentVariable(kUserFolderVariable, savedHome ? saved.c_str() : nullptr);
    EXPECT_EQ(standard.password, "from-home");
    EXPECT_EQ(onlyOne.password, "from-only");
    EXPECT_EQ(none.password, std::nullopt);
    EXPECT_THROW(db::readClientOptions(db::OptionFileChoice{db::OptionFileChoice::Kind::Only, folder_ + "/no.cnf"},
                                       groups),
                 db::OptionFileError);
}

using testsupport::ScopedEnvironment;

// The extra file is read after the machine's files and before the user's own, through its includes,
// so ~/.my.cnf wins over it and it wins over nothing else but what it repeats (on Windows it comes last).
TEST_F(OptionFiles, AnExtraFileIsReadBeforeTheUsersOwnAndMustExist) {
    write(std::string("home/") + kUserFile, "[client]\nport=from-home\n");
    write("inc.cnf", "[conversor-source]\nhost=from-include\n");
    const std::string extra =
        write("extra.cnf", "[client]\nport=from-extra\nuser=from-extra\n!include " + folder_ + "/inc.cnf\n");
    ScopedEnvironment environment;
    environment.set(kUserFolderVariable, (folder_ + "/home").c_str());
    db::OptionFileChoice choice;
    choice.extraFile = extra;
    const db::ClientOptions options = db::readClientOptions(choice, db::optionGroupsFor("source"));
    EXPECT_EQ(options.port, kExtraFileBeforeUsers ? "from-home" : "from-extra");
    EXPECT_EQ(options.user, "from-extra");
    EXPECT_EQ(options.host, "from-include");
    choice.extraFile = folder_ + "/missing.cnf";
    EXPECT_THROW(db::readClientOptions(choice, db::optionGroupsFor("source")), db::OptionFileError);
}

// MYSQL_PWD, MYSQL_HOST and MYSQL_TCP_PORT count only where the files say nothing; an empty
// MYSQL_PWD is an empty password, an empty host or port is none.
TEST_F(OptionFiles, TheMysqlVariablesComeBelowTheFiles) {
    ScopedEnvironment environment;
    environment.set("MYSQL_PWD", "env-pwd");
    environment.set("MYSQL_HOST", "env-host");
    environment.set("MYSQL_TCP_PORT", "4406");
    const std::string file = write("f.cnf", "[client]\nport=3310\n[conversor-destination]\npassword=file-pwd\n");
    const db::ClientOptions source = db::withEnvironment(db::readClientOptions({file}, db::optionGroupsFor("source")));
    EXPECT_EQ(source.port, "3310");
    EXPECT_EQ(source.host, "env-host");
    EXPECT_EQ(source.password, "env-pwd");
    const db::ClientOptions destination =
        db::withEnvironment(db::readClientOptions({file}, db::optionGroupsFor("destination")));
    EXPECT_EQ(destination.password, "file-pwd");
    EXPECT_EQ(db::withEnvironment({}).port, "4406");

    environment.set("MYSQL_PWD", "");
    environment.set("MYSQL_HOST", "");
    environment.set("MYSQL_TCP_PORT", nullptr);
    const db::ClientOptions empty = db::environmentOptions();
    if (kEmptyVariablesExist) {
        EXPECT_EQ(empty.password, "");
    }
    EXPECT_EQ(empty.host, std::nullopt);
    EXPECT_EQ(empty.port, std::nullopt);
}

// A file that every user may write is passed over as the MySQL tools pass it over, named for the
// warning; so is an included one, and the one file of --defaults-file. Others' rights to read or
// the owner's own rights change nothing.
TEST_F(OptionFiles, AFileAnyoneMayWriteIsPassedOverAndNamed) {
    const std::string open = write("open.cnf", "[client]\npassword=from-open\nssl-mode=DISABLED\n");
    const std::string included = write("conf.d/open.cnf", "[client]\nport=9\n");
    const std::string kept = write("kept.cnf", "[client]\npassword=kept\nport=1\n!includedir conf.d\n");
    std::filesystem::permissions(open, std::filesystem::perms::others_write, std::filesystem::perm_options::add);
    std::filesystem::permissions(included, std::filesystem::perms::others_write, std::filesystem::perm_options::add);
    std::filesystem::permissions(kept, std::filesystem::perms::all & ~std::filesystem::perms::others_write);

    std::vector<std::string> ignored;
    const db::ClientOptions options = db::readClientOptions({kept, open}, {"client"}, &ignored);
    EXPECT_EQ(options.password, "kept");
    EXPECT_EQ(options.port, "1");
    EXPECT_EQ(options.sslMode, std::nullopt);
    EXPECT_EQ(ignored, (std::vector<std::string>{included, open}));

    std::vector<std::string> onlyIgnored;
    const db::ClientOptions only =
        db::readClientOptions(db::OptionFileChoice{db::OptionFileChoice::Kind::Only, open}, {"client"}, &onlyIgnored);
    EXPECT_EQ(only.password, std::nullopt);
    EXPECT_EQ(onlyIgnored, std::vector<std::string>{open});
    EXPECT_EQ(db::ignoredFileWarning(open),
              "Aviso: o arquivo de opções " + open + " pode ser alterado por qualquer usuário e foi ignorado.");
}

TEST(TlsSettingsOf, TakeTheModeInAnyCaseAndTheFilesMariaDbSpellings) {
    auto tlsOf = [](const std::string& text) {
        const db::ParsedOptionText parsed = db::parseOptionText("[client]\n" + text, "t.cnf");
        db::ClientOptions options;
        for (const db::OptionLine& line : parsed.lines) options.take(line);
        return db::tlsSettingsOf(options);
    };
    EXPECT_EQ(tlsOf("").mode, db::SslMode::Preferred);
    EXPECT_EQ(tlsOf("ssl-mode=verify_ca\nssl-ca=/ca.pem\nssl-key=/k\nssl-cert=/c\nssl-capath=/d").mode,
              db::SslMode::VerifyCa);
    const db::TlsSettings all = tlsOf("ssl-ca=/ca.pem\nssl-key=/k\nssl-cert=/c\nssl-capath=/d");
    EXPECT_EQ(all.ca, "/ca.pem");
    EXPECT_EQ(all.caPath, "/d");
    EXPECT_EQ(all.cert, "/c");
    EXPECT_EQ(all.key, "/k");
    EXPECT_EQ(tlsOf("ssl-verify-server-cert").mode, db::SslMode::VerifyIdentity);
    EXPECT_EQ(tlsOf("skip-ssl").mode, db::SslMode::Disabled);
    EXPECT_EQ(tlsOf("ssl=0").mode, db::SslMode::Disabled);
    EXPECT_EQ(tlsOf("skip-ssl\nssl-mode=REQUIRED").mode, db::SslMode::Required);  // the last line wins
    try {
        tlsOf("ssl-mode=SOMETIMES");
        ADD_FAILURE() << "accepted";
    } catch (const db::OptionFileError& failure) {
        EXPECT_EQ(std::string(failure.what()), "ssl-mode 'SOMETIMES' inválido");
    }
}

}  // namespace
