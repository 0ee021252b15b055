/*
 * Turns the console arguments into ConsoleOptions and each server address into a ServerAddress,
 * refusing bad input with a UsageError whose message never shows a password. parseCommandLine
 * walks the arguments once, recording which options were seen, then checks their combinations.
 * Each --source or --destination value goes through parseServerAddress, which splits out user,
 * password, host, port, database and query options and percent-decodes the pieces. userEnd is the
 * single rule for where the user part ends, shared by parsing, by masking messages and by
 * overwriting argv. The numeric option checks, the --print-defaults lines and the usage text live
 * here too.
 */
#include "app/CommandLine.h"

#include "app/LockSourceTables.h"
#include "app/NetTimeout.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "db/OptionFileLocations.h"
#include "panels/ServerPanel.h"

namespace app {

namespace {

// Appended to every address error so the user sees the expected form.
constexpr const char* kAddressForm = "USUÁRIO[:SENHA]@SERVIDOR[:PORTA]/BANCO[?OPÇÃO=VALOR&...]";

// Where the user (and its password) ends: the first "@" that no other "@" follows before the "/",
// since host and port hold no "@".
std::size_t userEnd(const std::string& text) {
    // Example: in 'a@b@h/d' the first '@' is at 1, and another '@' at 3 comes before the '/' at 5,
    // so the end moves to 3; no '@' follows that, so the user is 'a@b'. When no '/' follows, the
    // search goes on to the last '@'. npos means there is no '@' at all.
    std::size_t at = text.find('@');
    while (at != std::string::npos && text.find('@', at + 1) < text.find('/', at + 1)) at = text.find('@', at + 1);
    return at;
}

// Every address error goes through here, so the message shows the address with its password
// masked.
[[noreturn]] void badAddress(const std::string& text, const std::string& why) {
    throw UsageError("endereço '" + withoutPassword(text) + "' inválido (" + why + "); a forma é " + kAddressForm);
}

// -1 marks a character that is no hex digit; letters a to f are accepted in either case.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A piece of the address as a failure names it.
std::string quoted(const std::string& text) { return "em '" + text + "'"; }

// "%2F" and its kin, as in connection URIs, so a path may hold "&" or "?". `shown`: the piece as a
// failure names it.
std::string percentDecoded(const std::string& text, const std::string& address, const std::string& shown) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // The test 'i + 2 < size' requires two characters after the '%', so a '%' near the end, or
        // one followed by a non-hex character, is refused. '%3A' gives 3 * 16 + 10, the byte of
        // ':', and the loop then skips both digits.
        const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) badAddress(address, "'%' sem dois dígitos hexadecimais " + shown);
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// The ?OPTION=VALUE&... part, with the names MySQL's connection URIs use.
void parseAddressOptions(const std::string& query, const std::string& address, ServerAddress& side) {
    db::ClientOptions& options = side.options;
    std::size_t start = 0;
    // The loop runs while start is at most the size, so an empty query or a trailing '&' yields an
    // empty piece, which is refused as an option without a name. A piece with no '=' has an empty
    // value.
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string piece = query.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = piece.find('=');
        const std::string name = piece.substr(0, equals);
        if (name.empty()) badAddress(address, "opção sem nome");
        // As the MySQL clients' -p without a value: ask for it. A password itself has its own place.
        if (name == "password") {
            // Only 'password' and 'password=' are accepted; any value after the '=' is refused,
            // and so is a second password option.
            if (equals != std::string::npos && equals + 1 < piece.size())
                badAddress(address, "a senha vai em USUÁRIO:SENHA@; password sem valor a pede no terminal");
            if (side.askPassword) badAddress(address, "opção 'password' repetida");
            side.askPassword = true;
            continue;
        }
        const std::string value = equals == std::string::npos ? ""
                                                              : percentDecoded(piece.substr(equals + 1), address,
                                                                               quoted(piece.substr(equals + 1)));
        // Each known name maps to its field in ClientOptions. Any other name leaves target null
        // and is refused, and a field that is already set means the option was repeated.
        std::optional<std::string>* target = name == "ssl-mode"     ? &options.sslMode
                                             : name == "ssl-ca"     ? &options.sslCa
                                             : name == "ssl-capath" ? &options.sslCapath
                                             : name == "ssl-cert"   ? &options.sslCert
                                             : name == "ssl-key"    ? &options.sslKey
                                             : name == "socket"     ? &options.socket
                                                                    : nullptr;
        if (!target) badAddress(address, "opção desconhecida '" + name + "'");
        if (*target) badAddress(address, "opção '" + name + "' repetida");
        if (value.empty()) badAddress(address, "opção '" + name + "' sem valor");
        // ssl-mode is matched through db::sslModeNamed and stored as db::sslModeName returns it,
        // so the stored text is that function's spelling, not what was typed.
        if (name == "ssl-mode") {
            const auto mode = db::sslModeNamed(value);
            if (!mode)
                badAddress(address, "ssl-mode '" + value +
                                        "' inválido; use DISABLED, PREFERRED, REQUIRED, VERIFY_CA ou VERIFY_IDENTITY");
            *target = db::sslModeName(*mode);
        } else {
            *target = value;
        }
    }
}

}  // namespace

