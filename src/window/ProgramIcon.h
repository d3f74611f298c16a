#pragma once

#include <QIcon>
#include <QImage>

// The program's icon is its emblem (LogoWidget), so the window, the desktop menu and the
// package show the same picture.

// The emblem on a transparent square of `side` pixels.
QImage programIconImage(int side);
// The window icon: the emblem at the sizes that title bars, task bars and switchers ask for.
QIcon programIcon();
