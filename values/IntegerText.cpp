/*
 * Reads 32-bit integers from the operator's text, in decimal or hexadecimal. tryParseIntegerText
 * builds the magnitude in 64 bits and checks it after every digit. It then applies the sign in
 * two's complement, so that hexadecimal may fill all 32 bits. parseIntegerText is the throwing
 * form.
 */
#include "values/IntegerText.h"

#include "values/Error.h"

namespace values {

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 99 is above every base, so any character that is not a digit, a trailing blank included,
    // fails the check in the loop.
    return 99;
}

}  // namespace

bool tryParseIntegerText(const std::string& text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits after it, and an empty text, are refused.
    if (i == text.size()) return false;

    // Decimal must fit a signed 32-bit number; hexadecimal may fill all 32 bits ($FFFFFFFF is -1).
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i]);
        if (digit >= base) return false;
        magnitude = magnitude * base + digit;
        // Checking after each digit keeps the magnitude below 2^36, so the 64-bit product never
        // overflows.
        if (magnitude > limit) return false;
    }
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    // Two's complement: "-2147483648" gives 0x80000000, which stays as the lowest int32. "-$1"
    // gives -1, and "-$FFFFFFFF" gives 1.
    if (negative) bits = ~bits + 1u;
    value = static_cast<std::int32_t>(bits);
    return true;
}

std::int32_t parseIntegerText(const std::string& text) {
    std::int32_t value = 0;
    if (!tryParseIntegerText(text, value))
        throw Error(formatMessage("'%s' is not a valid integer value", text));
    return value;
}

}  // namespace values
