#pragma once
// Floating values as the user writes them: blanks around, an optional sign, digits with at most one
// decimal symbol (the user's), an optional exponent (E or e, optional sign, digits). No grouping.

#include <string_view>

namespace values {

bool tryParseFloatText(std::string_view text, std::string_view decimalSymbol, double& value);

}  // namespace values
