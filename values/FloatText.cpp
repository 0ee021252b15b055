/*
 * Writes doubles in their general text form. decimalDigits takes the significant digits and the
 * power of ten from std::to_chars's scientific output without allocating. floatToGeneralText trims
 * trailing zeros and picks plain or exponent form from where the decimal symbol falls.
 */
#include "values/FloatText.h"

#include <charconv>
#include <cmath>

namespace values {

std::string floatToGeneralText(double value, std::string_view decimalSymbol) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";

    DecimalDigits parts = decimalDigits(value, 15);
    while (parts.count > 1 && parts.digits[parts.count - 1] == '0') --parts.count;
    const int exponent = parts.exponent;
    const std::string_view digits = parts.view();

    std::string out;
    out.reserve(24 + decimalSymbol.size());
    if (value < 0) out += '-';
    const int pointAt = exponent + 1;  // digits before the decimal symbol
    // Examples of each form. 1e20 gives "1E20" and 1.5e-7 gives "1.5E-7". 0.0001 has pointAt -3
    // and stays "0.0001", while 1e-5 becomes "1E-5". 0.00123 gives "0." then "00" then "123".
    // 1200, with digits "12" and pointAt 4, gives "1200".
    if (pointAt > 15 || pointAt < -3) {
        out += digits[0];
        if (digits.size() > 1) {
            out += decimalSymbol;
            out += digits.substr(1);
        }
        out += 'E';
        char exponentText[8];
        out.append(exponentText, std::to_chars(exponentText, exponentText + sizeof exponentText, exponent).ptr);
    } else if (pointAt <= 0) {
        out += '0';
        out += decimalSymbol;
        out.append(static_cast<std::size_t>(-pointAt), '0');
        out += digits;
    } else if (static_cast<std::size_t>(pointAt) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(pointAt) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(pointAt));
        out += decimalSymbol;
        out += digits.substr(static_cast<std::size_t>(pointAt));
    }
    return out;
}

DecimalDigits decimalDigits(double value, int significant) {
    // "d.ddde±x": the digits and the power of ten of the first one.
    char buffer[48];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific, significant - 1);
    const char* end = written.ptr;
    const char* e = buffer;
    while (*e != 'e') ++e;
    DecimalDigits parts;
    // The exponent digits start after the sign: "1.25e-03" gives 3, then -3.
    for (const char* c = e + 2; c < end; ++c) parts.exponent = parts.exponent * 10 + (*c - '0');
    if (e[1] == '-') parts.exponent = -parts.exponent;
    parts.digits[parts.count++] = buffer[0];
    // The digits after the point. With one significant digit there is no point, as in "1e+20", and
    // this loop does not run.
    for (const char* c = buffer + 2; c < e; ++c) parts.digits[parts.count++] = *c;
    return parts;
}

}  // namespace values
