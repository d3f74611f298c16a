/*
 * Binds the alarm recording's controls to a RecordingControl. The checkbox's toggled signal starts
 * or stops the recording, and the reset button stops it and starts anew. The control's changed,
 * stoppedItself and problem signals refresh the number on the caption, the folder, snapshot and
 * time lines, and the red problem line. An observation is started by keeping its plan in
 * m_nextObservation and ticking the box, so the same toggle handler runs and startRecording
 * consumes the plan. Each dialog, and the file manager, can be replaced by a function set on the
 * box; without one the Qt dialog or desktop service is used.
 */
#include "recording/RecordingBox.h"

#include "common/Clock.h"
#include "recording/ObservationDialog.h"
#include "recording/RecordingReport.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QVBoxLayout>

#include <utility>

namespace {

// The folder's line leaves room for the box's frame; a narrow box still shows a few letters.
constexpr int FolderTextInset = 12;
constexpr int MinFolderTextWidth = 40;

} // namespace

// Delegates with a control made on the heap. m_ownControl takes it only after the other
// constructor has built and connected the box, and deletes it with the box.
RecordingBox::RecordingBox(const Clock& clock, RecordingState& state, EventLog* log,
                           QWidget* parent, bool backgroundWriting)
    : RecordingBox(*new RecordingControl(clock, state, log, backgroundWriting), parent) {
    m_ownControl.reset(&m_control);
}

RecordingBox::RecordingBox(RecordingControl& control, QWidget* parent)
    : QGroupBox(QStringLiteral("Тревог  "), parent), m_control(control),
      m_state(control.recorder().state()), m_snapshot([this]() -> QWidget* {
          // A QPointer becomes null when the capture window is destroyed, so snapshots then fall
          // back to the box's own window.
          return m_captureWindow ? m_captureWindow.data() : window();
      }) {
    setObjectName(QStringLiteral("gbTrv"));
    build();
    // The box is the window's side of the recording: the picture and the report are its.
    m_control.setSnapshotSource(&m_snapshot);
    m_control.setReportWriter(&m_reportWriter);
    connect(&m_control, &RecordingControl::problem, this, &RecordingBox::showProblem);
    connect(&m_control, &RecordingControl::changed, this, [this] {
        showAlarmNumber();
        refreshInfo();
    });
    // An observation that stopped by itself leaves the box as a stop by hand does (a close of
    // the window keeps it ticked).
    connect(&m_control, &RecordingControl::stoppedItself, this, [this] {
        if (m_reportObservation)
            m_reportObservation(observationJournal());
        // Without the blocker the uncheck would run chbSaveTrvRangeClick, which would stop and
        // report a second time.
        const QSignalBlocker blocker(m_save);
        m_save->setChecked(false);
        m_number->setEnabled(false);
        m_clear->setEnabled(false);
        showAlarmNumber();
        refreshInfo();
    });
}

// A recording that outlives the box takes no more pictures of it.
RecordingBox::~RecordingBox() {
    // Dropping the connections first keeps signals from a control that outlives the box from
    // reaching its half-destroyed widgets.
    disconnect(&m_control, nullptr, this, nullptr);
    m_control.setSnapshotSource(nullptr);
    m_control.setReportWriter(nullptr);
}

