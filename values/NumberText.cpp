/*
 * Checks a user-written floating value (sign, digits, the user's decimal symbol, an exponent)
 * while copying it with '.' as the decimal point, then converts the copy with std::from_chars.
 */
#include "values/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

#include "values/Text.h"

namespace values {

bool tryParseFloatText(std::string_view text, std::string_view decimalSymbol, double& value) {
    text = withoutBlanks(text);

    // Rebuilt with "." so that the conversion below never depends on the C locale.
    std::string plain;
    std::size_t i = 0;
    // A '+' is left out of the copy, as std::from_chars accepts only a leading minus.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') plain += '-';
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) plain += text[i++], ++digits;
    if (!decimalSymbol.empty() && text.substr(i, decimalSymbol.size()) == decimalSymbol) {
        plain += '.';
        i += decimalSymbol.size();
        while (i < text.size() && isDigit(text[i])) plain += text[i++], ++digits;
    }
    // Digits on either side count, so with "," the text ",5" becomes ".5" and passes, while "-" or
    // "," alone fails.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) plain += text[i++], ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    if (i != text.size()) return false;

    double parsed = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(parsed)) return false;
    // value is written only on success; every failure leaves it as it was.
    value = parsed;
    return true;
}

}  // namespace values
