/*
 * Builds the window's interface and hint fonts as ordered family lists, so Qt falls back to the
 * next family when one is absent. registerFallbackFonts adds Wine's Tahoma files on Unix when the
 * system has no Tahoma, so the first choice of interfaceFont can be found.
 */
#include "window/WindowFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace window_fonts {

void registerFallbackFonts() {
    // The flag is set before any check, so a call that found nothing to add is not retried.
    static bool done = false;
    if (done)
        return;
    done = true;
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
        return;
#ifdef Q_OS_UNIX
    // Wine's metric twin of Tahoma (Debian fonts-wine); without it the families that
    // interfaceFont() lists after Tahoma are used.
    for (const char* file : {"tahoma.ttf", "tahomabd.ttf"}) {
        const QString path = QStringLiteral("/usr/share/wine/fonts/") + QLatin1String(file);
        if (QFile::exists(path))
            QFontDatabase::addApplicationFont(path);
    }
#endif
}

QFont interfaceFont(int pixelSize, int weight) {
    QFont font;
    // Qt tries these in order: without Tahoma the interface uses Liberation Sans, then DejaVu
    // Sans.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    // The int is cast straight to QFont::Weight; the default is QFont::Normal.
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont hintFont(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                      QStringLiteral("DejaVu Serif")});
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setItalic(true);
    return font;
}

} // namespace window_fonts
