#include "conversion/ColumnRules.h"

#include <algorithm>
#include <optional>

#include "conversion/FormataDecimal.h"
#include "values/DateText.h"
#include "values/DateTime.h"
#include "values/FloatText.h"
#include "values/Text.h"

namespace conversion {

namespace {

// The read, or nothing when the source lacks the column or the read fails: a failed read is a
// value of its own here (the fallback), asked once per value, so it comes back without a throw.
template <typename Read>
auto readOf(const db::Field* field, Read read) -> decltype(read(*field)) {
    if (!field) return std::nullopt;
    return read(*field);
}

// A partial date of an old server in the server's own form, its time and fraction with it where
// the source has them: a DATE or DATETIME column of relaxed modes holds it as it is.
std::string serverPartialDate(const values::DateTimeParts& parts, const db::Field& field, std::string_view fraction) {
    std::string text;
    values::appendServerDate(text, parts);
    if (field.kind() == db::FieldKind::DateTime && (parts.hour || parts.minute || parts.second || !fraction.empty())) {
        text += ' ';
        values::appendServerClock(text, parts);
        if (!fraction.empty()) {
            text += '.';
            text += fraction;
        }
    }
    return text;
}

// The same in the user's forms, as a whole date reads as text: "00/05/2019", "00/05/2019 08:30:00".
std::string userPartialDate(const values::DateTimeParts& parts, const db::Field& field) {
    const values::RegionalSettings& settings = field.settings();
    std::string text = values::formatDateTimeParts(settings.shortDateFormat, parts, settings);
    if (parts.hour || parts.minute || parts.second)
        text += ' ' + values::formatDateTimeParts(settings.longTimeFormat, parts, settings);
    return text;
}

}  // namespace

ColumnForm columnForm(const DeclaredType& type, std::optional<db::FieldKind> sourceKind) {
    ColumnForm form;
    form.kind = type.kind;
    form.numberColumn = type.numberText;
    if (form.kind == DestinationKind::Text && sourceKind) form.dateForm = serverDateForm(type, *sourceKind);
    form.fractionDigits = type.fractionDigits;
    form.wholeNumber = (type.serverType == ServerType::Year || type.serverType == ServerType::Bit) && sourceKind &&
                       (*sourceKind == db::FieldKind::Integer || *sourceKind == db::FieldKind::LargeInteger ||
                        *sourceKind == db::FieldKind::Bits);
    return form;
}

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
        if (const auto partial = sourceField ? sourceField->partialDate() : std::nullopt) {
            const std::string_view fraction =
                form.fractionDigits > 0 ? secondFraction(*sourceField) : std::string_view();
            param.setText(serverPartialDate(*partial, *sourceField, fraction));
            return;
        }
        const auto value = readOf(sourceField, [](const db::Field& f) { return f.tryDateTime(); });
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
        const auto value = readOf(sourceField, [](const db::Field& f) { return f.tryWholeInteger(); });
        if (!value) param.setInteger(-1);
        else if (value->isUnsigned) param.setUnsignedInteger(value->unsignedValue);
        else param.setInteger(value->value);
        return;
    }
    case DestinationKind::Decimal: {
        const auto value = readOf(sourceField, [](const db::Field& f) { return f.tryFloat(); });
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
            param.setText(serverDateText(form.dateForm, *sourceField, form.fractionDigits > 0));
            return;
        }
        if (form.numberColumn && sourceField &&
            (sourceField->kind() == db::FieldKind::Floating || sourceField->kind() == db::FieldKind::ExactNumber)) {
            param.setText(sourceField->asServerNumberText());
            return;
        }
        if (sourceField && (sourceField->kind() == db::FieldKind::Text || sourceField->kind() == db::FieldKind::Raw)) {
            // The bytes as they came, which is what such a field's text is: copied into the
            // parameter's room rather than into a new text per row.
            param.copyText(sourceField->raw());
            return;
        }
        if (const auto partial = sourceField ? sourceField->partialDate() : std::nullopt) {
            param.setText(userPartialDate(*partial, *sourceField));
            return;
        }
        param.setText(sourceField ? sourceField->asText() : std::string());
        return;
    }
    }
}

}  // namespace conversion