// The password is whatever lies between the first ':' and the user's end; a ':' at or after that
// end belongs to the host or port, and then nothing is masked. Example: 'u:pw@h:3307/d' becomes
// 'u:***@h:3307/d', while 'u@h:3307/d' comes back unchanged.
std::string withoutPassword(const std::string& text) {
    const std::size_t at = userEnd(text);
    if (at == std::string::npos) return text;
    const std::size_t colon = text.find(':');
    if (colon >= at) return text;
    return text.substr(0, colon + 1) + "***" + text.substr(at);
}

// A password asked with ?password does not count; only one written in an address does.
bool passwordOnCommandLine(const ConsoleOptions& options) {
    return options.source.password || options.destination.password;
}

void hidePasswords(int count, char** arguments) {
    // Writes 'x' over each password character in place, keeping the argument's length, and finds
    // the password by the same rule as withoutPassword.
    auto hide = [](char* address) {
        const std::string text(address);
        const std::size_t at = userEnd(text);
        const std::size_t colon = text.find(':');
        if (at == std::string::npos || colon >= at) return;
        for (std::size_t i = colon + 1; i < at; ++i) address[i] = 'x';
    };
    for (int i = 0; i < count; ++i) {
        const std::string argument(arguments[i]);
        // Covers both the separate form ('--source ADDRESS') and the joined form
        // ('--source=ADDRESS', starting past the '=').
        for (const std::string name : {"--source", "--destination"}) {
            if (argument == name && i + 1 < count)
                hide(arguments[i + 1]);
            else if (argument.rfind(name + "=", 0) == 0)
                hide(arguments[i] + name.size() + 1);
        }
    }
}

