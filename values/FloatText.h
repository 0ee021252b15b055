#pragma once
// The general form of a floating value: at most 15 significant digits, no grouping, an exponent
// only for very large or very small magnitudes (1E20, 1.5E-7).

#include <cstddef>
#include <string>
#include <string_view>

namespace values {

std::string floatToGeneralText(double value, std::string_view decimalSymbol = ".");

// |value|'s first `significant` (1 to 18) decimal digits, rounded to nearest, and the power of ten
// of the first one: 1234.5 to 3 digits is "123" and 3. Zero gives zeros and 0. value is finite.
// Built without allocating: every value of a big table comes here.
struct DecimalDigits {
    char digits[18];
    std::size_t count = 0;
    int exponent = 0;
    std::string_view view() const { return {digits, count}; }
};
DecimalDigits decimalDigits(double value, int significant);

}  // namespace values
