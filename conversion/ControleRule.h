#pragma once
// The rule for the column "controle" of the table "pontos", applied after every column of the row is
// bound: an empty source value (NULL included) becomes "O", a "*" becomes "I", anything else keeps
// what the column rule bound.

#include <string>
#include <utility>

#include "conversion/SourceRow.h"
#include "db/ParamValue.h"
#include "db/Query.h"

namespace conversion {

// Whether the rule applies to this table: "pontos", in any letter case.
bool appliesControleRule(const std::string& table);

// The rule for one table, with the source field looked up once. `value`: the value of the insert's
// "controle" column, which the rule rebinds; null when the destination table has no such column.
// Not guarded: a source without the field throws "<query>: Campo 'controle' não encontrado" on the
// first row (with `table`, as the source's failure: "Tabela pontos: tbParadox: Campo 'controle' não
// encontrado"), and a destination without the column throws "qySQL: Parameter 'pcontrole' not
// found" whenever a value asks for a rebinding.
class ControleRule {
public:
    ControleRule(const db::Query& source, db::ParamValue* value, std::string table = {})
        : source_(source), field_(source.fieldIndex("controle")), value_(value), table_(std::move(table)) {}

    // row: the source's current row; the source query gives the field's place and name.
    void apply(const SourceRow& row);

private:
    void bind(const char* value);

    const db::Query& source_;
    int field_;
    db::ParamValue* value_;
    std::string table_;
};

}  // namespace conversion
