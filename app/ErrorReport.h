#pragma once
// The general error report's text: what the window's stop box shows and the console writes on
// standard error when a run fails.

#include <QString>
#include <string>

namespace app {

// A failure's message, with a "." added unless it is empty or already ends in a character whose
// code is at most that of ".".
QString errorReportText(const std::string& message);

}  // namespace app
