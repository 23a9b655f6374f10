// Paints and synthesises the application's assets:
//   paint_assets <asset folder> [<size> <icon.png> ...]
// The asset folder receives branding/, wallpapers/, winter/ and sounds/; each
// size and file pair adds the application icon at that size.
#include "brand.h"
#include "canvas.h"
#include "sounds.h"
#include "wallpapers.h"
#include "winter_scenes.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv) {
    // Text of the artwork needs the font database of a GUI application.
    QGuiApplication application(argc, argv);
    if (argc < 2 || argc % 2 != 0) {
        std::fputs("usage: paint_assets <asset folder> [<size> <icon.png> ...]\n", stderr);
        return 2;
    }
    const QDir assets(QString::fromLocal8Bit(argv[1]));
    if (!brand::writeAll(assets.filePath(QStringLiteral("branding"))) ||
        !wallpapers::writeAll(assets.filePath(QStringLiteral("wallpapers"))) ||
        !winter::writeAll(assets.filePath(QStringLiteral("winter"))) || !writeSounds(assets.filePath(QStringLiteral("sounds")))) {
        std::fprintf(stderr, "paint_assets: cannot write the assets into %s\n", argv[1]);
        return 1;
    }
    for (int index = 2; index + 1 < argc; index += 2) {
        const int size = QString::fromLocal8Bit(argv[index]).toInt();
        if (size <= 0 || !canvas::save(brand::icon(size), QString::fromLocal8Bit(argv[index + 1]))) {
            std::fprintf(stderr, "paint_assets: cannot write %s\n", argv[index + 1]);
            return 1;
        }
    }
    return 0;
}
