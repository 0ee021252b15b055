#pragma once
// The verify's last line, the same from both faces: the console ends its output with it, the
// window shows it in its box and ends its log with it.

#include <string>

#include "conversion/VerifyResult.h"

namespace app {

// "Conferência: N tabelas conferem com a origem." or "Conferência: N de M tabelas diferem da origem."
std::string verifySummary(const conversion::VerifyResult& verify);

}  // namespace app