void RecordingBox::build() {
    m_save = new QCheckBox(QStringLiteral("Сохр. <F6>"), this);
    m_save->setObjectName(QStringLiteral("chbSaveTrvRange"));
    m_clear = new QPushButton(QStringLiteral("Сброс <F8>"), this);
    m_clear->setObjectName(QStringLiteral("btnClearTrvRange"));
    m_clear->setEnabled(false);
    m_clear->setFocusPolicy(Qt::NoFocus);
    // Not in the layout: it sits on the caption line, right after "Тревог".
    m_number = new QLabel(QStringLiteral("0"), this);
    m_number->setObjectName(QStringLiteral("lTrvNumberRange"));
    m_number->setEnabled(false);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("lTrvProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: red"));
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problem->hide();

    m_folder = new QLabel(this);
    m_folder->setObjectName(QStringLiteral("lTrvFolder"));
    // Ignored width keeps a long path from widening the box; refreshInfo elides the text to the
    // box's width instead.
    m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_snapshots = new QLabel(this);
    m_snapshots->setObjectName(QStringLiteral("lTrvSnapshots"));
    m_elapsed = new QLabel(this);
    m_elapsed->setObjectName(QStringLiteral("lTrvElapsed"));
    m_openFolder = new QPushButton(QStringLiteral("Открыть папку"), this);
    m_openFolder->setObjectName(QStringLiteral("btnOpenTrvFolder"));
    m_openFolder->setFocusPolicy(Qt::NoFocus);
    m_openFolder->setToolTip(QStringLiteral("Открыть папку записи в файловом менеджере"));
    m_observe = new QPushButton(QStringLiteral("Наблюдение…"), this);
    m_observe->setObjectName(QStringLiteral("btnObservation"));
    m_observe->setFocusPolicy(Qt::NoFocus);
    m_observe->setToolTip(QStringLiteral(
        "Длительное наблюдение за участком: все кадры в сжатом виде, журнал возмущений, "
        "снимки только тревог и неисправностей; обзор наблюдения с причинами тревог"));
    auto* menu = new QMenu(m_observe);
    m_startObservation = menu->addAction(QStringLiteral("Начать наблюдение…"));
    m_startObservation->setObjectName(QStringLiteral("actStartObservation"));
    m_review = menu->addAction(QStringLiteral("Обзор наблюдения…"));
    m_review->setObjectName(QStringLiteral("actReviewObservation"));
    m_observe->setMenu(menu);
    m_disk = new QLabel(this);
    m_disk->setObjectName(QStringLiteral("lTrvDisk"));
    m_disk->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_disk->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_save);
    layout->addWidget(m_clear);
    layout->addWidget(m_observe);
    layout->addWidget(m_disk);
    layout->addWidget(m_folder);
    layout->addWidget(m_snapshots);
    layout->addWidget(m_elapsed);
    layout->addWidget(m_openFolder);
    layout->addWidget(m_problem);
    layout->addStretch();
    // Fills the lines with their empty-state texts before any recording exists.
    refreshInfo();

    // A change made by F6 runs the same handler as a click.
    connect(m_save, &QCheckBox::toggled, this, &RecordingBox::chbSaveTrvRangeClick);
    connect(m_clear, &QPushButton::clicked, this, &RecordingBox::btnClearTrvRangeClick);
    connect(m_openFolder, &QPushButton::clicked, this, &RecordingBox::openFolder);
    connect(m_startObservation, &QAction::triggered, this, &RecordingBox::startObservation);
    // The journal is empty before the first observation; the receiver then has to ask for one.
    connect(m_review, &QAction::triggered, this,
            [this] { emit reviewRequested(observationJournal()); });
}

QString RecordingBox::observationJournal() const {
    const ObservationFiles* o = m_control.recorder().observation();
    return o ? o->journalPath() : QString();
}

bool RecordingBox::observing() const {
    // Both must hold: the control's observing flag alone is not taken as a running observation
    // while the recording state is off.
    return m_state.on() && m_control.observing();
}

void RecordingBox::startObservation() {
    // While something records, the action does nothing; refreshObservation also disables it then.
    if (m_state.on())
        return;
    // Said before the plan is asked for, not after the engineer has filled it in.
    if (const QString refusal = m_control.observationRefusal(); !refusal.isEmpty()) {
        showProblem(refusal);
        return;
    }
    std::optional<ObservationPlan> plan;
    if (m_askPlan) {
        plan = m_askPlan();
    } else {
        const AlarmRecorder& recorder = m_control.recorder();
        ObservationDialog dialog(recorder.diskPath(QStringLiteral(".")), window());
        if (dialog.exec() == QDialog::Accepted)
            plan = dialog.plan();
    }
    if (!plan)
        return;
    // The plan waits here, and ticking the box runs chbSaveTrvRangeClick, whose startRecording
    // takes it.
    m_nextObservation = plan;
    m_save->setChecked(true);
}

