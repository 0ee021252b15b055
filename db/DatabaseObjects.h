#pragma once
// The two connections and four queries the main window owns for the program's whole life.
// Destination (Portaria): ConexaoPortaria with qySQL, qyTabelas, qyCampos.
// Source (Velmora): ConexaoVelmora with tbParadox.
// Fields of every query read with `regional`, which the owner keeps in step with the system.

#include "db/Connection.h"
#include "db/Query.h"
#include "values/RegionalSettings.h"

namespace db {

struct DatabaseObjects {
    DatabaseObjects() { ConexaoVelmora.setUser("root"); }

    values::RegionalSettings regional;
    Connection ConexaoPortaria{"ConexaoPortaria"};
    Connection ConexaoVelmora{"ConexaoVelmora"};
    Query qySQL{"qySQL", ConexaoPortaria, regional};
    Query qyTabelas{"qyTabelas", ConexaoPortaria, regional};
    Query qyCampos{"qyCampos", ConexaoPortaria, regional};
    Query tbParadox{"tbParadox", ConexaoVelmora, regional};
};

}  // namespace db
