#pragma once
// Character and letter-case helpers as the program compares names and reads texts: only A to Z
// fold to a to z, every other byte stays; a digit is 0 to 9 only, whatever the C locale says.

#include <string>
#include <string_view>

namespace values {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowercase(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Whether text has the lowercase prefix at position at, the text compared in lowercase.
bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view lowercasePrefix);
// The first n characters; the whole text when it is shorter.
std::string_view firstChars(std::string_view text, std::size_t n);
// Without the blanks (only ' ') at either end.
std::string_view withoutBlanks(std::string_view text);
// Without the blanks, tabs and line breaks (every byte up to ' ') at either end.
std::string_view trimmed(std::string_view text);
// The text with its control characters written out, so that a name cannot break a log line or
// steer a terminal: a line break as "\n", a carriage return as "\r", a tab as "\t", any other
// (C0, DEL, and the C1 controls U+0080 to U+009F) as its bytes "\xNN". Everything else stays.
std::string printable(std::string_view text);

}  // namespace values
