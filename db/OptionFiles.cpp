/*
 * Reads MySQL-style option files into the client's settings. readClientOptions picks the files
 * (none, one alone, or the standard list with an optional extra file), readWhole loads each one
 * while skipping folders, unreadable files and files anyone may write, and readInto parses each
 * file with parseOptionText, splicing in the lines of included files where their directive stood.
 * settingsOf then applies the lines tier by tier through ClientOptions::take, so later tiers and
 * later lines win. withEnvironment puts the file settings over those of the environment, and
 * tlsSettingsOf turns the collected ssl texts into TlsSettings.
 */
#include "db/OptionFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/OptionFileLocations.h"
#include "db/SystemLink.h"
#include "values/Text.h"

namespace db {

namespace {

// An include that includes itself must end somewhere.
constexpr int kIncludeDepth = 10;

// Messages read "origin:line: why", for example "my.cnf:12: opção sem nome"; line numbers start at
// 1 and count skipped blank and comment lines too.
[[noreturn]] void fail(const std::string& origin, std::size_t lineNumber, const std::string& why) {
    throw OptionFileError(origin + ":" + std::to_string(lineNumber) + ": " + why);
}

// The line up to a "#" outside quotes.
std::string_view withoutComment(std::string_view line) {
    // quote holds the quote character that is open; the other quote character inside it stays
    // literal, so in a="x#y" # c only the second "#" cuts.
    char quote = 0;
    bool escaped = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if ((c == '\'' || c == '"') && !escaped) {
            if (!quote) quote = c;
            else if (quote == c) quote = 0;
        } else if (!quote && c == '#') {
            return line.substr(0, i);
        }
        // A backslash escapes only inside quotes, and a doubled backslash cancels itself, so in
        // "a\\"# the quote closes before the "#".
        escaped = quote && c == '\\' && !escaped;
    }
    return line;
}

std::string unescaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // The escapes are applied whether or not the value was quoted; "\s" becomes a space, so
        // a\sb gives "a b".
        switch (const char c = value[++i]) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 's': out += ' '; break;
            case '\\': case '\'': case '"': out += c; break;
            default: out += '\\'; out += c;  // not an escape: both stay
        }
    }
    return out;
}

std::string optionName(std::string_view text) {
    // Lowercases first and turns underscores into dashes before the prefix check, so
    // "Loose_SSL_CA" becomes "ssl-ca".
    std::string name = values::lowercase(values::trimmed(text));
    std::replace(name.begin(), name.end(), '_', '-');
    if (name.rfind("loose-", 0) == 0) name.erase(0, 6);
    return name;
}

// Only these three words, in any case, count as false; every other value, "no" included, counts as
// true.
bool isFalse(const std::string& value) {
    const std::string lower = values::lowercase(value);
    return lower == "0" || lower == "off" || lower == "false";
}

