#pragma once
// The rule for the column "controle" of the table "pontos", applied after every column of the row is
// bound: an empty source value (NULL included) becomes "O", a "*" becomes "I", anything else keeps
// what the column rule bound.

#include <string>

#include "conversion/SourceRow.h"
#include "db/Query.h"

namespace conversion {

// Whether the rule applies to this table: "pontos", in any letter case.
bool appliesControleRule(const std::string& table);

// The rule for one table, with the source field and the parameter looked up once; `value`, when
// given, is the parameter's value the copy binds into instead of insert's. Not guarded:
// a source without the field throws "<query>: Campo 'controle' não encontrado" on the first row,
// and an insert without the parameter throws "<query>: Parameter 'pcontrole' not found" whenever
// a value asks for a rebinding.
class ControleRule {
public:
    ControleRule(db::Query& source, db::Query& insert, db::ParamValue* value = nullptr)
        : source_(source), insert_(insert), field_(source.fieldIndex("controle")),
          parameter_(insert.findParam("pcontrole")), value_(value) {}

    // row: the source's current row; the source query gives the field's place and name.
    void apply(const SourceRow& row);

private:
    void bind(const char* value);

    db::Query& source_;
    db::Query& insert_;
    int field_;
    db::Param* parameter_;
    db::ParamValue* value_;
};

inline void applyControleRule(db::Query& source, db::Query& insert) {
    ControleRule(source, insert).apply(QueryRow(source));
}

}  // namespace conversion
