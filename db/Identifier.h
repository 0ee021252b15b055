#pragma once
// Table and column names come from the servers; in statements they always stand back-quoted, so
// a blank, a reserved word or a crafted name cannot change what the statement does.

#include <string>
#include <string_view>

namespace db {

// `name`, with a back-quote inside the name doubled.
std::string quoteIdentifier(std::string_view name);

}  // namespace db
