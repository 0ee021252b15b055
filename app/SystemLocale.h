#pragma once
// The user's regional settings as the system's locale gives them, for the value reads and writes
// of the database layer.

#include <QLocale>

#include "values/RegionalSettings.h"

namespace app {

values::RegionalSettings regionalSettingsOf(const QLocale& locale);

// The system's locale as settings; read at start-up and on every locale change.
values::RegionalSettings systemRegionalSettings();

}  // namespace app
