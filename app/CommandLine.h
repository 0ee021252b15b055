#pragma once
// The console face's arguments:
//   conversor --source USER[:PASSWORD]@HOST[:PORT]/DATABASE[?OPTION=VALUE&...] --destination ...
//             [--delete] [--report FILE] [--plan | --verify | --verify-after] [--net-timeout SECONDS]
//             [--lock-source-tables] [--jobs N] [--split-above ROWS]
//             [--defaults-file FILE | --no-defaults]
//   conversor --help | --version
// A password in the address is taken, as connection URIs allow, but never shown again: other users
// of the machine can read a command line (see Passwords.h for the other ways).

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ServerAddress.h"
#include "db/OptionFiles.h"

namespace app {

struct ConsoleOptions {
    ServerAddress source;
    ServerAddress destination;
    bool deleteFirst = false;  // "Apagar dados ao importar"
    std::string reportFile;    // empty: no report
    bool plan = false;
    bool verify = false;  // --verify: the destination compared with what a run would leave
    bool verifyAfter = false;  // --verify-after: a run, then a verify of the tables it copied
    bool help = false;
    bool version = false;
    bool printDefaults = false;        // --print-defaults: what the option files give, then exit
    db::OptionFileChoice optionFiles;  // --defaults-file FILE, --defaults-extra-file FILE, --no-defaults
    std::optional<unsigned> netTimeout;  // --net-timeout SECONDS; else the option files' net-timeout
    bool lockSourceTables = false;  // --lock-source-tables; else the option files' lock-source-tables
    std::optional<unsigned> jobs;  // --jobs N; else the option files' jobs; else chosen by the run
    std::optional<long long> splitAbove;  // --split-above ROWS; else the run's own (0: never split)
};

// A lock-source-tables value: 1, on, true, yes or 0, off, false, no (any case); throws UsageError
// naming `origin` otherwise.
bool lockSourceTablesValue(const std::string& text, const std::string& origin);

// The tables copied at once (1 to 64); throws UsageError naming `origin` otherwise.
unsigned jobsCount(const std::string& text, const std::string& origin);

// A --split-above's rows (0 to 10^12); throws UsageError naming `origin` otherwise.
long long splitAboveRows(const std::string& text, const std::string& origin);

// A net-timeout's seconds (1 to 86400); throws UsageError naming `origin` otherwise.
unsigned netTimeoutSeconds(const std::string& text, const std::string& origin);

// --print-defaults: each side's settings from the option files as arguments, one line a side
// ("origem: --port=3309 --password=*****"), the password masked.
std::string printDefaultsText(const db::ClientOptions& source, const db::ClientOptions& destination);

// What() says what is wrong with the arguments, in a few words.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments without the program's name. Options take their value as the next argument or
// after "=". A port that is not a port is an argument error here, before anything connects.
ConsoleOptions parseCommandLine(const std::vector<std::string>& arguments);

// USER[:PASSWORD]@HOST[:PORT]/DATABASE[?OPTION=VALUE&...]. Host and port hold neither "@" nor "/",
// so the user (which may hold an "@") ends at the first "@" with no other "@" before the next "/",
// and a password follows the user's first ":"; the database is all after that "/" up to a "?";
// the port follows the host's last ":"; an IPv6 host goes in brackets. User, password, database
// and option values may be %-encoded ("%3A" for ":", "%3F" for "?"). An unknown option or a bad
// value is refused, its message showing the address without its password.
ServerAddress parseServerAddress(const std::string& text);

// The address as typed, its password (if any) written as "***".
std::string withoutPassword(const std::string& text);

// Whether any address of the arguments carries a password.
bool passwordOnCommandLine(const ConsoleOptions& options);

// Writes over the password of each address among the program's own arguments (argv, without the
// program's name) with "x", as the MySQL clients do, so that the process list soon stops showing
// it. Call once the arguments are copied.
void hidePasswords(int count, char** arguments);

const char* usageText();

// The line after an argument error's own.
inline constexpr const char* kUseHelp = "Use --help para ver as opções.";

// Why a port text is no port, in the command line's words ("'34a0' não é um número de porta
// válido"); nullopt for a port (an integer text from 0 to 65535).
std::optional<std::string> portRefusal(const std::string& text);

}  // namespace app
