/*
 * Translates a server's process-list state for the faces. stateInPortuguese lowercases the state
 * and looks it up in a fixed table of English states. sideStateInPortuguese splits off a side's
 * name first. A state not in the table comes back exactly as given, letter case included.
 */
#include "app/ServerStates.h"

#include <utility>

#include "values/Text.h"

namespace app {

namespace {

// Keys lowercase: the servers write some states capitalised and others not ("Sending data",
// "closing tables"), and the versions do not agree.
constexpr std::pair<std::string_view, std::string_view> kStates[] = {
    {"updating", "Atualizando"},
    {"update", "Gravando"},
    {"updating main table", "Atualizando a tabela principal"},
    {"updating reference tables", "Atualizando as tabelas referidas"},
    {"searching rows for update", "Procurando os registros a atualizar"},
    {"deleting", "Apagando"},
    {"deleting from main table", "Apagando da tabela principal"},
    {"deleting from reference tables", "Apagando das tabelas referidas"},
    {"sending data", "Enviando dados"},
    {"sending to client", "Enviando ao cliente"},
    {"writing to net", "Enviando pela rede"},
    {"reading from net", "Recebendo pela rede"},
    {"waiting for table metadata lock", "Aguardando o bloqueio de metadados da tabela"},
    {"waiting for schema metadata lock", "Aguardando o bloqueio de metadados do banco"},
    {"waiting for stored function metadata lock", "Aguardando o bloqueio de metadados de uma função"},
    {"waiting for stored procedure metadata lock", "Aguardando o bloqueio de metadados de um procedimento"},
    {"waiting for trigger metadata lock", "Aguardando o bloqueio de metadados de um gatilho"},
    {"waiting for table level lock", "Aguardando o bloqueio da tabela"},
    {"waiting for global read lock", "Aguardando o bloqueio global de leitura"},
    {"waiting for backup lock", "Aguardando o bloqueio de cópia de segurança"},
    {"waiting for commit lock", "Aguardando o bloqueio de confirmação"},
    {"waiting for table flush", "Aguardando a descarga da tabela"},
    {"waiting for tables", "Aguardando as tabelas"},
    {"waiting for someone to free space", "Aguardando que se libere espaço em disco"},
    {"waiting for prior transaction to commit", "Aguardando a confirmação da transação anterior"},
    {"waiting on cond", "Aguardando uma condição"},
    {"locked", "Bloqueada"},
    {"table lock", "Bloqueando a tabela"},
    {"system lock", "Bloqueio do sistema"},
    {"user lock", "Aguardando um bloqueio nomeado"},
    {"user sleep", "Em pausa (SLEEP)"},
    {"opening tables", "Abrindo as tabelas"},
    {"opening table", "Abrindo a tabela"},
    {"closing tables", "Fechando as tabelas"},
    {"checking permissions", "Verificando as permissões"},
    {"checking table", "Verificando a tabela"},
    {"statistics", "Calculando estatísticas"},
    {"preparing", "Preparando"},
    {"optimizing", "Otimizando"},
    {"executing", "Executando"},
    {"starting", "Iniciando"},
    {"init", "Iniciando"},
    {"end", "Terminando"},
    {"query end", "Terminando a instrução"},
    {"commit", "Confirmando"},
    {"committing", "Confirmando"},
    {"rollback", "Desfazendo"},
    {"rolling back", "Desfazendo"},
    {"freeing items", "Liberando recursos"},
    {"cleaning up", "Limpando"},
    {"creating tmp table", "Criando uma tabela temporária"},
    {"copying to tmp table", "Copiando para uma tabela temporária"},
    {"copying to tmp table on disk", "Copiando para uma tabela temporária em disco"},
    {"converting heap to myisam", "Passando a tabela temporária para o disco"},
    {"removing tmp table", "Removendo a tabela temporária"},
    {"creating sort index", "Criando o índice de ordenação"},
    {"sorting result", "Ordenando o resultado"},
    {"filling schema table", "Lendo o catálogo"},
    {"flushing tables", "Descarregando as tabelas"},
    {"unlocking tables", "Liberando as tabelas"},
    {"after create", "Criando"},
    {"killed", "Encerrada"},
    {"query", "Executando a instrução"},
    {"execute", "Executando a instrução preparada"},
};

}  // namespace

// A linear scan with exact matches, so "update" and "updating" never catch each other's states and
// the table's order does not matter. Several states share one Portuguese text, as "init" and
// "starting" do.
std::string stateInPortuguese(std::string_view state) {
    // Only the key is lowercased: "Sending data" and "sending data" both give "Enviando dados".
    const std::string key = values::lowercase(state);
    for (const auto& [english, portuguese] : kStates)
        if (key == english) return std::string(portuguese);
    // The original text, not the lowercased key, so an unknown state reads as the server wrote it.
    return std::string(state);
}

std::string sideStateInPortuguese(const std::string& said) {
    // Split at the first ": ": the side's name and the separator are kept, and the rest is
    // translated.
    const std::size_t colon = said.find(": ");
    // No side named: the whole text is a state.
    if (colon == std::string::npos) return stateInPortuguese(said);
    // "Destino: Waiting for tables" gives "Destino: Aguardando as tabelas".
    return said.substr(0, colon + 2) + stateInPortuguese(std::string_view(said).substr(colon + 2));
}

}  // namespace app