// Works in this order: user and password before userEnd, host and port up to the first '/', the
// database up to the first '?', then the options after it. Only afterwards are the pieces checked
// for emptiness, so 'u@/d' reaches the check for a missing host.
ServerAddress parseServerAddress(const std::string& text) {
    ServerAddress address;
    const std::size_t at = userEnd(text);
    if (at == std::string::npos) badAddress(text, "falta o usuário");
    const std::string userInfo = text.substr(0, at);
    const std::size_t colon = userInfo.find(':');
    address.user = percentDecoded(userInfo.substr(0, colon), text, quoted(userInfo.substr(0, colon)));
    // A ':' with nothing after it gives an empty password, which still counts as a given password.
    if (colon != std::string::npos) address.password = percentDecoded(userInfo.substr(colon + 1), text, "na senha");
    const std::string rest = text.substr(at + 1);
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) badAddress(text, "falta o banco de dados");
    const std::string hostAndPort = rest.substr(0, slash);
    // The '?' is searched for only after the '/', so a '?' in the host or port is never taken as
    // the start of the options; a '?' inside the database must be written as %3F.
    const std::size_t question = rest.find('?', slash + 1);
    const std::string database =
        rest.substr(slash + 1, question == std::string::npos ? std::string::npos : question - slash - 1);
    address.database = percentDecoded(database, text, quoted(database));
    if (question != std::string::npos) parseAddressOptions(rest.substr(question + 1), text, address);
    // A password and ?password together are refused, since one gives the password and the other
    // asks for it.
    if (address.askPassword && address.password) badAddress(text, "senha dada e pedida (?password)");

    std::size_t portColon;
    // A bracketed host is taken up to the ']', and only ':' may follow it. Example: '[::1]:3307'
    // gives host '::1' and port '3307', while '[::1]' gives no port.
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        const std::size_t close = hostAndPort.find(']');
        if (close == std::string::npos) badAddress(text, "falta o ']'");
        address.host = hostAndPort.substr(1, close - 1);
        if (close + 1 < hostAndPort.size() && hostAndPort[close + 1] != ':') badAddress(text, "texto depois do ']'");
        portColon = close + 1 < hostAndPort.size() ? close + 1 : std::string::npos;
    } else {
        // Without brackets the last ':' starts the port; when there is none, substr up to npos
        // keeps the whole text as the host, and no port is given.
        portColon = hostAndPort.rfind(':');
        address.host = hostAndPort.substr(0, portColon);
    }
    const bool portGiven = portColon != std::string::npos;
    if (portGiven) address.port = hostAndPort.substr(portColon + 1);

    if (address.user.empty()) badAddress(text, "falta o usuário");
    if (address.host.empty()) badAddress(text, "falta o host");
    if (address.database.empty()) badAddress(text, "falta o banco de dados");
    // A ':' with nothing after it is an error, not a request for the default port; a port that is
    // given is checked by portRefusal.
    if (portGiven) {
        if (address.port.empty()) badAddress(text, "falta a porta depois do ':'");
        if (const auto refusal = portRefusal(address.port)) badAddress(text, *refusal);
    }
    if (address.options.socket) {
        // A socket is on this machine; a host or a port beside it would say something else.
        if (address.host != "localhost") badAddress(text, "socket= pede o host localhost");
        if (portGiven) badAddress(text, "socket= não leva porta");
    }
    return address;
}

