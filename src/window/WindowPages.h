#pragma once

#include "analysis/SignalAnalysis.h"
#include "recording/ProposedThresholds.h"

#include <QObject>
#include <QPointer>

#include <optional>

class CrossingRun;
class CrossingWindow;
class DetectorSession;
class PassportBox;
class PropertiesPage;
class QWidget;
class RangeOscillogram;
class RangeSettingsStrip;
class RecordingBox;
class RecordingFiles;
class ReviewWindow;
class ShortcutTable;
class TfmMain;
class ThresholdWindow;
class TuneUpPage;

// The pages of the program, built from their parts and installed into the main window:
//  - "Юстировка": the alignment chart with its readings;
//  - "Настройки": the settings strip across the top, the oscillogram below it with the
//    recording box beside it, and the oscillogram controls in the left panel;
//  - "Свойства": the properties page with the tool's tables.
// Each page draws what the session publishes and answers its keys. Owned by the window (a
// child object); created once at start-up.
class WindowPages final : public QObject {
    Q_OBJECT
public:
    explicit WindowPages(TfmMain& window);
    ~WindowPages() override;

    RangeOscillogram& oscillogram() { return *m_oscillogram; }
    TuneUpPage* tuneUp() const;
    RangeSettingsStrip* strip() const;
    RecordingBox* recordingBox() const;
    PassportBox* passportBox() const;
    PropertiesPage* properties() const;
    // The crossing test's window ("Проверка участка"), opened by F11 or the button beside the
    // recording box.
    CrossingWindow* crossing() const;
    // The crossing test's run (window-free), which the program's close writes out.
    CrossingRun* crossingRun() const;
    // "Обзор наблюдения": the review of the observation of `journalPath` (empty: the engineer
    // picks its journal). Built when first asked for.
    ReviewWindow* openReview(const QString& journalPath);
    // Writes the report of an observation into its folder (the target: ложных тревог per 30
    // days; the default when none).
    bool writeObservationReport(const QString& journalPath, std::optional<double> targetPer30Days);
    // "Пороги по падениям" over a crossing run's CSV and an observation's journal; either empty:
    // the engineer picks it (nothing picked: nothing opens).
    ThresholdWindow* openThresholds(const QString& crossingCsvPath, const QString& journalPath);
    // The proposal goes into the Range page as a marked edit; Apply alone sends it. It is then
    // owed to the next crossing protocol and the next recording's report. A refusal (no
    // detector) comes back in Russian, and nothing is owed.
    QString proposalToSettings(ProposedThresholds proposal);
    const PendingProposal& pendingProposal() const { return m_pendingProposal; }

private:
    QWidget* buildRangePage();
    void buildCrossingTest();
    void subscribe();
    void bindShortcuts(ShortcutTable& keys);
    void pushChoices();
    RecordingFiles& recordingFiles();
    void tsRangeShow();
    void drawOnRangePage(const SignalVerdict& verdict);

    TfmMain& m_window;
    DetectorSession& m_session;
    QPointer<RecordingBox> m_box;
    QPointer<RangeSettingsStrip> m_strip;
    QPointer<PassportBox> m_passport;
    QPointer<PropertiesPage> m_properties;
    QPointer<CrossingRun> m_run;
    QPointer<CrossingWindow> m_crossing;
    QPointer<TuneUpPage> m_tuneUp;
    QPointer<ReviewWindow> m_review;
    QPointer<ThresholdWindow> m_thresholds;
    RangeOscillogram* m_oscillogram = nullptr;
    PendingProposal m_pendingProposal; // in memory only
};