bool RecordingBox::offerUnfinishedObservation(const QString& baseFolder) {
    if (m_state.on())
        return false;
    const QStringList unfinished = ObservationJournal::Unfinished(baseFolder);
    if (unfinished.isEmpty())
        return false;
    // The newest one: the folders are named after their start.
    const QString journal = unfinished.last();
    const ObservationState state = ObservationJournal::Read(journal);
    const QString folder = QDir::toNativeSeparators(QFileInfo(journal).absolutePath());
    const QString question =
        QStringLiteral("Наблюдение, начатое %1 (папка «%2»), не было завершено: программа "
                       "закрылась или компьютер выключился.\n\nПродолжить его в той же папке? "
                       "Время, пока программа не работала, будет отмечено в журнале как "
                       "пропуск наблюдения.")
            .arg(
                QLocale(QLocale::Russian).toString(state.start, QStringLiteral("dd.MM.yyyy HH:mm")),
                folder);
    // A set m_askResume answers in place of the message box.
    const bool yes = m_askResume ? m_askResume(question)
                                 : QMessageBox::question(window(), QStringLiteral("Наблюдение"),
                                                         question) == QMessageBox::Yes;
    if (!yes)
        return false;
    m_control.resumeObservation(journal);
    // The resume can fail to turn the recording on; the box then stays as it was.
    if (!m_state.on())
        return false;
    // Blocked so that ticking does not run the handler, which would start a fresh recording over
    // the resumed observation. The buttons are set by hand instead, with reset off because an
    // observation is not reset.
    const QSignalBlocker blocker(m_save);
    m_save->setChecked(true);
    m_number->setEnabled(true);
    m_clear->setEnabled(false);
    showAlarmNumber();
    refreshInfo();
    return true;
}

void RecordingBox::setProblemReporter(std::function<void(const QString&)> reporter) {
    m_reporter = std::move(reporter);
}

bool RecordingBox::IsRecording() const {
    return m_state.on();
}

void RecordingBox::ToggleRecording() {
    m_save->setChecked(!m_save->isChecked());
}

void RecordingBox::StopRecording() {
    // Only the control stops; the checkbox and the buttons are left as they are.
    stopAndReport(QStringLiteral("программа закрыта"));
}

void RecordingBox::stopAndReport(const QString& reason) {
    // The journal is looked up before the stop, so the report goes to the observation that was
    // running; a plain recording gets no report call.
    const QString journal = observing() ? observationJournal() : QString();
    m_control.stop(reason);
    if (!journal.isEmpty() && m_reportObservation)
        m_reportObservation(journal);
}

void RecordingBox::startRecording() {
    // std::exchange empties the pending plan, so a later reset or start begins a plain recording.
    const std::optional<ObservationPlan> plan = std::exchange(m_nextObservation, std::nullopt);
    if (plan)
        m_control.start(RecordingKind::Observation, *plan);
    else
        m_control.start();
}

void RecordingBox::RecordLinkEvent(LinkEvent event) {
    m_control.recordLinkEvent(event);
}

bool RecordingBox::btnClearTrvRangeEnabled() const {
    return m_clear->isEnabled();
}

void RecordingBox::RecordEvents(const QStringList& labels) {
    m_control.recordEvents(labels);
}

void RecordingBox::RecordEvent(const QString& label) {
    m_control.recordEvents({label});
}

void RecordingBox::showAlarmNumber() {
    // Between recordings the count starts again from "0".
    const QString caption = QString::number(m_state.on() ? m_state.alarmNumber : 0);
    // An unchanged number skips the move. A new one may be wider, as from 9 to 10, so the label is
    // placed again.
    if (m_number->text() == caption)
        return;
    m_number->setText(caption);
    placeNumberOnCaption();
}

