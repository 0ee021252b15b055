#pragma once
// The rule for the column "controle" of the table "pontos", applied after every column of the row is
// bound: an empty source value (NULL included) becomes "O", a "*" becomes "I", anything else keeps
// what the column rule bound.

#include "db/Query.h"

namespace conversion {

// Not guarded: a source without the field throws "<query>: Campo 'controle' não encontrado", and an
// insert without the parameter throws "<query>: Parameter 'pcontrole' not found" whenever the value
// asks for a rebinding.
void applyControleRule(db::Query& source, db::Query& insert);

}  // namespace conversion
