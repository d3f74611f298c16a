/*
 * Gives the application a fixed light palette in classic Windows system colours on the Fusion
 * style, so the window looks the same whatever the desktop theme. designPalette fills each role it
 * names for all colour groups, then overrides the disabled group for text and base; applyTo sets
 * the style first and the palette after it.
 */
#include "window/WindowPalette.h"

#include <QApplication>
#include <QStyleFactory>

namespace window_palette {

namespace {

// The classic Windows system colours.
constexpr QRgb ButtonFace = 0xF0F0F0;
constexpr QRgb WindowBackground = 0xFFFFFF;
constexpr QRgb WindowText = 0x000000;
constexpr QRgb GrayText = 0x6D6D6D;
constexpr QRgb Highlight = 0x0078D7;
constexpr QRgb HighlightText = 0xFFFFFF;
constexpr QRgb Light3D = 0xFFFFFF;
constexpr QRgb Midlight3D = 0xE3E3E3;
constexpr QRgb Shadow3D = 0xA0A0A0;
constexpr QRgb DarkShadow3D = 0x696969;
constexpr QRgb InfoBackground = 0xFFFFE1;
constexpr QRgb HotTrack = 0x0066CC;

} // namespace

QPalette designPalette() {
    QPalette p;
    // Writing to QPalette::All gives Active, Inactive and Disabled the same colour, so losing
    // focus changes nothing.
    const auto set = [&p](QPalette::ColorRole role, QRgb rgb) {
        p.setColor(QPalette::All, role, QColor::fromRgb(rgb));
    };
    set(QPalette::Window, ButtonFace);
    set(QPalette::Button, ButtonFace);
    set(QPalette::Base, WindowBackground);
    set(QPalette::AlternateBase, ButtonFace);
    set(QPalette::WindowText, WindowText);
    set(QPalette::Text, WindowText);
    set(QPalette::ButtonText, WindowText);
    set(QPalette::BrightText, WindowBackground);
    set(QPalette::Highlight, Highlight);
    set(QPalette::HighlightedText, HighlightText);
    set(QPalette::Light, Light3D);
    set(QPalette::Midlight, Midlight3D);
    set(QPalette::Mid, Shadow3D);
    set(QPalette::Dark, Shadow3D);
    set(QPalette::Shadow, DarkShadow3D);
    set(QPalette::ToolTipBase, InfoBackground);
    set(QPalette::ToolTipText, WindowText);
    set(QPalette::PlaceholderText, GrayText);
    set(QPalette::Link, HotTrack);
    set(QPalette::LinkVisited, HotTrack);
    // Runs after the All-group calls, which would otherwise overwrite these disabled grays.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, QColor::fromRgb(GrayText));
    // A disabled edit field takes the button face instead of white.
    p.setColor(QPalette::Disabled, QPalette::Base, QColor::fromRgb(ButtonFace));
    return p;
}

void applyTo(QApplication& app) {
    // Without Fusion the platform style stays; the palette is still set, after the style, because
    // switching style resets the palette.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    app.setPalette(designPalette());
}

} // namespace window_palette
