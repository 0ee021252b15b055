#pragma once
// The general form of a floating value: at most 15 significant digits, no grouping, an exponent
// only for very large or very small magnitudes (1E20, 1.5E-7).

#include <string>
#include <string_view>

namespace values {

std::string floatToGeneralText(double value, std::string_view decimalSymbol = ".");

}  // namespace values