// The have flags make sure each option appears only once; --net-timeout, --jobs and --split-above
// use their optional fields for that instead. --print-defaults has no flag and may be repeated.
ConsoleOptions parseCommandLine(const std::vector<std::string>& arguments) {
    ConsoleOptions options;
    bool haveSource = false, haveDestination = false, haveReport = false;
    bool haveDelete = false, havePlan = false, haveDefaultsFile = false, haveNoDefaults = false;
    bool haveExtraFile = false, haveVerify = false, haveVerifyAfter = false, haveLockSourceTables = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool inlineValue = false;
        // Only arguments starting with '--' are split, at their first '=', so '-h' and positional
        // words keep any '=' they hold, and a value may itself contain '='.
        if (name.rfind("--", 0) == 0) {
            const std::size_t equals = name.find('=');
            if (equals != std::string::npos) {
                value = name.substr(equals + 1);
                name.resize(equals);
                inlineValue = true;
            }
        }
        // When no '=' value was given, the next argument is taken as the value whatever it looks
        // like, and i advances past it; so '--report --plan' names a file '--plan'.
        auto takeValue = [&]() -> std::string {
            if (inlineValue) return value;
            if (i + 1 >= arguments.size()) throw UsageError("falta o valor de " + name);
            return arguments[++i];
        };
        auto once = [&](bool& seen) {
            if (seen) throw UsageError(name + " repetido");
            seen = true;
        };
        auto noValue = [&] {
            if (inlineValue) throw UsageError(name + " não leva valor");
        };

        if (name == "--source") {
            once(haveSource);
            options.source = parseServerAddress(takeValue());
        } else if (name == "--destination") {
            once(haveDestination);
            options.destination = parseServerAddress(takeValue());
        } else if (name == "--report") {
            once(haveReport);
            options.reportFile = takeValue();
            // An empty value, as in '--report=', is refused here rather than meaning no report.
            if (options.reportFile.empty()) throw UsageError("--report sem nome de arquivo");
        } else if (name == "--net-timeout") {
            if (options.netTimeout) throw UsageError(name + " repetido");
            options.netTimeout = netTimeoutSeconds(takeValue(), name);
        } else if (name == "--lock-source-tables") {
            noValue();
            once(haveLockSourceTables);
            options.lockSourceTables = true;
        } else if (name == "--jobs") {
            if (options.jobs) throw UsageError(name + " repetido");
            options.jobs = jobsCount(takeValue(), name);
        } else if (name == "--split-above") {
            if (options.splitAbove) throw UsageError(name + " repetido");
            options.splitAbove = splitAboveRows(takeValue(), name);
        } else if (name == "--delete") {
            noValue();
            once(haveDelete);
            options.deleteFirst = true;
        } else if (name == "--plan") {
            noValue();
            once(havePlan);
            options.plan = true;
        } else if (name == "--verify") {
            noValue();
            once(haveVerify);
            options.verify = true;
        } else if (name == "--verify-after") {
            noValue();
            once(haveVerifyAfter);
            options.verifyAfter = true;
        } else if (name == "--defaults-file") {
            once(haveDefaultsFile);
            options.optionFiles.file = takeValue();
            if (options.optionFiles.file.empty()) throw UsageError("--defaults-file sem nome de arquivo");
        } else if (name == "--defaults-extra-file") {
            once(haveExtraFile);
            options.optionFiles.extraFile = takeValue();
            if (options.optionFiles.extraFile.empty()) throw UsageError("--defaults-extra-file sem nome de arquivo");
        } else if (name == "--print-defaults") {
            noValue();
            options.printDefaults = true;
        } else if (name == "--no-defaults") {
            noValue();
            once(haveNoDefaults);
            options.optionFiles.kind = db::OptionFileChoice::Kind::None;
        } else if (name == "--help" || name == "-h") {
            // --help and --version return at once, so later arguments are not read and no
            // combination check applies, not even the need for --source.
            options.help = true;
            return options;
        } else if (name == "--version") {
            options.version = true;
            return options;
        } else if (name.rfind("-", 0) == 0) {
            throw UsageError("opção desconhecida: " + name);
        } else {
            throw UsageError("argumento inesperado: " + name);
        }
    }
    // The combination checks run after the loop, so the order on the line does not matter.
    // --defaults-file sets the kind to Only only here, after the loop, where --no-defaults could
    // already have set None.
    if (haveDefaultsFile && haveNoDefaults) throw UsageError("--defaults-file não vai com --no-defaults");
    if (haveExtraFile && (haveDefaultsFile || haveNoDefaults))
        throw UsageError("--defaults-extra-file não vai com --defaults-file nem com --no-defaults");
    if (haveDefaultsFile) options.optionFiles.kind = db::OptionFileChoice::Kind::Only;
    // --print-defaults only looks at the option files, so any connection or run option beside it
    // is refused, and no address is required.
    if (options.printDefaults) {
        if (haveSource || haveDestination || haveReport || haveDelete || havePlan || haveVerify || haveVerifyAfter ||
            options.netTimeout || haveLockSourceTables || options.jobs || options.splitAbove)
            throw UsageError("--print-defaults vai só com as opções de arquivos de opções");
        return options;
    }
    if (!haveSource) throw UsageError("falta --source");
    if (!haveDestination) throw UsageError("falta --destination");
    // A plan writes nothing; a report is the record of a run.
    if (options.plan && haveReport) throw UsageError("--report não vai com --plan");
    // A verify reads both sides only; after a run it checks what the run copied.
    if (int(options.plan) + int(options.verify) + int(options.verifyAfter) > 1)
        throw UsageError("--plan, --verify e --verify-after não vão juntos");
    // --delete changes the destination, while --verify only reads it; --verify-after may still
    // take --delete.
    if (options.verify && haveDelete) throw UsageError("--delete não vai com --verify");
    return options;
}

// Any exception from panels::parsePort means the text is no port; its own message is dropped in
// favour of this one.
std::optional<std::string> portRefusal(const std::string& text) {
    try {
        panels::parsePort(text);
        return std::nullopt;
    } catch (const std::exception&) {
        // The window keeps the toolkit's English for a text that is no integer; here one language.
        return "'" + text + "' não é um número de porta válido";
    }
}

