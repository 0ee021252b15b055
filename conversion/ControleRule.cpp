#include "conversion/ControleRule.h"

namespace conversion {

void ControleRule::bind(const char* value) {
    (parameter_ ? *parameter_ : insert_.paramByName("pcontrole")).setText(value);
}

void ControleRule::apply() {
    // Reads have no side effects, so one read serves both tests.
    const std::string value = (field_ < 0 ? source_.fieldByName("controle") : source_.field(field_)).asText();
    if (value.empty()) bind("O");
    else if (value == "*") bind("I");
}

}  // namespace conversion
