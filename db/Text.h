#pragma once
// Letter case as the program compares names: only A to Z fold to a to z, every other byte stays.

#include <string>
#include <string_view>

namespace db {

std::string lowercase(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// The first n characters; the whole text when it is shorter.
std::string_view firstChars(std::string_view text, std::size_t n);

}  // namespace db
