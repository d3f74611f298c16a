/*
 * Builds the alignment page: two reading labels, a reset button and a bar chart, all of which read
 * one TuneUpReadings member. Each Signal message goes through UpdateTuneUpChart, which converts
 * the telemetry to millivolts, feeds the result into the readings, paces a chart redraw and may
 * change the hint line. The labels are updated only when the chart emits refreshed. Showing the
 * page restarts the readings and asks the detector for alignment mode; hiding it asks for normal
 * mode again while connected and still aligning.
 */
#include "charts/TuneUpPage.h"

#include "charts/RangeOscillogram.h"
#include "charts/TuneUpChartView.h"
#include "common/Hints.h"
#include "connection/PollCycle.h"
#include "protocol/DevicePanel.h"
#include "protocol/Scales.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int AlignmentHint = hint::DoAlignment;

QString millivolts(double value) {
    return panel::decimalText(value, 3); // "0.000", as the panel's average level
}

// A reading as the page shows it: "---" once the detector left alignment (marked below 0).
QString readingText(double value) {
    // Only negative values become dashes; zero is still shown as a number.
    return value < 0 ? QStringLiteral("---") : millivolts(value);
}

QLabel* namedLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // A null name leaves the static captions without an object name.
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TuneUpPage::TuneUpPage(PollCycle& link, RangeOscillogram& range, SignalDisplayHost& host,
                       QWidget* parent)
    : QWidget(parent), m_link(link), m_range(range), m_host(host) {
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
    // The button spans both reading rows, and column 4 takes the spare width so the readings stay
    // at the left.
    readingsGrid->addWidget(m_clear, 0, 3, 2, 1);
    readingsGrid->setColumnStretch(4, 1);

    // m_readings is already built before the constructor body runs, and the chart keeps a
    // reference to it.
    m_chart = new TuneUpChartView(m_readings, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(readingsGrid);
    layout->addWidget(m_chart, 1);

    connect(m_clear, &QPushButton::clicked, this, &TuneUpPage::btnTuneUpClearClick);
    // The readings are written when the bar is drawn, not at every message: a label is not
    // opaque, and each of its changes repaints the page and the tab frame beneath it.
    connect(m_chart, &CoalescedPlot::refreshed, this, &TuneUpPage::showReadings);
}

void TuneUpPage::showReadings() {
    m_signal->setText(readingText(m_readings.TuneUpSignal()));
    m_max->setText(readingText(m_readings.TuneUpMax()));
}

void TuneUpPage::UpdateTuneUpChart() {
    const TelemetryTable& t = m_link.telemetry();
    const double v = SignalMillivolts(t.ref(), t.sig(), t.amplif());
    m_readings.Update(v, SignalCode{t.sig(), t.ref(), t.amplif()});
    m_chart->scheduleRefresh();
    // The hint line changes only when UpdateHint returns an entry; otherwise the current one
    // stays.
    if (const auto hint = UpdateHint(m_host.ActivePage(), t.state(), t.dis(), t.reg()))
        m_host.SetNote(*hint);
}

void TuneUpPage::tsTuneUpShow() {
    // The Range chart's thinning restarts from this moment, so time spent on this page does not
    // count toward its next point.
    m_range.TouchLastPlotTime();
    // Alignment is requested only when the detector is not already aligning, so showing the page
    // again sends no repeated command.
    if (m_link.telemetry().state() != ModeAlignment)
        m_link.commands().RequestAlignmentMode();
    m_host.SetNote(AlignmentHint);
    // The readings are restarted and then given the latest telemetry at once, so the page opens
    // with a current value instead of stale ones.
    m_readings.Restart();
    UpdateTuneUpChart();
    m_chart->refreshSoon();
}

void TuneUpPage::tsTuneUpHide() {
    // No command is sent over a closed link, and nothing is sent unless the detector is still in
    // alignment.
    if (m_link.connected() && m_link.telemetry().state() == ModeAlignment)
        m_link.commands().RequestNormalMode();
}

void TuneUpPage::btnTuneUpClearClick() {
    // After the reset the current telemetry is fed in again and drawn at once, without waiting for
    // the next message.
    m_readings.ResetMaximum();
    UpdateTuneUpChart();
    m_chart->refreshSoon();
}

void TuneUpPage::DetectorLeftAlignment() {
    m_readings.MarkAlignmentLeft();
    // Shown at once: the page may be left before the chart draws again.
    showReadings();
    m_chart->scheduleRefresh();
}
