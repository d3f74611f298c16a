#include "charts/CoalescedPlot.h"

#include <QShowEvent>

#include <algorithm>

CoalescedPlot::CoalescedPlot(QWidget* parent) : QCustomPlot(parent) {
    m_refresh.setSingleShot(true);
    connect(&m_refresh, &QTimer::timeout, this, &CoalescedPlot::refresh);
    // Instrument plots: no antialiasing, cheap polylines.
    setNotAntialiasedElements(QCP::aeAll);
    setPlottingHint(QCP::phFastPolylines, true);
    setLocale(QLocale());
    // The layers below and above the data share one buffer each; the data has its own.
    m_dataLayer = layer(QStringLiteral("main"));
    m_dataLayer->setMode(QCPLayer::lmBuffered);
    // Nothing is drawn on the overlay (no selection rectangle): a buffer of its own would be
    // blended over the chart at every repaint for nothing.
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
}

void CoalescedPlot::setRefreshInterval(int ms) {
    m_interval = std::clamp(ms, RefreshIntervalMs, SlowestRefreshIntervalMs);
}

void CoalescedPlot::scheduleRefresh() {
    if (!m_refresh.isActive())
        m_refresh.start(m_interval);
}

void CoalescedPlot::refreshSoon() {
    // At once, but never more often than the fastest rate: an alarm whose every point is
    // urgent still costs 25 redraws a second at most.
    const int wait = m_sinceRefresh.isValid()
                         ? int(std::max<qint64>(0, RefreshIntervalMs - m_sinceRefresh.elapsed()))
                         : 0;
    if (!m_refresh.isActive() || m_refresh.remainingTime() > wait)
        m_refresh.start(wait);
}

void CoalescedPlot::flush() {
    m_refresh.stop();
    syncFromModel();
    replot();
    m_stale = false;
    Q_EMIT refreshed(true);
}

void CoalescedPlot::refreshNow() {
    m_refresh.stop();
    refresh();
}

void CoalescedPlot::refresh() {
    if (!onScreen()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    m_sinceRefresh.start();
    const bool whole = syncFromModel() || hasInvalidatedPaintBuffers();
    if (whole) {
        replot();
    } else {
        // The scrolling grid's lines follow the range: their positions are worked out by the
        // axes' preparation, which a layer's own redraw does not run.
        axisRect()->update(QCPLayoutElement::upPreparation);
        m_dataLayer->replot();
    }
    Q_EMIT refreshed(whole);
}

bool CoalescedPlot::onScreen() const {
    return isVisible() && !window()->isMinimized();
}

void CoalescedPlot::resizeEvent(QResizeEvent* event) {
    QCustomPlot::resizeEvent(event);
    Q_EMIT resized();
}

void CoalescedPlot::showEvent(QShowEvent* event) {
    QCustomPlot::showEvent(event);
    // A minimised window is restored without showing its children again: its state change says so.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    if (m_stale)
        scheduleRefresh();
}

bool CoalescedPlot::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange && m_stale &&
        onScreen())
        scheduleRefresh();
    return QCustomPlot::eventFilter(watched, event);
}
