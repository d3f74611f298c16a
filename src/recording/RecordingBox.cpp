#include "recording/RecordingBox.h"

#include "common/Clock.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QVBoxLayout>

namespace {

// The folder's line leaves room for the box's frame; a narrow box still shows a few letters.
constexpr int FolderTextInset = 12;
constexpr int MinFolderTextWidth = 40;

} // namespace

RecordingBox::RecordingBox(const Clock& clock, RecordingState& state, EventLog* log,
                           QWidget* parent, bool backgroundWriting)
    : RecordingBox(*new RecordingControl(clock, state, log, backgroundWriting), parent) {
    m_ownControl.reset(&m_control);
}

RecordingBox::RecordingBox(RecordingControl& control, QWidget* parent)
    : QGroupBox(QStringLiteral("Тревог  "), parent), m_control(control),
      m_state(control.recorder().state()), m_snapshot([this]() -> QWidget* {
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
}

// A recording that outlives the box takes no more pictures of it.
RecordingBox::~RecordingBox() {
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
    m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_snapshots = new QLabel(this);
    m_snapshots->setObjectName(QStringLiteral("lTrvSnapshots"));
    m_elapsed = new QLabel(this);
    m_elapsed->setObjectName(QStringLiteral("lTrvElapsed"));
    m_openFolder = new QPushButton(QStringLiteral("Открыть папку"), this);
    m_openFolder->setObjectName(QStringLiteral("btnOpenTrvFolder"));
    m_openFolder->setFocusPolicy(Qt::NoFocus);
    m_openFolder->setToolTip(QStringLiteral("Открыть папку записи в файловом менеджере"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_save);
    layout->addWidget(m_clear);
    layout->addWidget(m_folder);
    layout->addWidget(m_snapshots);
    layout->addWidget(m_elapsed);
    layout->addWidget(m_openFolder);
    layout->addWidget(m_problem);
    layout->addStretch();
    refreshInfo();

    // A change made by F6 runs the same handler as a click.
    connect(m_save, &QCheckBox::toggled, this, &RecordingBox::chbSaveTrvRangeClick);
    connect(m_clear, &QPushButton::clicked, this, &RecordingBox::btnClearTrvRangeClick);
    connect(m_openFolder, &QPushButton::clicked, this, &RecordingBox::openFolder);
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
    m_control.stop();
}

void RecordingBox::startRecording() {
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
    if (m_number->text() == caption)
        return;
    m_number->setText(caption);
    placeNumberOnCaption();
}

void RecordingBox::chbSaveTrvRangeClick() {
    const bool on = m_save->isChecked();
    m_number->setEnabled(on);
    m_clear->setEnabled(on);
    if (on) {
        m_problem->clear();
        m_problem->hide();
        startRecording();
    } else {
        StopRecording();
    }
    showAlarmNumber();
}

void RecordingBox::btnClearTrvRangeClick() {
    m_problem->clear();
    m_problem->hide();
    StopRecording();
    startRecording();
    showAlarmNumber();
}

void RecordingBox::onSettingsApplied(bool commandsPending) {
    if (commandsPending)
        m_control.recordSettingsApplied();
}

QString RecordingBox::folderPath() const {
    const AlarmRecorder& recorder = m_control.recorder();
    const QString folder = recorder.RecordingFolder();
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
    const int width = std::max(contentsRect().width() - FolderTextInset, MinFolderTextWidth);
    m_folder->setText(
        fontMetrics().elidedText(QStringLiteral("Папка: ") + path, Qt::ElideMiddle, width));
    m_folder->setToolTip(path);
    int snapshots = 0;
    for (const QString& name : m_control.recorder().RecordingIndex())
        snapshots += name.endsWith(QStringLiteral(".png")) ? 1 : 0;
    m_snapshots->setText(QStringLiteral("Снимков: %1").arg(snapshots));
    const qint64 seconds = m_control.elapsedMs() / 1000;
    m_elapsed->setText(QStringLiteral("Время: %1:%2:%3")
                           .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                           .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

void RecordingBox::openFolder() {
    const QString path = folderPath();
    if (path.isEmpty())
        return;
    const QUrl url = QUrl::fromLocalFile(path);
    const bool opened = m_opener ? m_opener(url) : QDesktopServices::openUrl(url);
    if (!opened)
        showProblem(QStringLiteral("Не удалось открыть папку «%1»").arg(path));
}

// The problem stays in the box until the next recording starts; the engineer is told once per
// problem, and a problem that comes while an earlier one is still being shown only updates the
// box, so a full disk cannot stack up error boxes.
void RecordingBox::showProblem(const QString& message) {
    m_problem->setText(message);
    m_problem->setToolTip(m_control.recorder().problems().join(QLatin1Char('\n')));
    m_problem->show();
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
    const QRect caption =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    m_number->adjustSize();
    m_number->move(caption.right() + 1,
                   caption.top() + (caption.height() - m_number->height()) / 2);
    m_number->raise();
}

void RecordingBox::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    placeNumberOnCaption();
    refreshInfo();
}

void RecordingBox::showEvent(QShowEvent* event) {
    QGroupBox::showEvent(event);
    placeNumberOnCaption();
}
