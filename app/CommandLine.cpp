#include "app/CommandLine.h"

#include <exception>

#include "panels/ServerPanel.h"

namespace app {

namespace {

constexpr const char* kAddressForm = "USER@HOST:PORT/DATABASE";

[[noreturn]] void badAddress(const std::string& text, const std::string& why) {
    throw UsageError("endereço '" + text + "' inválido (" + why + "); a forma é " + kAddressForm);
}

}  // namespace

std::string serverText(const ServerAddress& address) {
    std::int32_t port = 0;
    try {
        port = panels::parsePort(address.port);
    } catch (const std::exception&) {
        return address.user + "@" + address.host + ":" + address.port;
    }
    const std::string host = address.host.find(':') == std::string::npos ? address.host : "[" + address.host + "]";
    return address.user + "@" + host + ":" + std::to_string(port == 0 ? 3306 : port);
}

std::string addressText(const ServerAddress& address) { return serverText(address) + "/" + address.database; }

ServerAddress parseServerAddress(const std::string& text) {
    ServerAddress address;
    std::size_t at = text.find('@');
    // The host and port hold no "@": the user ends at the first "@" that none follows before the "/".
    while (at != std::string::npos && text.find('@', at + 1) < text.find('/', at + 1)) at = text.find('@', at + 1);
    if (at == std::string::npos) badAddress(text, "falta o usuário");
    address.user = text.substr(0, at);
    const std::string rest = text.substr(at + 1);
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) badAddress(text, "falta o banco de dados");
    const std::string hostAndPort = rest.substr(0, slash);
    address.database = rest.substr(slash + 1);

    std::size_t colon;
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        const std::size_t close = hostAndPort.find(']');
        if (close == std::string::npos) badAddress(text, "falta o ']'");
        address.host = hostAndPort.substr(1, close - 1);
        colon = close + 1 < hostAndPort.size() && hostAndPort[close + 1] == ':' ? close + 1 : std::string::npos;
    } else {
        colon = hostAndPort.rfind(':');
        address.host = hostAndPort.substr(0, colon);
    }
    if (colon == std::string::npos) badAddress(text, "falta a porta");
    address.port = hostAndPort.substr(colon + 1);

    if (address.user.empty()) badAddress(text, "falta o usuário");
    if (address.host.empty()) badAddress(text, "falta o host");
    if (address.database.empty()) badAddress(text, "falta o banco de dados");
    try {
        panels::parsePort(address.port);
    } catch (const std::exception& failure) {
        badAddress(text, failure.what());
    }
    return address;
}

ConsoleOptions parseCommandLine(const std::vector<std::string>& arguments) {
    ConsoleOptions options;
    bool haveSource = false, haveDestination = false, haveReport = false;
    bool haveDelete = false, havePlan = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool inlineValue = false;
        if (name.rfind("--", 0) == 0) {
            const std::size_t equals = name.find('=');
            if (equals != std::string::npos) {
                value = name.substr(equals + 1);
                name.resize(equals);
                inlineValue = true;
            }
        }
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
            if (options.reportFile.empty()) throw UsageError("--report sem nome de arquivo");
        } else if (name == "--delete") {
            noValue();
            once(haveDelete);
            options.deleteFirst = true;
        } else if (name == "--plan") {
            noValue();
            once(havePlan);
            options.plan = true;
        } else if (name == "--help" || name == "-h") {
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
    if (!haveSource) throw UsageError("falta --source");
    if (!haveDestination) throw UsageError("falta --destination");
    // A plan writes nothing; a report is the record of a run.
    if (options.plan && haveReport) throw UsageError("--report não vai com --plan");
    return options;
}

const char* usageText() {
    return "uso: conversor --source USER@HOST:PORT/DATABASE --destination USER@HOST:PORT/DATABASE\n"
           "                [--delete] [--report FILE] [--plan]\n"
           "     conversor --help | --version\n"
           "  --source       banco da empresa no Velmora (origem)\n"
           "  --destination  banco da Portaria (destino)\n"
           "  --delete       apaga os dados de cada tabela do destino antes de importá-la\n"
           "  --report FILE  grava um resumo da conversão em JSON ao terminar\n"
           "  --plan         mostra o que a conversão faria, sem gravar nada\n"
           "  --help         mostra este texto\n"
           "  --version      mostra a versão do programa\n"
           "Senhas: CONVERSOR_SOURCE_PASSWORD e CONVERSOR_DESTINATION_PASSWORD; sem elas, são\n"
           "perguntadas no terminal. Porta 0 é 3306. Sem argumentos, abre a janela.\n"
           "Saída: 0 conversão (ou plano) completa; 1 falha (login recusado, banco desconhecido,\n"
           "erro durante a cópia); 2 argumentos inválidos, ou sem argumentos e sem tela para a janela.\n";
}

}  // namespace app
