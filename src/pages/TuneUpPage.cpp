#include "pages/TuneUpPage.h"

#include "charts/TuneUpChartView.h"
#include "common/Hints.h"
#include "protocol/DevicePanel.h"
#include "session/DetectorSession.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString millivolts(double value) {
    return panel::decimalText(value, 3); // "0.000", as the panel's average level
}

// A reading as the page shows it: "---" once the detector left alignment (marked below 0).
QString readingText(double value) {
    return value < 0 ? QStringLiteral("---") : millivolts(value);
}

QLabel* namedLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TuneUpPage::TuneUpPage(DetectorSession& session, QWidget* parent)
    : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("TuneUpPage"));
    auto* readingsGrid = new QGridLayout;
    readingsGrid->addWidget(namedLabel(QStringLiteral("Сигнал:"), nullptr, this), 0, 0);
    m_signal = namedLabel(millivolts(0), "lSignal", this);
    m_signal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    readingsGrid->addWidget(m_signal, 0, 1);
    readingsGrid->addWidget(namedLabel(QStringLiteral("мВ"), nullptr, this), 0, 2);
    readingsGrid->addWidget(namedLabel(QStringLiteral("Максимум:"), nullptr, this), 1, 0);
    m_max = namedLabel(millivolts(0), "lTuneUpMax", this);
    m_max->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    readingsGrid->addWidget(m_max, 1, 1);
    readingsGrid->addWidget(namedLabel(QStringLiteral("мВ"), nullptr, this), 1, 2);
    m_clear = new QPushButton(QStringLiteral("Сбросить максимум <F8>"), this);
    m_clear->setObjectName(QStringLiteral("btnTuneUpClear"));
    readingsGrid->addWidget(m_clear, 0, 3, 2, 1);
    readingsGrid->setColumnStretch(4, 1);

    m_chart = new TuneUpChartView(m_readings, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(readingsGrid);
    layout->addWidget(m_chart, 1);

    connect(m_clear, &QPushButton::clicked, this, &TuneUpPage::btnTuneUpClearClick);
    // The readings are written when the bar is drawn, not at every message: a label is not
    // opaque, and each of its changes repaints the page and the tab frame beneath it.
    connect(m_chart, &CoalescedPlot::refreshed, this, &TuneUpPage::showReadings);

    connect(&session, &DetectorSession::pageEntered, this, [this](DisplayPage page) {
        if (page == DisplayPage::TuneUp)
            tsTuneUpShow();
    });
    connect(&session, &DetectorSession::pageLeft, this, [this](DisplayPage page) {
        if (page == DisplayPage::TuneUp)
            tsTuneUpHide();
    });
    connect(&session, &DetectorSession::signalJudged, this, &TuneUpPage::onSignalJudged);
    connect(&session, &DetectorSession::alignmentLeft, this, &TuneUpPage::DetectorLeftAlignment);
}

void TuneUpPage::showReadings() {
    m_signal->setText(readingText(m_readings.TuneUpSignal()));
    m_max->setText(readingText(m_readings.TuneUpMax()));
}

// Drawn while the page is shown and the detector reports alignment.
void TuneUpPage::onSignalJudged(const SignalVerdict& verdict) {
    if (m_session.page() == DisplayPage::TuneUp && m_session.connected() &&
        verdict.alignment.state == ModeAlignment)
        UpdateTuneUpChart(verdict.alignment);
}

void TuneUpPage::UpdateTuneUpChart(const AlignmentReading& r) {
    m_readings.Update(r.millivolts, SignalCode{r.sig, r.ref, r.amplif});
    m_chart->scheduleRefresh();
    if (const auto hint = UpdateHint(m_session.page(), r.state, r.dis, r.reg))
        m_session.chooseHint(*hint);
}

// Outside the message flow the page draws the session's current reading.
void TuneUpPage::tsTuneUpShow() {
    m_session.commands().want(ModeOccasion::AlignmentPageShown);
    m_session.chooseHint(hint::DoAlignment);
    m_readings.Restart();
    UpdateTuneUpChart(m_session.currentReading().alignment);
    m_chart->refreshSoon();
}

void TuneUpPage::tsTuneUpHide() {
    m_session.commands().want(ModeOccasion::AlignmentPageLeft);
}

void TuneUpPage::btnTuneUpClearClick() {
    m_readings.ResetMaximum();
    UpdateTuneUpChart(m_session.currentReading().alignment);
    m_chart->refreshSoon();
}

void TuneUpPage::DetectorLeftAlignment() {
    m_readings.MarkAlignmentLeft();
    // Shown at once: the page may be left before the chart draws again.
    showReadings();
    m_chart->scheduleRefresh();
}
