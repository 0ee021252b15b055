/*
 * Names every destination column in an insert except idponto, compared lowercased.
 */
#include "conversion/InsertStatement.h"

#include "values/Text.h"

namespace conversion {

bool takesPart(const std::string& column) { return values::lowercase(column) != "idponto"; }

}  // namespace conversion
