#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <qcustomplot.h>

// A QCustomPlot that mirrors a model and redraws only when the picture can have changed, at
// most at the rate the page moves, however often the model changes: the poll cycle never
// waits for a repaint, and a burst of telemetry costs one redraw per interval.
//
// The data (and whatever moves with it) lie on a buffered layer of their own: a refresh that
// changed only them redraws that layer, and the axes, the grid and the labels are drawn again
// only when a range or a label of theirs changed. Nothing is drawn while the chart is not on
// screen (another page, a minimised window); it catches up when it shows again.
class CoalescedPlot : public QCustomPlot {
    Q_OBJECT
public:
    // 25 redraws a second at most: what an eye follows on a fast page.
    static constexpr int RefreshIntervalMs = 40;
    // A slow page still moves a few times a second.
    static constexpr int SlowestRefreshIntervalMs = 200;

    explicit CoalescedPlot(QWidget* parent = nullptr);

    // How long a change may wait for its redraw: about the time the page takes to move by one
    // pixel column, within RefreshIntervalMs..SlowestRefreshIntervalMs.
    void setRefreshInterval(int ms);
    int refreshInterval() const { return m_interval; }
    // The model changed: mirror and redraw within one interval.
    void scheduleRefresh();
    // Something the engineer must see at once (an alarm, a threshold change, a key): mirror
    // and redraw as soon as the event loop turns.
    void refreshSoon();
    // Mirror and redraw everything now, e.g. before the window is captured into a snapshot.
    void flush();
    // What the pending refresh does, now: mirror, and redraw what changed (on screen only).
    void refreshNow();
    bool refreshPending() const { return m_refresh.isActive(); }
    // The delay the pending refresh was given (at most RefreshIntervalMs: at once, as soon as
    // the fastest rate allows); -1 when none is pending.
    int pendingRefreshDelay() const { return m_refresh.isActive() ? m_refresh.interval() : -1; }
    // Mirror without redrawing (what a refresh does before its redraw).
    void mirrorNow() { syncFromModel(); }
    // The buffered layer of the data.
    QCPLayer* dataLayer() const { return m_dataLayer; }

Q_SIGNALS:
    void resized();
    // A refresh redrew the chart: `whole` when axes, grid and labels were drawn again, not only
    // the data layer.
    void refreshed(bool whole);

protected:
    // Copies what changed in the model into the plottables and axes. True when something
    // outside the data layer changed (a range the axes show, a label).
    virtual bool syncFromModel() = 0;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // On screen: visible and its window not minimised.
    bool onScreen() const;

    QTimer m_refresh;
    QElapsedTimer m_sinceRefresh; // since the last redraw
    int m_interval = RefreshIntervalMs;
    QCPLayer* m_dataLayer = nullptr;
    bool m_stale = false; // a refresh was skipped while off screen
    QObject* m_watchedWindow = nullptr;
};
