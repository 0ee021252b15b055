#include "conversion/ControleRule.h"

namespace conversion {

void applyControleRule(db::Query& source, db::Query& insert) {
    // Reads have no side effects, so one read serves both tests.
    const std::string value = source.fieldByName("controle").asText();
    if (value.empty()) insert.paramByName("pcontrole").setText("O");
    else if (value == "*") insert.paramByName("pcontrole").setText("I");
}

}  // namespace conversion
