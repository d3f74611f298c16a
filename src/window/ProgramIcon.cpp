/*
 * Draws the emblem onto transparent premultiplied ARGB squares and packs seven sizes, from 16 to
 * 256 pixels, into one QIcon.
 */
#include "window/ProgramIcon.h"

#include "window/AboutPage.h"

#include <QPainter>

QImage programIconImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LogoWidget::paintLogo(painter, side);
    return image;
}

QIcon programIcon() {
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(programIconImage(side)));
    return icon;
}
