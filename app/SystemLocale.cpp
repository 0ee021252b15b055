#include "app/SystemLocale.h"

namespace app {

values::RegionalSettings regionalSettingsOf(const QLocale& locale) {
    // A machine with no locale set has no real short date form (its "d MMM yyyy" names the month):
    // dates there are written the international way.
    if (locale.language() == QLocale::C) return values::makeRegionalSettings(".", "yyyy-MM-dd", "HH:mm:ss");
    return values::makeRegionalSettings(locale.decimalPoint().toStdString(),
                                    locale.dateFormat(QLocale::ShortFormat).toStdString(),
                                    locale.timeFormat(QLocale::LongFormat).toStdString());
}

values::RegionalSettings systemRegionalSettings() { return regionalSettingsOf(QLocale::system()); }

}  // namespace app
