#pragma once
// The program's pictures, drawn in code so the sources hold no image files: the product logo beside
// the panels, the Convert button's arrow and the program's icon.

#include <QIcon>
#include <QPixmap>

namespace app {

QPixmap velmoraLogo(qreal scale = 1.0);  // 265 x 327, at the display scaling given
QPixmap convertArrow();      // 48 x 48, orange, pointing down and right
QIcon applicationIcon();

}  // namespace app
