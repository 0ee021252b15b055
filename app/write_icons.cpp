// Writes the program's icon, drawn by the program's own artwork, as the PNG files a desktop's
// icon theme takes: DIR/hicolor/<size>x<size>/apps/conversor.png. Run at build time, for installing.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

#include "app/Artwork.h"

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const QIcon icon = app::applicationIcon();
    for (const QSize& size : icon.availableSizes()) {
        const QString folder =
            QStringLiteral("%1/hicolor/%2x%3/apps").arg(QFile::decodeName(argv[1])).arg(size.width()).arg(size.height());
        if (!QDir().mkpath(folder) || !icon.pixmap(size).save(folder + QStringLiteral("/conversor.png"))) {
            std::fprintf(stderr, "cannot write the icon into %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
