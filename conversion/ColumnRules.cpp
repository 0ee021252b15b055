#include "conversion/ColumnRules.h"

#include <algorithm>
#include <optional>

#include "conversion/FormataDecimal.h"
#include "values/DateTime.h"
#include "values/FloatText.h"
#include "values/Text.h"

namespace conversion {

namespace {

bool startsWith(std::string_view lowered, std::string_view prefix) {
    return values::firstChars(lowered, prefix.size()) == prefix;
}

// The read, or nothing when it fails in any way.
template <typename Read>
auto guardedRead(const db::Field* field, Read read) -> std::optional<decltype(read(*field))> {
    if (!field) return std::nullopt;
    try {
        return read(*field);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

DestinationKind destinationKind(std::string_view typeText) {
    const std::string type = values::lowercase(typeText);
    if (startsWith(type, "date")) return DestinationKind::Date;
    if (startsWith(type, "int")) return DestinationKind::Integer;
    if (startsWith(type, "tinyint")) return DestinationKind::Integer;
    if (startsWith(type, "float")) return DestinationKind::Decimal;
    if (startsWith(type, "double")) return DestinationKind::Decimal;
    return DestinationKind::Text;
}

bool takesNumberText(std::string_view typeText) {
    const std::string type = values::lowercase(typeText);
    for (std::string_view prefix : {"smallint", "mediumint", "bigint", "dec", "numeric", "fixed", "real"})
        if (startsWith(type, prefix)) return true;
    return false;
}

db::ColumnType parameterColumnType(std::string_view typeText) {
    switch (destinationKind(typeText)) {
    case DestinationKind::Date: return db::ColumnType::Date;        // date, datetime
    case DestinationKind::Decimal: return db::ColumnType::Floating;  // float, double
    case DestinationKind::Integer: return db::ColumnType::Other;
    case DestinationKind::Text: break;
    }
    const std::string type = values::lowercase(typeText);
    return startsWith(type, "time") && !startsWith(type, "timestamp") ? db::ColumnType::Time : db::ColumnType::Other;
}

int fractionDigits(std::string_view typeText) {
    const std::string type = values::lowercase(typeText);
    std::size_t at = 0;
    for (std::string_view name : {"datetime(", "timestamp(", "time("})
        if (startsWith(type, name)) at = name.size();
    if (at == 0) return 0;
    int digits = 0;
    while (at < type.size() && values::isDigit(type[at])) digits = digits * 10 + (type[at++] - '0');
    return at < type.size() && type[at] == ')' ? std::min(digits, 6) : 0;
}

ColumnForm columnForm(std::string_view typeText, std::optional<db::FieldKind> sourceKind) {
    ColumnForm form;
    form.kind = destinationKind(typeText);
    form.numberColumn = takesNumberText(typeText);
    if (form.kind == DestinationKind::Text && sourceKind) form.dateForm = serverDateForm(typeText, *sourceKind);
    form.fractionDigits = fractionDigits(typeText);
    const std::string type = values::lowercase(typeText);
    form.wholeNumber = (startsWith(type, "year") || startsWith(type, "bit")) && sourceKind &&
                       (*sourceKind == db::FieldKind::Integer || *sourceKind == db::FieldKind::LargeInteger ||
                        *sourceKind == db::FieldKind::Bits);
    return form;
}

bool keepsInstant(std::string_view typeText) { return startsWith(values::lowercase(typeText), "timestamp"); }

ColumnForm instantForm() {
    ColumnForm form;
    form.dateForm = ServerDateForm::Instant;
    return form;
}

void bindColumnValue(const ColumnForm& form, const db::Field* sourceField, db::ParamValue& param) {
    if (form.keepsNull && sourceField && sourceField->isNull()) {
        param.clear();
        return;
    }
    switch (form.kind) {
    case DestinationKind::Date: {
        const auto value = guardedRead(sourceField, [](const db::Field& f) { return f.asDateTime(); });
        const std::string_view fraction =
            form.fractionDigits > 0 && sourceField ? secondFraction(*sourceField) : std::string_view();
        if (value && *value != 0.0 && !fraction.empty()) {
            // The date-time number holds whole seconds: the fraction goes as the server writes it.
            std::string text;
            values::appendServerDateTime(text, values::decodeDateTime(*value));
            text += '.';
            text += fraction;
            param.setText(std::move(text));
        } else if (value && *value != 0.0) {
            param.setDateTime(*value);
        } else {
            param.setText("0000-00-00");
        }
        return;
    }
    case DestinationKind::Integer: {
        const auto value = guardedRead(sourceField, [](const db::Field& f) { return f.asWholeInteger(); });
        if (!value) param.setInteger(-1);
        else if (value->isUnsigned) param.setUnsignedInteger(value->unsignedValue);
        else param.setInteger(value->value);
        return;
    }
    case DestinationKind::Decimal: {
        const auto value = guardedRead(sourceField, [](const db::Field& f) { return f.asFloat(); });
        if (value) param.setText(FormataDecimal(*value, sourceField->settings().decimalSymbol));
        else param.setFloat(0);
        return;
    }
    case DestinationKind::Text: {
        if (form.wholeNumber && sourceField && !sourceField->isNull()) {
            const db::WholeInteger value = sourceField->asWholeInteger();  // never fails for these kinds
            if (value.isUnsigned)
                param.setUnsignedInteger(value.unsignedValue);
            else
                param.setInteger(value.value);
            return;
        }
        if (form.dateForm != ServerDateForm::None && sourceField) {
            const bool withFraction = form.fractionDigits > 0;
            auto value = guardedRead(
                sourceField, [&](const db::Field& f) { return serverDateText(form.dateForm, f, withFraction); });
            param.setText(value ? std::move(*value) : std::string());
            return;
        }
        if (form.numberColumn && sourceField &&
            (sourceField->kind() == db::FieldKind::Floating || sourceField->kind() == db::FieldKind::ExactNumber)) {
            auto value = guardedRead(sourceField, [](const db::Field& f) { return f.asServerNumberText(); });
            param.setText(value ? std::move(*value) : std::string());
            return;
        }
        if (sourceField && (sourceField->kind() == db::FieldKind::Text || sourceField->kind() == db::FieldKind::Raw)) {
            // The bytes as they came, which is what such a field's text is: copied into the
            // parameter's room rather than into a new text per row.
            param.copyText(sourceField->raw());
            return;
        }
        auto value = guardedRead(sourceField, [](const db::Field& f) { return f.asText(); });
        param.setText(value ? std::move(*value) : std::string());
        return;
    }
    }
}

}  // namespace conversion
