#include "conversion/ControleRule.h"

#include "db/Error.h"
#include "db/SideFailure.h"
#include "values/Text.h"

namespace conversion {

bool appliesControleRule(const std::string& table) { return values::lowercase(table) == "pontos"; }

void ControleRule::bind(const char* value) {
    // The failure names the insert and its value the way the run's reports always have.
    if (!value_) throw db::Error("qySQL: " + db::formatMessage("Parameter '%s' not found", "pcontrole"));
    value_->setText(value);
}

void ControleRule::apply(const SourceRow& row) {
    // Reads have no side effects, so one read serves both tests. Without the field, asking the
    // source query for it by name fails with its message.
    if (field_ < 0 && !table_.empty()) {
        try {
            source_.fieldByName("controle");
        } catch (const db::Error& missing) {
            throw db::SideFailure(db::LinkSide::Source, "Tabela " + table_ + ": " + missing.what());
        }
    }
    const std::string value = (field_ < 0 ? source_.fieldByName("controle") : row.field(field_)).asText();
    if (value.empty()) bind("O");
    else if (value == "*") bind("I");
}

}  // namespace conversion
