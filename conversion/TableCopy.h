#pragma once
// The copy itself: every destination table but "turnos" filled from the same-named source table,
// one row at a time, the destination's layout deciding which columns take part.

#include <cstddef>

#include "app/WindowOps.h"
#include "db/DatabaseObjects.h"

namespace conversion {

struct CopyOptions {
    // Rows of tables whose engine undoes a failed statement whole go in multi-row inserts of at most
    // this many bytes (and never more than the server accepts); 0 sends every row on its own.
    std::size_t multiRowBytes = 1 << 20;
};

// Needs ConexaoPortaria on the destination database and ConexaoVelmora on the source database.
// On success it enables Convert, shows the completion box and asks the window to close.
void ImportaTabelas(db::DatabaseObjects& objects, app::WindowOps& window, const CopyOptions& options = {});

}  // namespace conversion
