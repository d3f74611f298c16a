/*
 * Keeps a line edit showing the hint entry the session picks: a chosen hint goes straight to show,
 * which applies it and emits shown, while a suggestion first passes through HintToShow with the
 * entry already shown. apply rewrites text, tooltip and colour only when the index changes, and
 * fitFont shrinks the face until the text fits, again at every resize of the line.
 */
#include "window/HintLine.h"

#include "analysis/HintChoice.h"
#include "common/Hints.h"
#include "session/DetectorSession.h"
#include "window/WindowFonts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>

HintLine::HintLine(QLineEdit& memo, DetectorSession& session, QObject* parent)
    : QObject(parent), m_memo(memo) {
    m_memo.setFont(window_fonts::hintFont());
    m_memo.installEventFilter(this);
    QPalette note = m_memo.palette();
    note.setColor(QPalette::Base, note.color(QPalette::Button));
    m_memo.setPalette(note);
    connect(&session, &DetectorSession::hintChosen, this, &HintLine::show);
    connect(&session, &DetectorSession::hintSuggested, this, &HintLine::suggest);
}

void HintLine::show(int index) {
    apply(index);
    emit shown(index);
}

void HintLine::suggest(std::optional<int> choice) {
    // When HintToShow returns nothing the entry shown stays and shown is not emitted.
    if (const std::optional<int> next = HintToShow(choice, m_index))
        show(*next);
}

void HintLine::apply(int index) {
    // The oscillogram asks for its hint at every point; only a change costs a new layout.
    if (index == m_index)
        return;
    const HintEntry entry = hintEntry(index);
    m_index = index;
    m_memo.setText(entry.text);
    m_memo.setToolTip(entry.text);
    // A long text thus shows its beginning.
    m_memo.setCursorPosition(0);
    // The fit depends on the new text, so it follows setText.
    fitFont();
    if (entry.colour != HintColour::None) {
        QPalette palette = m_memo.palette();
        const QColor colour = QColor::fromRgb(QRgb(hintColourRgb(entry.colour)));
        palette.setColor(QPalette::WindowText, colour);
        palette.setColor(QPalette::Text, colour);
        m_memo.setPalette(palette);
    }
}

// The line stays one line: a text wider than the line is set in a smaller size of the same
// face rather than cut off.
void HintLine::fitFont() {
    constexpr int DesignPixels = 15;
    constexpr int SmallestPixels = 10;
    constexpr int FrameAllowance = 8;
    // A 300-pixel contents width leaves room 292; a text 330 pixels wide at 15 steps down to 14,
    // 13 and so on, and the loop stops at 10 even if it is still too wide.
    const int room = m_memo.contentsRect().width() - FrameAllowance;
    int pixels = DesignPixels;
    QFont font = window_fonts::hintFont(pixels);
    while (pixels > SmallestPixels && QFontMetrics(font).horizontalAdvance(m_memo.text()) > room)
        font = window_fonts::hintFont(--pixels);
    // Setting an equal font again would only lay the line out anew.
    if (font != m_memo.font())
        m_memo.setFont(font);
}

bool HintLine::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_memo && event->type() == QEvent::Resize)
        fitFont();
    // The resize is passed on, so the line still handles it.
    return QObject::eventFilter(watched, event);
}

QString HintLine::text() const {
    return m_memo.text();
}
