#pragma once

#include <QPalette>

// The window's colours are those of the classic light Windows desktop the program was laid
// out on: button-face grey panels, white fields, black text. The fixed colours of the hint
// line, the mode box and the charts are chosen against them, so a dark desktop theme must
// not replace them.
namespace window_palette {

QPalette designPalette();

// Fusion draws every control from the palette alone, so the palette above holds on any
// desktop; the desktop's own style would bring its own (possibly dark) colours back.
void applyTo(class QApplication& app);

} // namespace window_palette
