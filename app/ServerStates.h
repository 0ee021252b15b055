#pragma once
// What the server says a statement is doing (its process list's state, in English), as the
// operator reads it: the window's status line and the console's progress put the common states in
// Portuguese; the run's record keeps the server's own words.

#include <string>
#include <string_view>

namespace app {

// "Waiting for table metadata lock" -> "Aguardando o bloqueio de metadados da tabela"; the states
// of MariaDB and MySQL that a copy's statements show, in any letter case. A state not known here
// is shown as the server said it.
std::string stateInPortuguese(std::string_view state);

// The same after the side's name, as the run tells a wait: "Destino: Updating" -> "Destino:
// Atualizando".
std::string sideStateInPortuguese(const std::string& said);

}  // namespace app
