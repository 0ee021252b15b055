#include "app/SystemLocale.h"

namespace app {

db::RegionalSettings regionalSettingsOf(const QLocale& locale) {
    // A machine with no locale set has no real short date form (its "d MMM yyyy" names the month):
    // dates there are written the international way.
    if (locale.language() == QLocale::C) return db::makeRegionalSettings(".", "yyyy-MM-dd", "HH:mm:ss");
    return db::makeRegionalSettings(locale.decimalPoint().toStdString(),
                                    locale.dateFormat(QLocale::ShortFormat).toStdString(),
                                    locale.timeFormat(QLocale::LongFormat).toStdString());
}

void applySystemRegionalSettings() { db::setRegionalSettings(regionalSettingsOf(QLocale::system())); }

}  // namespace app
