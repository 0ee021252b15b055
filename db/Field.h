#pragma once
// One field of a query's current row, and the four ways of reading it. The value is the server's
// text (or bytes) of the field, NULL kept apart; what each read yields depends on the field's kind
// and on the regional settings it is read with. A read that cannot give a value throws db::Error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <optional>

#include "db/FieldKind.h"
#include "values/DateTime.h"
#include "values/RegionalSettings.h"

namespace db {

// An integer as the server's integer columns hold it: signed 64-bit, or unsigned 64-bit for a
// value above the signed range.
struct WholeInteger {
    bool isUnsigned = false;
    std::int64_t value = 0;           // when !isUnsigned
    std::uint64_t unsignedValue = 0;  // when isUnsigned
};

class Field {
public:
    // data == nullptr is NULL. The bytes and the settings must outlive the Field (the bytes live in
    // the query's result, the settings with whoever owns the query).
    Field(std::string_view name, FieldKind kind, const char* data, std::size_t length,
          const values::RegionalSettings& settings)
        : name_(name), kind_(kind), data_(data), length_(length), settings_(settings) {}

    std::string_view name() const { return name_; }
    FieldKind kind() const { return kind_; }
    const values::RegionalSettings& settings() const { return settings_; }
    bool isNull() const { return data_ == nullptr; }
    // The server's bytes as they came (empty for NULL).
    std::string_view raw() const { return data_ ? std::string_view(data_, length_) : std::string_view(); }

    // An exact number (DECIMAL) reads as text with every digit, in the general form (no trailing
    // zeros) with the user's decimal symbol; as an integer rounded exactly (ties to the even one),
    // then its low 32 bits. A BIT reads as its unsigned number.
    std::string asText() const;
    // For a number column of the server: a floating or exact number as asText reads it, but with a
    // point whatever the user's decimal symbol (NULL gives "0"); any other kind as asText.
    std::string asServerNumberText() const;
    std::int32_t asInteger() const;
    double asFloat() const;
    double asDateTime() const;
    // The integer, large integer and bit kinds give their whole value (NULL and a text that is no
    // number give 0; beyond 64 bits the nearest end of the range); every other kind reads as
    // asInteger does, failures included.
    WholeInteger asWholeInteger() const;

    // The same reads for a caller that takes a failed read as a value of its own (the copy's
    // fallbacks, once per value of a whole table): nothing where the read above would throw.
    std::optional<std::int32_t> tryInteger() const;
    std::optional<double> tryFloat() const;
    std::optional<double> tryDateTime() const;
    std::optional<WholeInteger> tryWholeInteger() const;

    // A date or date-time of an old server's relaxed modes with a zero year, month or day but not
    // all three ("2019-05-00", "2019-00-00 08:30:00"), as its parts: the reads above take it for
    // NULL, which would lose its year. Nothing for every other value and kind.
    std::optional<values::DateTimeParts> partialDate() const;

private:
    std::string_view name_;
    FieldKind kind_;
    const char* data_;
    std::size_t length_;
    const values::RegionalSettings& settings_;
};

}  // namespace db
