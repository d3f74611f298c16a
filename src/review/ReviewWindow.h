#pragma once

#include "review/ObservationRecord.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class ScaleTables;

// "Обзор наблюдения": an observation's alarms and disturbances, each with a small plot of its
// signal cut from the capture; the engineer gives each alarm a cause and a note (kept in the
// causes file beside the capture, never in the capture or the log) and plays any of them in the
// main window. Above them: the period, the gaps, the counts and the nuisance-alarm rate with
// its bound against the target; below: alarms and disturbances by the hour of the day and by
// day. "Отчёт…" writes the observation report.
class ReviewWindow : public QWidget {
    Q_OBJECT
public:
    // Tables through which the plots read the thresholds.
    explicit ReviewWindow(const ScaleTables& tables, QWidget* parent = nullptr);

    // Opens the observation of `journalPath`; false (and the reason reported) when it cannot.
    bool open(const QString& journalPath);
    // Reads the folder again (an observation still running adds rows).
    void reload();

    const ObservationRecord& record() const { return m_record; }
    ObservationFigures figures() const;
    // Replaces the error box as the way problems reach the engineer.
    void setProblemReporter(std::function<void(const QString&)> reporter) {
        m_report = std::move(reporter);
    }

    QTableWidget* table() const { return m_table; }
    QComboBox* causeBox() const { return m_cause; }
    QLineEdit* ownCauseEdit() const { return m_own; }
    QLineEdit* noteEdit() const { return m_note; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* rateLabel() const { return m_rate; }
    QDoubleSpinBox* targetBox() const { return m_target; }
    // The disturbance number of the row shown in the table's row `row`.
    int numberAt(int row) const;
    // Selects the disturbance `number`; its plot is cut and its cause shown.
    void select(int number);
    int selectedNumber() const { return m_selected; }
    // Sets the cause of the selected disturbance, as the list and the edits do.
    void setCause(Cause cause, const QString& own = {}, const QString& note = {});
    // The signal of the selected disturbance as plotted: seconds from its start, percent.
    const QList<QPointF>& plotted() const { return m_plotted; }

    // How much of the signal around a disturbance its plot shows.
    static constexpr qint64 MarginMs = 5000;

Q_SIGNALS:
    // Play the capture (`chunkPath`) from `fromMs` in the main window.
    void playRequested(const QString& chunkPath, qint64 fromMs);
    // "Отчёт…": write the report of this observation.
    void reportRequested(const QString& journalPath, double targetPer30Days);
    // "Пороги…": the thresholds chart with this observation beside a crossing run.
    void thresholdsRequested(const QString& journalPath);

private:
    void build();
    void fillTable();
    void showSummary();
    void showCharts();
    void showSelected();
    void plotSelected(const DisturbanceRow& row);
    void storeCause();
    void playSelected();
    // The first alarm after the selected row (after none: the first of all).
    std::optional<int> nextAlarm() const;
    void report(const QString& message);
    const DisturbanceRow* selectedRow() const;

    const ScaleTables& m_tables;
    ObservationRecord m_record;
    std::function<void(const QString&)> m_report;
    int m_selected = 0;
    bool m_filling = false;
    QList<QPointF> m_plotted;

    QLabel* m_summary = nullptr;
    QLabel* m_rate = nullptr;
    QDoubleSpinBox* m_target = nullptr;
    QCheckBox* m_alarmsOnly = nullptr;
    QTableWidget* m_table = nullptr;
    QCustomPlot* m_plot = nullptr;
    QComboBox* m_cause = nullptr;
    QLineEdit* m_own = nullptr;
    QLineEdit* m_note = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_nextAlarm = nullptr;
    QCustomPlot* m_byHour = nullptr;
    QCustomPlot* m_byDay = nullptr;
};
