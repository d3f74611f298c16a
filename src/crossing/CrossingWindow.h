#pragma once

#include "crossing/CrossingJudge.h"
#include "crossing/CrossingPlan.h"
#include "crossing/CrossingProtocol.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class Clock;
class CrossingSignalView;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class RecordingBox;

// The crossing test of a section ("Проверка участка"), a window of its own opened from the
// Range page. Tab "План": the site, the section, the test person, the weather and the plan of
// crossing points (defaults from the section length the detector reports), saved and loaded as
// a file. Tab "Проведение": the next crossing in large letters, the live signal with the alarm
// threshold, the crossings so far and their statistics. A run is also an alarm recording (it
// switches the recording on when it is off, and off again at its end); at the end the protocol
// PDF and the CSV of the crossings go into the recording's folder.
class CrossingWindow : public QWidget {
    Q_OBJECT
public:
    // Where the window reads the detector and records.
    struct Detector {
        std::function<bool()> identified;
        std::function<double()> sectionLengthM;
        std::function<DetectorDescription()> describe;
    };

    CrossingWindow(const Clock& clock, Detector detector, RecordingBox* box,
                   QWidget* parent = nullptr);
    ~CrossingWindow() override;

    // Replaces the error box as the way problems reach the engineer.
    void setProblemReporter(std::function<void(const QString&)> reporter) {
        m_report = std::move(reporter);
    }

    // A judged Signal or Average message: the signal in percent (none without an average
    // level), the alarm threshold БП in percent, and whether the detector reports alarm.
    void onMessage(std::optional<double> signalPercent, double thresholdPercent, bool alarm);

    // Shown from the Range page: a plan nobody has touched follows the detector's section.
    void open();

    CrossingPlan plan() const;
    void setPlan(const CrossingPlan& plan);
    bool running() const { return m_running; }
    const CrossingJudge& judge() const { return m_judge; }
    const QList<CrossingRecord>& records() const { return m_records; }
    // The last protocol written (paths on disk), empty before.
    const CrossingProtocolData& lastProtocol() const { return m_protocol; }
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

private:
    QWidget* buildPlanTab();
    QWidget* buildRunTab();
    void fillPoints(const CrossingPlan& plan);
    void addPointRow(const PlanPoint& point);
    void take(const CrossingJudge::Change& change);
    void addResultRow(const CrossingRecord& record);
    void refreshRun();
    void refreshStatistics();
    void setEditing(bool editable);
    void report(const QString& message);
    CrossingProtocolData protocolData() const;

    const Clock& m_clock;
    Detector m_detector;
    QPointer<RecordingBox> m_box;
    std::function<void(const QString&)> m_report;

    CrossingJudge m_judge;
    CrossingPlan m_runPlan;
    QList<CrossingStep> m_steps;
    QList<CrossingRecord> m_records;
    CrossingProtocolData m_protocol;
    DetectorDescription m_detectorAtStart;
    QDateTime m_start;
    bool m_running = false;
    bool m_startedRecording = false;
    bool m_planTouched = false;
    QTimer m_tick;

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
    QTableWidget* m_points = nullptr;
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
