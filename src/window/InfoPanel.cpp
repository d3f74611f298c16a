/*
 * Draws the left column's information panel from the session's signals: modeChanged recolours and
 * relabels the mode box `lState`, and panelChanged fills the value labels. Every value arrives
 * optional, and a label is written only when its value is present, so the others keep what they
 * showed. Palettes go through setPaletteIfChanged, so repeated messages with equal colours cause
 * no repaint.
 */
#include "window/InfoPanel.h"

#include "protocol/DevicePanel.h"
#include "session/DetectorSession.h"
#include "ui_Main.h"

#include <QApplication>

namespace {

// The mode box's colours: a fixed value or the system's own.
QColor colourOf(const panel::PanelColour& colour, const QPalette& system) {
    // ButtonFace and WindowText take the colour from the palette passed in; Rgb leaves the switch
    // for the fixed value.
    switch (colour.role) {
    case panel::PanelColour::ButtonFace:
        return system.color(QPalette::Button);
    case panel::PanelColour::WindowText:
        return system.color(QPalette::WindowText);
    case panel::PanelColour::Rgb:
        break;
    }
    return QColor::fromRgb(QRgb(colour.rgb));
}

// Palettes are set only when they change: the panel hears several messages a second, and a
// new palette repaints its label.
void setPaletteIfChanged(QWidget* widget, const QPalette& palette) {
    if (widget->palette() != palette)
        widget->setPalette(palette);
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    setPaletteIfChanged(widget, palette);
}

} // namespace

InfoPanel::InfoPanel(Ui::TfmMain& form, DetectorSession& session, QObject* parent)
    : QObject(parent), m_form(form) {
    connect(&session, &DetectorSession::modeChanged, this, &InfoPanel::showMode);
    connect(&session, &DetectorSession::panelChanged, this, &InfoPanel::showValues);
}

void InfoPanel::showMode(unsigned mode) {
    const panel::ModeLook look = panel::modeLook(mode);
    // The application's palette, not the label's, so role colours stay the system's after the box
    // has been recoloured.
    const QPalette system = QApplication::palette();
    QPalette palette = m_form.lState->palette();
    palette.setColor(QPalette::Window, colourOf(look.background, system));
    palette.setColor(QPalette::WindowText, colourOf(look.foreground, system));
    setPaletteIfChanged(m_form.lState, palette);
    m_form.lState->setText(look.text);
    m_form.lState->setToolTip(look.text);
}

void InfoPanel::showValues(const PanelValues& values) {
    Ui::TfmMain& ui = m_form;
    // An absent value leaves the label as it is.
    const auto show = [](QLabel* label, const std::optional<QString>& text) {
        if (text)
            label->setText(*text);
    };
    show(ui.lModel, values.model);
    show(ui.lProg, values.version);
    show(ui.lOutType, values.outputType);
    // The letter row is only ever enabled here, and not by a message that resets the link.
    if (values.letter && !values.linkReset) {
        ui.lLetterLabel->setEnabled(true);
        ui.lLetter->setEnabled(true);
    }
    show(ui.lLetter, values.letter);
    // Absent, the address row keeps its visibility; present, label and value follow it together.
    if (values.addressShown) {
        ui.lAddressLabel->setVisible(*values.addressShown);
        ui.lAddress->setVisible(*values.addressShown);
    }
    show(ui.lAddress, values.address);
    // The position row appears with the detector's first position message.
    if (values.position && !values.linkReset && ui.lPosition->isHidden()) {
        ui.lPositionLabel->setVisible(true);
        ui.lPosition->setVisible(true);
    }
    show(ui.lPosition, values.position);
    show(ui.lDist, values.length);
    show(ui.lAver, values.averageLevel);
    show(ui.lSens, values.sensitivity);
    show(ui.lRegul, values.regulation);
    show(ui.lSpeed, values.speed);
    show(ui.lPower, values.supply);
    // Average level and supply go back to the system text colour.
    if (values.plainLevelColours) {
        const QColor text = QApplication::palette().color(QPalette::WindowText);
        setTextColour(ui.lAver, text);
        setTextColour(ui.lPower, text);
    }
}