// A file anyone may write could hand out a password or turn TLS off: as the MySQL tools do, it is
// not read, and its name goes to `ignored`.
std::optional<std::string> readWhole(const std::string& path, std::vector<std::string>& ignored) {
    std::error_code error;
    // A folder, and a file that cannot be opened, both give nullopt without being added to
    // ignored.
    if (std::filesystem::is_directory(path, error)) return std::nullopt;
    if (writableByAnyone(path)) {
        ignored.push_back(path);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every line of the file and what it includes, in reading order.
void readInto(const std::string& path, const std::string& text, int depth, std::vector<OptionLine>& out,
              std::vector<std::string>& ignored) {
    // Each include records how many option lines came before it, so linesUpTo emits those lines
    // first and the included lines then follow in reading order.
    const ParsedOptionText parsed = parseOptionText(text, path);
    std::size_t next = 0;
    auto linesUpTo = [&](std::size_t end) {
        for (; next < end; ++next) out.push_back(parsed.lines[next]);
    };
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (const auto& [position, include] : parsed.includes) {
        linesUpTo(position);
        // A top-level file has depth 0, so includes nest at most ten levels before any include on
        // the deepest file throws.
        if (depth >= kIncludeDepth) throw OptionFileError(path + ": inclusões demais (!include em ciclo?)");
        std::filesystem::path target(include.path);
        // A relative include path is taken from the including file's folder, not from the working
        // directory.
        if (target.is_relative()) target = folder / target;
        std::vector<std::string> files;
        if (include.folder) {
            std::error_code error;
            // A missing folder only ends the iteration, because the error code is swallowed; only
            // ".cnf" files are read, sorted by full path so their order does not depend on the
            // file system.
            for (const auto& entry : std::filesystem::directory_iterator(target, error))
                if (entry.path().extension() == ".cnf") files.push_back(entry.path().string());
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(target.string());
        }
        for (const std::string& file : files)
            if (const auto included = readWhole(file, ignored)) readInto(file, *included, depth + 1, out, ignored);
    }
    linesUpTo(parsed.lines.size());
}

ClientOptions settingsOf(const std::vector<OptionLine>& lines, const OptionGroups& groups) {
    ClientOptions options;
    // Tiers are applied in order and each line of a tier in file order, so [client] user=a
    // followed by [conversor] user=b gives b wherever the lines sit in the files. Group names are
    // compared lowercased, as parseOptionText stores them.
    for (const std::vector<std::string>& tier : groups.tiers) {
        std::vector<std::string> wanted;
        for (const std::string& group : tier) wanted.push_back(values::lowercase(group));
        for (const OptionLine& line : lines)
            if (std::find(wanted.begin(), wanted.end(), line.group) != wanted.end()) options.take(line);
    }
    return options;
}

}  // namespace

ParsedOptionText parseOptionText(std::string_view text, const std::string& origin) {
    ParsedOptionText parsed;
    std::optional<std::string> group;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        line = values::trimmed(line);
        // Lines starting with "#" or ";" are dropped whole; withoutComment handles a "#" that
        // comes after an option.
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;

        if (line.front() == '!') {
            const std::size_t blank = line.find_first_of(" \t");
            const std::string_view directive = line.substr(0, blank);
            // The path is whatever follows the first blank, trimmed; "!include" alone gives an
            // empty path and fails.
            const std::string path(values::trimmed(blank == std::string_view::npos ? "" : line.substr(blank)));
            if (directive != "!include" && directive != "!includedir")
                fail(origin, lineNumber, "diretiva desconhecida: " + std::string(directive));
            if (path.empty()) fail(origin, lineNumber, std::string(directive) + " sem caminho");
            parsed.includes.emplace_back(parsed.lines.size(), OptionInclude{path, directive == "!includedir"});
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos) fail(origin, lineNumber, "grupo sem ']'");
            // Text after "]" is ignored; "[Client]" gives the group "client".
            group = values::lowercase(values::trimmed(line.substr(1, close - 1)));
            continue;
        }
        if (!group) fail(origin, lineNumber, "opção antes de qualquer [grupo]");

        line = values::trimmed(withoutComment(line));
        const std::size_t equals = line.find('=');
        // A line without "=" is a bare option whose value stays nullopt, as with skip-ssl.
        OptionLine option{*group, optionName(line.substr(0, equals)), std::nullopt};
        if (option.name.empty()) fail(origin, lineNumber, "opção sem nome");
        if (equals != std::string_view::npos) {
            std::string_view value = values::trimmed(line.substr(equals + 1));
            // Matching outer quotes are stripped before unescaping, so password="p\"w" yields p"w.
            if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            option.value = unescaped(value);
        }
        parsed.lines.push_back(std::move(option));
    }
    return parsed;
}

// A field set in other replaces the one here. password and askPassword move together: a password
// from other cancels an earlier request to ask, and a request to ask from other drops an earlier
// password.
void ClientOptions::overlay(const ClientOptions& other) {
    auto over = [](std::optional<std::string>& mine, const std::optional<std::string>& theirs) {
        if (theirs) mine = theirs;
    };
    over(user, other.user);
    if (other.password) {
        password = other.password;
        askPassword = false;
    } else if (other.askPassword) {
        password.reset();
        askPassword = true;
    }
    over(host, other.host);
    over(port, other.port);
    over(socket, other.socket);
    over(sslMode, other.sslMode);
    over(sslCa, other.sslCa);
    over(sslCapath, other.sslCapath);
    over(sslCert, other.sslCert);
    over(sslKey, other.sslKey);
    over(netTimeout, other.netTimeout);
    over(lockSourceTables, other.lockSourceTables);
    over(jobs, other.jobs);
}

void ClientOptions::take(const OptionLine& line) {
    const std::string& name = line.name;
    if (name == "password") {
        // A bare password line also drops any password set earlier.
        password = line.value;  // bare: asked for, as the tools do
        askPassword = !line.value;
        return;
    }
    if (name == "ssl-verify-server-cert") {
        // A false value leaves sslMode as it was; it does not turn TLS off.
        if (!line.value || !isFalse(*line.value)) sslMode = "VERIFY_IDENTITY";
        return;
    }
    if (name == "lock-source-tables") {
        lockSourceTables = line.value.value_or("1");
        return;
    }
    // A bare "ssl" or ssl=1 falls through and changes nothing, since "ssl" has no target below.
    if (name == "skip-ssl" || name == "disable-ssl" || (name == "ssl" && line.value && isFalse(*line.value))) {
        sslMode = "DISABLED";
        return;
    }
    // Every other bare option is ignored.
    if (!line.value) return;
    std::optional<std::string>* target = name == "user"          ? &user
                                         : name == "host"        ? &host
                                         : name == "port"        ? &port
                                         : name == "socket"      ? &socket
                                         : name == "ssl-mode"    ? &sslMode
                                         : name == "ssl-ca"      ? &sslCa
                                         : name == "ssl-capath"  ? &sslCapath
                                         : name == "ssl-cert"    ? &sslCert
                                         : name == "ssl-key"     ? &sslKey
                                         : name == "net-timeout" ? &netTimeout
                                         : name == "jobs"        ? &jobs
                                                                 : nullptr;
    // Other tools' settings share the [client] group: they are not ours to refuse.
    if (target) *target = *line.value;
}

