#pragma once

#include "analysis/SignalAnalysis.h"
#include "passport/Baseline.h"
#include "passport/PassportCompare.h"
#include "passport/PassportRules.h"
#include "recording/RecordingReport.h"

#include <QGroupBox>

#include <functional>
#include <optional>

class Clock;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class RangeSettingsStrip;
class ScaleTables;
class TelemetryTable;
struct SupplyScale;

// The section passport on the Range page (group gbPassport, beside the oscillogram under the
// recording box): save the detector's passport (Ctrl+P), open one (Ctrl+O) and compare it with
// the detector, load it into the settings strip as an edit that only Apply sends, record the
// quiet signal as a baseline, and, with a passport open that has one, show the drift.
//
// Every decision is made by the window-free passport functions; the box only asks, shows and
// hands the strip what to load. It never queues a command itself.
class PassportBox : public QGroupBox {
    Q_OBJECT
public:
    PassportBox(const Clock& clock, const TelemetryTable& telemetry, const ScaleTables& tables,
                const SupplyScale& supply, RangeSettingsStrip& strip,
                std::function<bool()> identified, QWidget* parent = nullptr);
    ~PassportBox() override;

    // --- What the buttons do once their dialogs are answered (tests call them directly) ---
    // Saves the detector's passport; the saved one becomes the open one. A problem comes back
    // (and nothing is changed).
    std::optional<QString> savePassport(const QString& path, const QString& site,
                                        const QString& section, const QString& note);
    // Opens a passport; a refusal comes back and the passport open before stays open.
    std::optional<QString> openPassport(const QString& path);
    // Loads the open passport into the settings strip; a refusal comes back.
    std::optional<QString> restorePassport();
    void startBaseline(qint64 durationMs);
    void cancelBaseline();

    // Every judged message while the Range page is shown.
    void onSignal(const SignalVerdict& verdict);

    const std::optional<SectionPassport>& openedPassport() const { return m_open; }
    const QString& openedPath() const { return m_openPath; }
    QList<passport::ComparisonRow> comparison() const;
    const baseline::Recorder& baselineRecorder() const { return m_recorder; }
    // The baseline recorded in this run and not yet in a file.
    const std::optional<PassportBaseline>& unsavedBaseline() const { return m_unsaved; }
    std::optional<BaselineFigures> liveFigures() const { return m_live.figures(); }
    // What the report shows of the open passport.
    std::optional<ReportPassport> reportPassport() const;
    // The status's whole text.
    QString statusText() const;
    QString driftText() const;

public Q_SLOTS:
    void btnSavePassportClick();
    void btnOpenPassportClick();
    void btnComparePassportClick();
    void btnRestorePassportClick();
    void btnBaselineClick();

Q_SIGNALS:
    // A failure or refusal the engineer must read (the window shows it in the error box).
    void problemReported(const QString& message);
    // After a restore: the strip shows the passport, Apply sends it.
    void passportLoaded(int differences);

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    // The title is never narrower than a settings fingerprint.
    void fitFingerprint();
    void refresh();
    void refreshDrift(bool force);
    // A short text in the box, the whole of it in its tool tip.
    void setStatus(const QString& brief, const QString& detail, bool problem = false);
    void setStatus(const passport::BoxStatus& status);
    void baselineFinished();
    RangeReport live() const;
    // Why the detector's settings cannot be noted or compared now (not identified, or the
    // position designation not yet reported), or nothing when they can.
    std::optional<QString> unknownDetector() const;
    QString defaultFolder() const;

    const Clock& m_clock;
    const TelemetryTable& m_telemetry;
    const ScaleTables& m_tables;
    const SupplyScale& m_supply;
    RangeSettingsStrip& m_strip;
    std::function<bool()> m_identified;

    std::optional<SectionPassport> m_open;
    QString m_openPath;
    QString m_lastFolder;
    std::optional<PassportBaseline> m_unsaved;
    baseline::Recorder m_recorder;
    baseline::LiveWindow m_live;
    QDateTime m_baselineStart;
    qint64 m_lastShownMs = 0;

    qint64 m_durationMs = baseline::DefaultDurationMs;

    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_actions = nullptr;
    QAction* m_compare = nullptr;
    QAction* m_restore = nullptr;
    QAction* m_baseline = nullptr;
    QMenu* m_durations = nullptr;
    QLabel* m_drift = nullptr;
};
