#pragma once
// A failure of the program's own about what one side's database holds (a source table without a
// column a rule needs), named by its side as a server's own failure is (SqlError::side).

#include <string>

#include "db/Error.h"
#include "db/LinkSettings.h"

namespace db {

class SideFailure : public Error {
public:
    SideFailure(LinkSide side, const std::string& message) : Error(message), side_(side) {}
    LinkSide side() const { return side_; }

private:
    LinkSide side_;
};

}  // namespace db
