#pragma once
// The two connections and the two queries the main window owns for the program's whole life; the
// command line keeps the same. The queries list each server's databases for its panel; the run
// itself takes only the two connections.
// Destination (Portaria): ConexaoPortaria with qySQL.
// Source (Velmora): ConexaoVelmora with tbParadox.
// Fields of every query read with `regional`, which the owner keeps in step with the system.

#include "db/Connection.h"
#include "db/Query.h"
#include "values/RegionalSettings.h"

namespace app {

struct DatabaseObjects {
    DatabaseObjects() {
        ConexaoVelmora.setUser("root");
        ConexaoPortaria.setSide(db::LinkSide::Destination);
        ConexaoVelmora.setSide(db::LinkSide::Source);
    }

    values::RegionalSettings regional;
    db::Connection ConexaoPortaria{"ConexaoPortaria"};
    db::Connection ConexaoVelmora{"ConexaoVelmora"};
    db::Query qySQL{"qySQL", ConexaoPortaria, regional};
    db::Query tbParadox{"tbParadox", ConexaoVelmora, regional};
};

}  // namespace app
