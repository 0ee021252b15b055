#include "conversion/FormataDecimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "values/FloatText.h"
#include "values/RegionalSettings.h"

namespace conversion {

namespace {

void commasToPoints(std::string& text) {
    for (char& c : text)
        if (c == ',') c = '.';
}

// The digits of |x| * 100 rounded half away from zero, taken from x's 18 significant decimal digits.
// At least three digits, so the last two are the decimals.
std::string hundredthsDigits(double x) {
    // "d.ddddddddddddddddde±x": the 18 significant digits and the power of ten of the first one.
    char buffer[48];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific, 17);
    const std::string text(buffer, written.ptr);
    const auto e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    const std::string digits = text.substr(0, 1) + text.substr(2, e - 2);

    // Digit i stands for 10^(exponent - i); the hundredths digit is i = exponent + 2.
    const int kept = exponent + 3;
    std::string out;
    bool roundUp = false;
    if (kept <= 0) {
        // Everything lies below the hundredths; only a first digit at the thousandths can carry.
        roundUp = kept == 0 && digits[0] >= '5';
    } else if (static_cast<std::size_t>(kept) >= digits.size()) {
        out = digits + std::string(static_cast<std::size_t>(kept) - digits.size(), '0');
    } else {
        out = digits.substr(0, static_cast<std::size_t>(kept));
        roundUp = digits[static_cast<std::size_t>(kept)] >= '5';
    }
    if (roundUp) {
        std::size_t i = out.size();
        while (i > 0 && out[i - 1] == '9') out[--i] = '0';
        if (i == 0) out.insert(out.begin(), '1');
        else ++out[i - 1];
    }
    if (out.size() < 3) out.insert(0, 3 - out.size(), '0');
    return out;
}

}  // namespace

std::string FormataDecimal(double x, std::string_view decimalSymbol) {
    std::string text;
    if (!std::isfinite(x) || std::fabs(x) >= 1e18) {
        text = values::floatToGeneralText(x, decimalSymbol);
    } else {
        const std::string digits = hundredthsDigits(x);
        const bool zero = digits.find_first_not_of('0') == std::string::npos;
        if (x < 0 && !zero) text = "-";
        text.append(digits, 0, digits.size() - 2);
        text += decimalSymbol;
        text.append(digits, digits.size() - 2, 2);
    }
    commasToPoints(text);
    return text;
}

}  // namespace conversion