void RecordingBox::chbSaveTrvRangeClick() {
    const bool on = m_save->isChecked();
    // Days of observation are not ended by a slip of the key.
    if (!on && observing()) {
        const QString question =
            QStringLiteral("Остановить наблюдение, которое идёт %1?")
                .arg(report::DurationText(m_control.recorder().observation()->elapsedMs()));
        const bool yes = m_confirmStop
                             ? m_confirmStop(question)
                             : QMessageBox::question(window(), QStringLiteral("Наблюдение"),
                                                     question) == QMessageBox::Yes;
        if (!yes) {
            // Re-ticked under a blocker: a toggled signal here would run this handler again and
            // start a new recording over the observation that goes on.
            const QSignalBlocker blocker(m_save);
            m_save->setChecked(true);
            return;
        }
    }
    m_number->setEnabled(on);
    // When an observation starts, m_nextObservation is still set here, because startRecording
    // clears it only below, so the reset button stays off.
    m_clear->setEnabled(on && !m_nextObservation);
    if (on) {
        // A new start clears the previous problem from the box.
        m_problem->clear();
        m_problem->hide();
        startRecording();
    } else {
        stopAndReport(QStringLiteral("остановлено вручную"));
    }
    showAlarmNumber();
}

void RecordingBox::btnClearTrvRangeClick() {
    m_problem->clear();
    m_problem->hide();
    // Stops with its summary and starts at once. The box stays ticked throughout, and
    // startRecording then begins a new recording.
    StopRecording();
    startRecording();
    showAlarmNumber();
}

void RecordingBox::onSettingsApplied(bool commandsPending) {
    // Without pending commands the apply records no event.
    if (commandsPending)
        m_control.recordSettingsApplied();
}

QString RecordingBox::folderPath() const {
    const AlarmRecorder& recorder = m_control.recorder();
    const QString folder = recorder.RecordingFolder();
    // Before the first recording the recorder has no folder, and refreshInfo shows a dash.
    if (folder.isEmpty())
        return {};
    return QDir::toNativeSeparators(QFileInfo(recorder.diskPath(folder)).absoluteFilePath());
}

