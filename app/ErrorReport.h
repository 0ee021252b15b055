#pragma once
// The general error report's text: what the window's stop box shows and the console writes on
// standard error when a run fails.

#include <QString>
#include <exception>
#include <string>

namespace app {

// A failure's message, with a "." added unless it is empty or already ends in a character whose
// code is at most that of ".".
QString errorReportText(const std::string& message);

// What a failed run says: a server's failure, or one about what a side's database holds, after the
// side and the server it came from ("Origem root@host:3306: Erro SQL: Lost connection to server
// during query", "Origem root@host:3306: Tabela pontos: tbParadox: Campo 'controle' não
// encontrado"), anything else as it is.
// The servers are written as the console's report writes them.
std::string runFailureMessage(const std::exception& failure, const std::string& sourceServer,
                              const std::string& destinationServer);

}  // namespace app
