#pragma once
// The two connections and four queries the main window owns for the program's whole life.
// Destination (Portaria): ConexaoPortaria with qySQL, qyTabelas, qyCampos.
// Source (Velmora): ConexaoVelmora with tbParadox.

#include "db/Connection.h"
#include "db/Query.h"

namespace db {

struct DatabaseObjects {
    DatabaseObjects() { ConexaoVelmora.setUser("root"); }

    Connection ConexaoPortaria{"ConexaoPortaria"};
    Connection ConexaoVelmora{"ConexaoVelmora"};
    Query qySQL{"qySQL", ConexaoPortaria};
    Query qyTabelas{"qyTabelas", ConexaoPortaria};
    Query qyCampos{"qyCampos", ConexaoPortaria};
    Query tbParadox{"tbParadox", ConexaoVelmora};
};

}  // namespace db
