#include "values/FloatText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace values {

std::string floatToGeneralText(double value, std::string_view decimalSymbol) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";

    // d.dddddddddddddde±x: the 15 significant digits and the power of ten of the first one.
    char buffer[40];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    std::string text(buffer, written.ptr);
    const bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    const auto e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    const int pointAt = exponent + 1;  // digits before the decimal symbol
    if (pointAt > 15 || pointAt < -3) {
        out += digits[0];
        if (digits.size() > 1) {
            out += decimalSymbol;
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (pointAt <= 0) {
        out += '0';
        out += decimalSymbol;
        out += std::string(static_cast<std::size_t>(-pointAt), '0');
        out += digits;
    } else if (static_cast<std::size_t>(pointAt) >= digits.size()) {
        out += digits;
        out += std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(pointAt));
        out += decimalSymbol;
        out += digits.substr(static_cast<std::size_t>(pointAt));
    }
    return out;
}

}  // namespace values
