#pragma once
// The copy itself: every destination table but "turnos" filled from the same-named source table,
// one row at a time, the destination's layout deciding which columns take part.

#include "app/WindowOps.h"
#include "db/DatabaseObjects.h"

namespace conversion {

// Needs ConexaoPortaria on the destination database and ConexaoVelmora on the source database.
// On success it enables Convert, shows the completion box and asks the window to close.
void ImportaTabelas(db::DatabaseObjects& objects, app::WindowOps& window);

}  // namespace conversion
