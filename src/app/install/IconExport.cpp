// Build step: writes the program's icon as a PNG for the desktop menu and the package.
// Usage: velmora-icon-export <file.png> <side>
#include "window/ProgramIcon.h"

#include <QGuiApplication>
#include <QImageWriter>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file.png> <side>\n", argv[0]);
        return 2;
    }
    // No display is needed to paint into an image.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bool ok = false;
    const int side = QString::fromLocal8Bit(argv[2]).toInt(&ok);
    if (!ok || side < 16 || side > 1024) {
        std::fprintf(stderr, "bad size: %s\n", argv[2]);
        return 2;
    }
    QImageWriter writer(QString::fromLocal8Bit(argv[1]), "png");
    if (!writer.write(programIconImage(side))) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