TlsSettings tlsSettingsOf(const ClientOptions& options) {
    TlsSettings tls;
    // The mode name is checked only here, so an unknown ssl-mode fails on use; without one the
    // TlsSettings default, PREFERRED, stays.
    if (options.sslMode) {
        const auto mode = sslModeNamed(*options.sslMode);
        if (!mode) throw OptionFileError("ssl-mode '" + *options.sslMode + "' inválido");
        tls.mode = *mode;
    }
    tls.ca = options.sslCa.value_or("");
    tls.caPath = options.sslCapath.value_or("");
    tls.cert = options.sslCert.value_or("");
    tls.key = options.sslKey.value_or("");
    return tls;
}

OptionGroups::OptionGroups(std::initializer_list<std::string> groups) {
    // Each group becomes its own tier, so a later group overrides an earlier one.
    for (const std::string& group : groups) tiers.push_back({group});
}

OptionGroups optionGroupsFor(const std::string& side) {
    // The side's own group beats [conversor], which beats the client groups sharing the first
    // tier.
    return OptionGroups({{"client", "client-server", "client-mariadb"}, {"conversor"}, {"conversor-" + side}});
}

ClientOptions readClientOptions(const std::vector<std::string>& files, const OptionGroups& groups,
                                std::vector<std::string>* ignored) {
    std::vector<std::string> passedOver;
    std::vector<OptionLine> lines;
    for (const std::string& file : files)
        if (const auto text = readWhole(file, passedOver)) readInto(file, *text, 0, lines, passedOver);
    if (ignored) ignored->insert(ignored->end(), passedOver.begin(), passedOver.end());
    return settingsOf(lines, groups);
}

ClientOptions readClientOptions(const OptionFileChoice& choice, const OptionGroups& groups,
                                std::vector<std::string>* ignored) {
    switch (choice.kind) {
        case OptionFileChoice::Kind::None: return ClientOptions{};
        case OptionFileChoice::Kind::Only: {
            std::vector<std::string> passedOver;
            const auto text = readWhole(choice.file, passedOver);
            // A file anyone may write is not an error here: its name goes to ignored and the
            // result is empty options.
            if (!text && passedOver.empty())
                throw OptionFileError("Não foi possível ler o arquivo de opções " + choice.file);
            std::vector<OptionLine> lines;
            if (text) readInto(choice.file, *text, 0, lines, passedOver);
            if (ignored) ignored->insert(ignored->end(), passedOver.begin(), passedOver.end());
            return settingsOf(lines, groups);
        }
        case OptionFileChoice::Kind::Standard: break;
    }
    std::vector<std::string> files = standardOptionFiles();
    if (!choice.extraFile.empty()) {
        // As the MySQL clients place it: after the machine's files, before the user's own.
        std::ifstream extra(choice.extraFile);
        if (!extra) throw OptionFileError("Não foi possível ler o arquivo de opções " + choice.extraFile);
        // With files [/etc/my.cnf, ~/.my.cnf] the list becomes [/etc/my.cnf, extra, ~/.my.cnf], so
        // the user's own file still has the last word.
        const bool userFileLast = !files.empty() && files.back().ends_with(".my.cnf");
        files.insert(userFileLast ? files.end() - 1 : files.end(), choice.extraFile);
    }
    return readClientOptions(files, groups, ignored);
}

ClientOptions environmentOptions() {
    ClientOptions options;
    // MYSQL_PWD counts even when empty, while an empty host or port is ignored.
    if (const char* password = std::getenv("MYSQL_PWD")) options.password = password;
    if (const char* host = std::getenv("MYSQL_HOST"); host && *host) options.host = host;
    if (const char* port = std::getenv("MYSQL_TCP_PORT"); port && *port) options.port = port;
    return options;
}

ClientOptions withEnvironment(const ClientOptions& files) {
    // The environment is the base and the files overlay it, so a file setting beats the
    // environment.
    ClientOptions options = environmentOptions();
    options.overlay(files);
    return options;
}

std::string localSocketFor(const std::string& host, bool portGiven, const ClientOptions& files) {
    // An empty result means no socket: anything other than "localhost" without a port goes by TCP;
    // otherwise the files' socket is used, falling back to the platform's default.
    if (host != "localhost" || portGiven) return std::string();
    if (files.socket && !files.socket->empty()) return *files.socket;
    return defaultLocalSocket();
}

std::string ignoredFileWarning(const std::string& file) {
    return "Aviso: o arquivo de opções " + file + " pode ser alterado por qualquer usuário e foi ignorado.";
}

}  // namespace db
