#pragma once

#include "protocol/Scales.h"
#include "thresholds/ThresholdProposal.h"

#include <QWidget>
#include <functional>
#include <optional>

class QCustomPlot;
class QLabel;
class QPushButton;
class ScaleTables;

// "Пороги по падениям": a crossing run's falls and an observation's nuisance falls on one axis,
// with the detector's thresholds, the reserve and the proposal; the proposal's consequences and
// the limits of the evidence below. "В настройки" hands the proposal to the Range page as an
// edit; nothing is sent from here.
class ThresholdWindow final : public QWidget {
    Q_OBJECT
public:
    // The detector's threshold codes now and the number of codes its lists hold; none while no
    // detector is identified.
    struct Detector {
        ThresholdCodes codes;
        int codeCount = ThresholdCodeCount;
    };
    using DetectorSource = std::function<std::optional<Detector>()>;

    ThresholdWindow(const ScaleTables& tables, DetectorSource detector, QWidget* parent = nullptr);

    // Reads both files and draws them; a file that cannot be read is said in the window.
    void open(const QString& crossingCsvPath, const QString& journalPath);
    // The detector's thresholds may have changed: the proposal is computed again.
    void refresh();

    const CrossingEvidence& crossings() const { return m_crossings; }
    const ObservationEvidence& observation() const { return m_seen; }
    const ThresholdProposal& proposal() const { return m_proposal; }
    QString fingerprintWarning() const;
    // Every text the window shows below the chart, in order.
    QStringList texts() const;

Q_SIGNALS:
    // "В настройки": the proposal's codes go into the Range page as an edit; the proposal, its
    // evidence and its files go with them for the next protocol and report.
    void toSettingsRequested(const ProposedThresholds& proposal);
    // "Другая проверка…" / "Другое наблюдение…": the engineer picks the other file.
    void otherCrossingsRequested();
    void otherObservationRequested();

private:
    void build();
    void plot();
    void showTexts();

    const ScaleTables& m_tables;
    DetectorSource m_detector;
    CrossingEvidence m_crossings;
    ObservationEvidence m_seen;
    ThresholdScale m_scale;
    std::optional<ThresholdCodes> m_today;
    ThresholdProposal m_proposal;
    QCustomPlot* m_plot = nullptr;
    QLabel* m_files = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_details = nullptr;
    QLabel* m_limits = nullptr;
    QPushButton* m_toSettings = nullptr;
};
