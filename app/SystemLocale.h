#pragma once
// The user's regional settings as the system's locale gives them, for the value reads and writes
// of the database layer.

#include <QLocale>

#include "db/RegionalSettings.h"

namespace app {

db::RegionalSettings regionalSettingsOf(const QLocale& locale);

// Reads the system's locale into the settings in force; at start-up and on every locale change.
void applySystemRegionalSettings();

}  // namespace app
