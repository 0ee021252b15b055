#pragma once
// Names the program shows: the application title (taskbar, message boxes) and the window's caption.

#include <QString>

namespace app {

inline QString applicationTitle() { return QStringLiteral("Conversor Paradox/Mysql"); }
// The trailing blank belongs to the caption.
inline QString windowCaption() { return QStringLiteral("Conversor Velmora Oficial - (MySQL/Mysql) "); }
inline QString applicationVersion() { return QStringLiteral(CONVERSOR_VERSION); }

}  // namespace app