// The elapsed time as "чч:мм:сс"; after the stop the recording's whole length.
void RecordingBox::refreshInfo() {
    const QString path = folderPath();
    m_openFolder->setEnabled(!path.isEmpty());
    if (path.isEmpty()) {
        m_folder->setText(QStringLiteral("Папка: —"));
        m_folder->setToolTip(QString());
        m_snapshots->setText(QStringLiteral("Снимков: 0"));
        m_elapsed->setText(QStringLiteral("Время: 00:00:00"));
        return;
    }
    // A contents width of 200 leaves 188 pixels for the elided path; a box 30 wide still gets 40.
    const int width = std::max(contentsRect().width() - FolderTextInset, MinFolderTextWidth);
    m_folder->setText(
        fontMetrics().elidedText(QStringLiteral("Папка: ") + path, Qt::ElideMiddle, width));
    m_folder->setToolTip(path);
    int snapshots = 0;
    // Snapshots are the index names ending in .png; other files in the index do not count.
    for (const QString& name : m_control.recorder().RecordingIndex())
        snapshots += name.endsWith(QStringLiteral(".png")) ? 1 : 0;
    m_snapshots->setText(QStringLiteral("Снимков: %1").arg(snapshots));
    // 3725000 ms is 3725 s, shown as 01:02:05. The hours are not wrapped, so 100 hours show three
    // digits.
    const qint64 seconds = m_control.elapsedMs() / 1000;
    m_elapsed->setText(QStringLiteral("Время: %1:%2:%3")
                           .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                           .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    refreshObservation();
}

// An observation shows the folder's size and how many days the disk lasts it, in the row of
// the reset button (an observation is not reset: it is stopped and started anew).
void RecordingBox::refreshObservation() {
    // Starting an observation is offered only while nothing records.
    m_startObservation->setEnabled(!m_state.on());
    m_clear->setVisible(!observing());
    const ObservationFiles* o = m_control.recorder().observation();
    if (!o || !observing()) {
        m_disk->hide();
        return;
    }
    const QLocale ru(QLocale::Russian);
    constexpr double BytesPerMegabyte = 1024.0 * 1024.0;
    // Bytes become whole megabytes: 5242880 bytes show as 5 МБ.
    const QString size = ru.toString(double(o->folderBytes()) / BytesPerMegabyte, 'f', 0);
    const auto days = o->daysLeft();
    // Days are shown only when the observation files give an estimate.
    m_disk->setText(days ? QStringLiteral("%1 МБ · %2 сут").arg(size, ru.toString(*days, 'f', 0))
                         : QStringLiteral("%1 МБ").arg(size));
    QString tip = QStringLiteral("Папка наблюдения занимает %1 МБ").arg(size);
    tip += days ? QStringLiteral("; свободного места на диске хватит примерно на %1 сут.")
                      .arg(ru.toString(*days, 'f', 0))
                : QStringLiteral(".");
    // An observation with a planned length shows both durations; one without a plan shows only the
    // time gone by.
    tip +=
        o->plannedMs()
            ? QStringLiteral("\nПлан: %1, прошло %2.")
                  .arg(report::DurationText(*o->plannedMs()), report::DurationText(o->elapsedMs()))
            : QStringLiteral("\nБез срока, прошло %1.").arg(report::DurationText(o->elapsedMs()));
    tip += QStringLiteral("\nВозмущений в журнале: %1.").arg(o->disturbances());
    m_disk->setToolTip(tip);
    m_disk->show();
}

void RecordingBox::openFolder() {
    const QString path = folderPath();
    if (path.isEmpty())
        return;
    const QUrl url = QUrl::fromLocalFile(path);
    // A set m_opener replaces QDesktopServices; a failure from either puts the path in the problem
    // line.
    const bool opened = m_opener ? m_opener(url) : QDesktopServices::openUrl(url);
    if (!opened)
        showProblem(QStringLiteral("Не удалось открыть папку «%1»").arg(path));
}

// The problem stays in the box until the next recording starts; the engineer is told once per
// problem, and a problem that comes while an earlier one is still being shown only updates the
// box, so a full disk cannot stack up error boxes.
void RecordingBox::showProblem(const QString& message) {
    m_problem->setText(message);
    // The tool tip lists every problem the recorder holds, one per line, while the text shows the
    // latest.
    m_problem->setToolTip(m_control.recorder().problems().join(QLatin1Char('\n')));
    m_problem->show();
    // m_reporting guards against a reporter that opens a modal box: a problem arriving from its
    // event loop only updates the label.
    if (m_reporting)
        return;
    m_reporting = true;
    if (m_reporter)
        m_reporter(message);
    else
        Q_EMIT problemReported(message);
    m_reporting = false;
}

void RecordingBox::placeNumberOnCaption() {
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    // The caption's rectangle comes from the style, so the number follows the caption text in any
    // style.
    const QRect caption =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    // Resized to its text first, so that its current height centers it vertically on the caption.
    m_number->adjustSize();
    m_number->move(caption.right() + 1,
                   caption.top() + (caption.height() - m_number->height()) / 2);
    // Raised above the layout's children, which could otherwise cover it.
    m_number->raise();
}

void RecordingBox::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    placeNumberOnCaption();
    // The folder's elision depends on the width, so a resize recomputes the lines.
    refreshInfo();
}

void RecordingBox::showEvent(QShowEvent* event) {
    QGroupBox::showEvent(event);
    // The number is placed again once the box is shown with its final style.
    placeNumberOnCaption();
}