// The parse function decides whether the text is valid; a nullopt becomes a UsageError naming
// origin.
unsigned netTimeoutSeconds(const std::string& text, const std::string& origin) {
    if (const auto seconds = parseNetTimeout(text)) return *seconds;
    throw UsageError(origin + " inválido: '" + text + "' (segundos, de 1 a 86400)");
}

bool lockSourceTablesValue(const std::string& text, const std::string& origin) {
    if (const auto value = parseLockSourceTables(text)) return *value;
    throw UsageError(origin + " inválido: '" + text + "' (1 ou 0)");
}

unsigned jobsCount(const std::string& text, const std::string& origin) {
    if (const auto jobs = parseJobs(text)) return *jobs;
    throw UsageError(origin + " inválido: '" + text + "' (tabelas ao mesmo tempo, de 1 a 64)");
}

long long splitAboveRows(const std::string& text, const std::string& origin) {
    // The limit of 13 digits keeps std::stoll from overflowing before the bound check. 10^12 has
    // 13 digits, so '1000000000000' passes and '1000000000001' is refused; signs, spaces and an
    // empty text fail the digit test.
    const bool digits = !text.empty() && text.size() <= 13 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    if (digits && std::stoll(text) <= 1000000000000LL) return std::stoll(text);
    throw UsageError(origin + " inválido: '" + text + "' (registros, 0 para nunca dividir)");
}

std::string printDefaultsText(const db::ClientOptions& source, const db::ClientOptions& destination) {
    // Only the settings the files give are written, in a fixed order. A password shows as
    // '--password=*****' and a password to be asked as a bare '--password'; a side with no
    // settings gives 'origem:' alone.
    auto line = [](const char* side, const db::ClientOptions& options) {
        std::string text = side;
        text += ":";
        auto add = [&](const char* name, const std::optional<std::string>& value) {
            if (value) text += std::string(" --") + name + "=" + *value;
        };
        add("host", options.host);
        add("user", options.user);
        add("port", options.port);
        add("socket", options.socket);
        if (options.password) text += " --password=*****";
        else if (options.askPassword)
            text += " --password";
        add("ssl-mode", options.sslMode);
        add("ssl-ca", options.sslCa);
        add("ssl-capath", options.sslCapath);
        add("ssl-cert", options.sslCert);
        add("ssl-key", options.sslKey);
        add("net-timeout", options.netTimeout);
        add("lock-source-tables", options.lockSourceTables);
        add("jobs", options.jobs);
        return text + "\n";
    };
    return line("origem", source) + line("destino", destination);
}

