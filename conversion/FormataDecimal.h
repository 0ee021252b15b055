#pragma once
// The two-decimal text a floating value is bound as for float and double destination columns.

#include <string>
#include <string_view>

namespace conversion {

// x with exactly two decimals, rounded half away from zero on its 18-significant-digit decimal form
// (2.675 gives 2.67: the stored double lies just below), no grouping, no minus sign on a value that
// rounds to zero; from a magnitude of 10^18 up, the general form. Written with the user's decimal
// symbol (the user's) and then every comma turned into a point, so a comma symbol still gives 12.50.
std::string FormataDecimal(double x, std::string_view decimalSymbol);

}  // namespace conversion
