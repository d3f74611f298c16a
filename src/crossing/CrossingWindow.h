#pragma once

#include "crossing/CrossingRun.h"
#include "crossing/PlanPointsModel.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class CrossingSignalView;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;
class QTabWidget;

// The crossing test of a section ("Проверка участка"), a window of its own opened from the
// Range page. Tab "План": the site, the section, the test person, the weather and the plan of
// crossing points (defaults from the section length the detector reports), saved and loaded as
// a file. Tab "Проведение": the next crossing in large letters, the state of the run, the live
// signal with the alarm threshold, the crossings so far and their statistics. The run itself
// (judging, recording, the protocol) is the CrossingRun's; the window edits the plan and shows
// what the run publishes.
class CrossingWindow : public QWidget {
    Q_OBJECT
public:
    // `run` outlives the window.
    explicit CrossingWindow(CrossingRun& run, QWidget* parent = nullptr);
    ~CrossingWindow() override;

    // Replaces the error box as the way problems reach the engineer.
    void setProblemReporter(std::function<void(const QString&)> reporter) {
        m_report = std::move(reporter);
    }

    // A judged Signal or Average message for the live signal: the signal in percent (none
    // without an average level), the alarm threshold БП in percent, and whether the detector
    // reports alarm.
    void onMessage(std::optional<double> signalPercent, double thresholdPercent, bool alarm);

    // Shown from the Range page: a plan nobody has changed follows the detector's section.
    void open();

    CrossingPlan plan() const;
    void setPlan(const CrossingPlan& plan);
    PlanPointsModel& points() { return m_points; }
    CrossingRun& run() { return m_run; }
    bool running() const { return m_run.running(); }
    const CrossingJudge& judge() const { return m_run.judge(); }
    const QList<CrossingRecord>& records() const { return m_run.records(); }
    const CrossingProtocolData& lastProtocol() const { return m_run.lastProtocol(); }
    QString nextCrossingText() const;

public Q_SLOTS:
    void startRun();
    void armCrossing();
    void voidCrossing();
    // Ends the run (early or after the last crossing) and writes the protocol and the CSV.
    bool finishRun();
    bool loadPlan(const QString& path);
    bool savePlan(const QString& path);

Q_SIGNALS:
    void crossingFinished(int index);
    void protocolWritten(const QString& pdfPath);
    // "Пороги…": the thresholds chart with the last run's crossings (empty before a run wrote
    // its CSV: the engineer picks one) beside an observation.
    void thresholdsRequested(const QString& crossingCsvPath);

private:
    QWidget* buildPlanTab();
    QWidget* buildRunTab();
    void addResultRow(int index);
    void refreshRun();
    void refreshStatistics();
    void refreshPlanSummary();
    void setEditing(bool editable);
    void report(const QString& message);

    CrossingRun& m_run;
    std::function<void(const QString&)> m_report;
    PlanPointsModel m_points;
    // The plan the window last made by itself; while the plan shown equals it, reopening
    // follows the detector's section.
    CrossingPlan m_made;
    QTimer m_countdown;

    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_site = nullptr;
    QLineEdit* m_section = nullptr;
    QLineEdit* m_weather = nullptr;
    QSpinBox* m_height = nullptr;
    QSpinBox* m_weight = nullptr;
    QDoubleSpinBox* m_length = nullptr;
    QDoubleSpinBox* m_rest = nullptr;
    QDoubleSpinBox* m_window = nullptr;
    QDoubleSpinBox* m_reserve = nullptr;
    QTableView* m_pointsView = nullptr;
    QLabel* m_planSummary = nullptr;
    QList<QWidget*> m_planEditors;

    QLabel* m_next = nullptr;
    QLabel* m_state = nullptr;
    CrossingSignalView* m_signal = nullptr;
    QTableWidget* m_results = nullptr;
    QLabel* m_statistics = nullptr;
    QPlainTextEdit* m_remarks = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_armButton = nullptr;
    QPushButton* m_voidButton = nullptr;
    QPushButton* m_finishButton = nullptr;
};