namespace {

// The standard option files go in at @FILES@, where the extra one comes among them at @EXTRA@:
// they are the system's (db/<system>).
const char* usageLines() {
    return "uso: conversor --source ENDEREÇO --destination ENDEREÇO\n"
           "                [--delete] [--report ARQUIVO] [--plan | --verify | --verify-after]\n"
           "                [--net-timeout SEGUNDOS] [--lock-source-tables] [--jobs N]\n"
           "                [--split-above REGISTROS]\n"
           "                [--defaults-file ARQUIVO | --defaults-extra-file ARQUIVO | --no-defaults]\n"
           "     conversor --print-defaults [--defaults-file ARQUIVO | --defaults-extra-file ARQUIVO]\n"
           "     conversor --help | --version\n"
           "  ENDEREÇO       USUÁRIO[:SENHA]@SERVIDOR[:PORTA]/BANCO[?OPÇÃO=VALOR&...], opções ssl-mode=DISABLED|\n"
           "                 PREFERRED|REQUIRED|VERIFY_CA|VERIFY_IDENTITY, ssl-ca, ssl-capath, ssl-cert,\n"
           "                 ssl-key, socket (com o servidor localhost), password (sem valor: pergunta a\n"
           "                 senha no terminal); localhost sem porta é o socket do servidor local\n"
           "  --source       banco da empresa no Velmora (origem)\n"
           "  --destination  banco da Portaria (destino)\n"
           "  --delete       apaga os dados de cada tabela do destino antes de importá-la\n"
           "  --report ARQUIVO  grava um resumo da conversão em JSON ao terminar\n"
           "  --plan         mostra o que a conversão faria, sem gravar nada\n"
           "  --verify       confere o destino com o que a conversão gravaria da origem, sem gravar\n"
           "                 nada: uma linha por tabela, CONFERE ou DIFERE, com exemplos\n"
           "  --verify-after converte e depois confere as tabelas copiadas\n"
           "  --net-timeout SEGUNDOS  encerra a conversão quando uma conexão esperada não move nenhum\n"
           "                 byte por esse tempo e o servidor não diz que trabalha nela (60; nos arquivos\n"
           "                 de opções: net-timeout)\n"
           "  --lock-source-tables  trava para leitura, do início ao fim da conversão, as tabelas da\n"
           "                 origem sem transações (MyISAM, Aria), que o instantâneo da origem não\n"
           "                 alcança; outros programas esperam para gravá-las (nos arquivos de opções:\n"
           "                 lock-source-tables)\n"
           "  --jobs N       copia até N tabelas ao mesmo tempo, cada uma em uma conexão de cada lado\n"
           "                 (1 a 64; sem isso, escolhido pelos núcleos da máquina e pelas conexões que\n"
           "                 os servidores aceitam; nos arquivos de opções: jobs)\n"
           "  --split-above REGISTROS  com várias conexões, uma tabela InnoDB vazia no destino com ao\n"
           "                 menos tantos registros na origem é preenchida por várias delas ao mesmo\n"
           "                 tempo, numa só transação XA (400000; 0: nunca)\n"
           "  --help         mostra este texto\n"
           "  --version      mostra a versão do programa\n"
           "  --defaults-file ARQUIVO  lê só este arquivo de opções ([client], [client-server],\n"
           "                 [client-mariadb], [conversor], [conversor-source], [conversor-destination])\n"
           "  --defaults-extra-file ARQUIVO  lê também este arquivo, @EXTRA@\n"
           "  --no-defaults  não lê arquivo de opções (sem isso: @FILES@)\n"
           "  --print-defaults  mostra o que os arquivos de opções dão a cada lado e termina\n"
           "Senhas: a do endereço (que outros usuários da máquina podem ver), ou a perguntada com\n"
           "?password; sem elas, CONVERSOR_SOURCE_PASSWORD e CONVERSOR_DESTINATION_PASSWORD; sem elas,\n"
           "a dos arquivos de opções; sem ela, MYSQL_PWD (que outros processos do mesmo usuário podem\n"
           "ver); sem nenhuma, o login vai sem senha e, se o servidor o recusar, ela é perguntada no\n"
           "terminal. Porta: a do endereço, a dos arquivos de opções ou MYSQL_TCP_PORT; 0 ou nenhuma\n"
           "é 3306. MYSQL_HOST vale só para a janela.\n"
           "Sem argumentos, abre a janela.\n"
           "Saída: 0 conversão (ou plano, ou conferência) completa; 1 falha (login recusado, banco\n"
           "desconhecido, erro durante a cópia ou a conferência); 2 argumentos inválidos, ou sem\n"
           "argumentos e sem tela para a janela; 3 conferência feita, e alguma tabela difere; 130 e 143\n"
           "conversão interrompida (SIGINT, SIGTERM).\n";
}

}  // namespace

const char* usageText() {
    // Built once, on the first call, with the option file places put in at their marks; because
    // the string is a function-local static, the returned pointer stays valid for the rest of the
    // program.
    static const std::string text = [] {
        std::string usage = usageLines();
        const auto put = [&usage](const std::string& mark, const char* shown) {
            // Only the first occurrence of each mark is replaced, and the mark has to be present
            // in usageLines for find to give a position.
            usage.replace(usage.find(mark), mark.size(), shown);
        };
        put("@FILES@", db::standardOptionFilesShown());
        put("@EXTRA@", db::extraOptionFilePlaceShown());
        return usage;
    }();
    return text.c_str();
}

}  // namespace app
