#pragma once

#include "analysis/SignalAnalysis.h"
#include "charts/AlignmentMath.h"

#include <QWidget>

class DetectorSession;
class QLabel;
class QPushButton;
class TuneUpChartView;

// The alignment page `tsTuneUp`: the current signal and the held maximum in millivolts, the
// reset button, and the bar chart. It connects itself to the session: shown, it asks for
// alignment mode; left, for normal guarding; while it is shown and the detector reports
// alignment, every judged Signal message moves the bar; when the detector leaves alignment
// the readings show "---". The window puts it into its tab.
class TuneUpPage : public QWidget {
    Q_OBJECT
public:
    explicit TuneUpPage(DetectorSession& session, QWidget* parent = nullptr);

    // Also the F8 action on this page.
    void btnTuneUpClearClick();

    const TuneUpReadings& readings() const { return m_readings; }
    TuneUpChartView* chTuneUp() const { return m_chart; }
    QLabel* lSignal() const { return m_signal; }
    QLabel* lTuneUpMax() const { return m_max; }
    QPushButton* btnTuneUpClear() const { return m_clear; }

private:
    void tsTuneUpShow();
    void tsTuneUpHide();
    void onSignalJudged(const SignalVerdict& verdict);
    void DetectorLeftAlignment();
    void UpdateTuneUpChart(const AlignmentReading& reading);
    void showReadings();

    DetectorSession& m_session;
    TuneUpReadings m_readings;
    QLabel* m_signal = nullptr;
    QLabel* m_max = nullptr;
    QPushButton* m_clear = nullptr;
    TuneUpChartView* m_chart = nullptr;
};
