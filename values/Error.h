#pragma once
// Every failure of the program is an exception carrying the text the operator is shown.
// The database layer's failures add what the server said (db/Error.h).

#include <stdexcept>
#include <string>
#include <string_view>

namespace values {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pattern with its one "%s" replaced by the argument, as the messages are written.
std::string formatMessage(std::string_view pattern, std::string_view argument);

}  // namespace values
