#include "conversion/ControleRule.h"

#include "values/Text.h"

namespace conversion {

bool appliesControleRule(const std::string& table) { return values::lowercase(table) == "pontos"; }

void ControleRule::bind(const char* value) {
    if (value_) {
        value_->setText(value);
        return;
    }
    (parameter_ ? *parameter_ : insert_.paramByName("pcontrole")).setText(value);
}

void ControleRule::apply(const SourceRow& row) {
    // Reads have no side effects, so one read serves both tests. Without the field, asking the
    // source query for it by name fails with its message.
    const std::string value = (field_ < 0 ? source_.fieldByName("controle") : row.field(field_)).asText();
    if (value.empty()) bind("O");
    else if (value == "*") bind("I");
}

}  // namespace conversion
