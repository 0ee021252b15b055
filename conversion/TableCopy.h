#pragma once
// The copy itself: every destination table but "turnos" filled from the same-named source table,
// one row at a time, the destination's layout deciding which columns take part.

#include <cstddef>

#include "conversion/RunObserver.h"
#include "conversion/RunResult.h"
#include "db/DatabaseObjects.h"

namespace conversion {

struct CopyOptions {
    // Rows of tables whose engine undoes a failed statement whole go in multi-row inserts of at most
    // this many bytes (and never more than the server accepts); 0 sends every row on its own.
    std::size_t multiRowBytes = 1 << 20;
};

// Needs ConexaoPortaria on the destination database and ConexaoVelmora on the source database.
// Each destination table visited gets its entry in `result` as it goes; a failure leaves as an
// exception with the table in work marked failed.
void ImportaTabelas(db::DatabaseObjects& objects, RunObserver& observer, RunResult& result,
                    const CopyOptions& options = {});

}  // namespace conversion
