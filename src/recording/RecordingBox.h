#pragma once

#include "connection/LinkView.h"
#include "recording/AlarmRecorder.h"
#include "recording/PdfReport.h"
#include "recording/RecordingControl.h"
#include "recording/WidgetSnapshot.h"

#include <QGroupBox>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class EventLog;
class QAction;
class QCheckBox;
class QLabel;
class QPushButton;

// The recording box of the Range page (group gbTrv, "Тревог  " followed by the number of the
// last recorded alarm): the box "Сохр. <F6>" switches the alarm recording on and off, the
// button "Сброс <F8>" closes the recording and starts a new one. Once on, the recording goes on
// whichever page is shown, until the box is cleared, the reset, or the window closes.
//
// Below them the box shows where the current (or last) recording is: its folder (the path
// elided, the full path as tool tip), the number of snapshots and the elapsed time, with a
// button that opens the folder in the file manager. Every second the recording's capture and
// signal CSV write what gathered, and at the stop the PDF report is written.
//
// The snapshots show the whole window the box belongs to (or the one set with
// setCaptureWindow). A snapshot, folder or summary that cannot be written is shown in the box
// and reported upward (problemReported, or the reporter set with setProblemReporter); the
// recording stays on. Whether it records and the alarm number live in the recording state.
class RecordingBox : public QGroupBox {
    Q_OBJECT
public:
    // The box of a recording the session runs; `control` outlives the box.
    explicit RecordingBox(RecordingControl& control, QWidget* parent = nullptr);
    // A box with a recording of its own.
    RecordingBox(const Clock& clock, RecordingState& state, EventLog* log,
                 QWidget* parent = nullptr, bool backgroundWriting = true);
    ~RecordingBox() override;

    AlarmRecorder& recorder() { return m_control.recorder(); }
    const AlarmRecorder& recorder() const { return m_control.recorder(); }

    // The window whose picture every snapshot takes; the box's own window when not set.
    void setCaptureWindow(QWidget* window) { m_captureWindow = window; }
    // Replaces the signal problemReported as the way problems reach the engineer.
    void setProblemReporter(std::function<void(const QString&)> reporter);
    // Replaces the desktop's file manager as the way the folder is opened.
    void setFolderOpener(std::function<bool(const QUrl&)> opener) { m_opener = std::move(opener); }
    // Replace the dialogs that ask for an observation's plan, whether to stop a running one,
    // and whether to go on with one the program left unfinished.
    void setPlanAsker(std::function<std::optional<ObservationPlan>()> asker) {
        m_askPlan = std::move(asker);
    }
    void setStopConfirmer(std::function<bool(const QString&)> confirmer) {
        m_confirmStop = std::move(confirmer);
    }
    void setResumeAsker(std::function<bool(const QString&)> asker) {
        m_askResume = std::move(asker);
    }
    // Writes an observation's report when it ends (by hand, by itself, at the window's close);
    // given the observation's journal.
    void setObservationReporter(std::function<void(const QString&)> reporter) {
        m_reportObservation = std::move(reporter);
    }

    // "Наблюдение…": asks for the plan and starts an observation.
    void startObservation();
    // At start-up: an observation under `baseFolder` that the program left running is offered
    // to go on in its folder. True when one goes on.
    bool offerUnfinishedObservation(const QString& baseFolder);

    // --- What the main window calls --------------------------------------------------------
    // The box is ticked.
    bool IsRecording() const;
    // F6 on the Range page: the box changes, and its handler runs as for a click.
    void ToggleRecording();
    // The window closes: the recording ends with its summary; the box stays ticked.
    void StopRecording();
    // A condition of the link seen by the poll cycle (called only while ticked).
    void RecordLinkEvent(LinkEvent event);
    // F8 on the Range page works only while the reset button is enabled.
    bool btnClearTrvRangeEnabled() const;

    // The events the analysis found in one message, in order; the alarm number follows.
    void RecordEvents(const QStringList& labels);
    void RecordEvent(const QString& label);

    QCheckBox* saveBox() const { return m_save; }
    QPushButton* clearButton() const { return m_clear; }
    QLabel* numberLabel() const { return m_number; }
    QLabel* problemLabel() const { return m_problem; }
    QLabel* folderLabel() const { return m_folder; }
    QLabel* snapshotsLabel() const { return m_snapshots; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QPushButton* openFolderButton() const { return m_openFolder; }
    QPushButton* observationButton() const { return m_observe; }
    QLabel* diskLabel() const { return m_disk; }
    // The folder of the current or last recording on disk, absolute; empty before the first.
    QString folderPath() const;

    // The journal of the running or last observation; empty before the first.
    QString observationJournal() const;

Q_SIGNALS:
    void problemReported(const QString& message);
    // "Обзор наблюдения…": the observation of `journalPath` (empty: none is known, ask).
    void reviewRequested(const QString& journalPath);

public Q_SLOTS:
    void chbSaveTrvRangeClick();
    void btnClearTrvRangeClick();
    // After Apply on the Range page: commands left to send make a settings-change event.
    void onSettingsApplied(bool commandsPending);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void placeNumberOnCaption();
    void showAlarmNumber();
    void showProblem(const QString& message);
    void startRecording();
    bool observing() const;
    // Stops what records; an observation's report follows.
    void stopAndReport(const QString& reason = {});
    void refreshObservation();
    void refreshInfo();
    void openFolder();

    RecordingControl& m_control;
    const RecordingState& m_state;
    QPointer<QWidget> m_captureWindow;
    WidgetSnapshot m_snapshot;
    PdfReportWriter m_reportWriter;
    std::function<void(const QString&)> m_reporter;
    std::function<bool(const QUrl&)> m_opener;
    std::function<std::optional<ObservationPlan>()> m_askPlan;
    std::function<bool(const QString&)> m_confirmStop;
    std::function<bool(const QString&)> m_askResume;
    std::function<void(const QString&)> m_reportObservation;
    // What the next start of the box begins: a recording or an observation with its plan.
    std::optional<ObservationPlan> m_nextObservation;
    bool m_reporting = false;
    // Last, so that a recording of the box's own ends before the picture and the report go.
    std::unique_ptr<RecordingControl> m_ownControl;

    QCheckBox* m_save = nullptr;
    QLabel* m_number = nullptr;
    QPushButton* m_clear = nullptr;
    QLabel* m_problem = nullptr;
    QLabel* m_folder = nullptr;
    QLabel* m_snapshots = nullptr;
    QLabel* m_elapsed = nullptr;
    QPushButton* m_openFolder = nullptr;
    QPushButton* m_observe = nullptr;
    QAction* m_startObservation = nullptr;
    QAction* m_review = nullptr;
    QLabel* m_disk = nullptr;
};
