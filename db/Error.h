#pragma once
// Every failure of the program is an exception carrying the text the operator is shown.

#include <stdexcept>
#include <string>
#include <string_view>

namespace db {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pattern with its one "%s" replaced by the argument, as the messages are written.
std::string formatMessage(std::string_view pattern, std::string_view argument);

}  // namespace db
