#include "conversion/FormataDecimal.h"

#include <charconv>
#include <cmath>

#include "values/FloatText.h"
#include "values/RegionalSettings.h"

namespace conversion {

namespace {

void commasToPoints(std::string& text) {
    for (char& c : text)
        if (c == ',') c = '.';
}

// The digits of |x| * 100 rounded half away from zero, taken from x's 18 significant decimal digits,
// into out (room for 24); returns how many. At least three digits, so the last two are the
// decimals. |x| < 10^18. Every value of a big table passes here, so no text is allocated.
std::size_t hundredthsDigits(double x, char* out) {
    const values::DecimalDigits parts = values::decimalDigits(x, 18);
    const std::string_view digits = parts.view();
    const int exponent = parts.exponent;

    // Digit i stands for 10^(exponent - i); the hundredths digit is i = exponent + 2.
    const int kept = exponent + 3;
    std::size_t count = 0;
    bool roundUp = false;
    if (kept <= 0) {
        // Everything lies below the hundredths; only a first digit at the thousandths can carry.
        roundUp = kept == 0 && digits[0] >= '5';
    } else if (static_cast<std::size_t>(kept) >= digits.size()) {
        for (std::size_t i = 0; i < digits.size(); ++i) out[count++] = digits[i];
        while (count < static_cast<std::size_t>(kept)) out[count++] = '0';
    } else {
        for (std::size_t i = 0; i < static_cast<std::size_t>(kept); ++i) out[count++] = digits[i];
        roundUp = digits[kept] >= '5';
    }
    if (roundUp) {
        std::size_t i = count;
        while (i > 0 && out[i - 1] == '9') out[--i] = '0';
        if (i == 0) {
            for (std::size_t j = count; j > 0; --j) out[j] = out[j - 1];
            out[0] = '1';
            ++count;
        } else {
            ++out[i - 1];
        }
    }
    if (count < 3) {
        const std::size_t pad = 3 - count;
        for (std::size_t j = count; j > 0; --j) out[j - 1 + pad] = out[j - 1];
        for (std::size_t j = 0; j < pad; ++j) out[j] = '0';
        count = 3;
    }
    return count;
}

}  // namespace

std::string FormataDecimal(double x, std::string_view decimalSymbol) {
    std::string text;
    if (!std::isfinite(x) || std::fabs(x) >= 1e18) {
        text = values::floatToGeneralText(x, decimalSymbol);
    } else {
        char digitBuffer[24];
        const std::string_view digits(digitBuffer, hundredthsDigits(x, digitBuffer));
        const bool zero = digits.find_first_not_of('0') == std::string_view::npos;
        text.reserve(digits.size() + 1 + decimalSymbol.size());
        if (x < 0 && !zero) text += '-';
        text.append(digits.data(), digits.size() - 2);
        text += decimalSymbol;
        text.append(digits.data() + digits.size() - 2, 2);
    }
    commasToPoints(text);
    return text;
}

}  // namespace conversion
