#pragma once
// The window's fonts, each with the system's own message font behind it.

#include <QFont>

namespace app {

// FONT with the system's message font (Segoe UI or Tahoma on Windows, the desktop's font on Linux)
// as its fallback family. Where the design's family is not installed, Windows' font matching would
// otherwise take whichever family it lists first: under Wine a math font, whose tall line leaves a
// text field's text drawn above the field, so nothing of it shows.
QFont withSystemFallback(QFont font);

}  // namespace app
