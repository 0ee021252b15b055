#pragma once
// Integer texts as the operator types them and as text fields hold them: leading blanks, an
// optional sign, then decimal digits or "$"/"x"/"0x" and hexadecimal digits, all to the end.

#include <cstdint>
#include <string>

namespace values {

// Throws db::Error "'<text>' is not a valid integer value" for anything else, or out of range.
std::int32_t parseIntegerText(const std::string& text);

// The same without the throw, for callers that only ask.
bool tryParseIntegerText(const std::string& text, std::int32_t& value);

}  // namespace values
