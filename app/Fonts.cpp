/*
 * Puts the application's default family last in a font's family list, adding it only once.
 */
#include "app/Fonts.h"

#include <QGuiApplication>

namespace app {

QFont withSystemFallback(QFont font) {
    QStringList families = font.families();
    const QString system = QGuiApplication::font().family();
    if (!families.contains(system)) families.append(system);
    font.setFamilies(families);
    return font;
}

}  // namespace app
