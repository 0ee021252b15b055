#include "app/SystemLocale.h"

namespace app {

db::RegionalSettings regionalSettingsOf(const QLocale& locale) {
    return db::makeRegionalSettings(locale.decimalPoint().toStdString(),
                                    locale.dateFormat(QLocale::ShortFormat).toStdString(),
                                    locale.timeFormat(QLocale::LongFormat).toStdString());
}

void applySystemRegionalSettings() { db::setRegionalSettings(regionalSettingsOf(QLocale::system())); }

}  // namespace app
