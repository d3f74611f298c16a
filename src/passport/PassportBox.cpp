/*
 * The Range page's passport box: a title, one button whose menu carries every action, a status
 * line and a drift label, with Ctrl+P and Ctrl+O as shortcuts for save and open. The open passport
 * and its path (m_open, m_openPath) are shared by save, open, compare, restore and the report; a
 * baseline recorded but not yet in a file waits in m_unsaved until a save or a write into the open
 * file takes it. onSignal feeds every quiet sample to the live window for the drift and every
 * sample to the recorder while it runs, and baselineFinished runs when the recorder says Done.
 * After each change refresh brings the title and the menu up to date, and refreshDrift repaints at
 * most once a second unless forced.
 */
#include "passport/PassportBox.h"

#include "common/Clock.h"
#include "pages/RangeSettingsStrip.h"
#include "passport/PassportFile.h"
#include "passport/PassportRules.h"
#include "protocol/Scales.h"
#include "protocol/Telemetry.h"

#include <QActionGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Throttle for refreshDrift(false): onSignal calls it on every message, but the status and the
// drift are repainted at most once every 1000 ms.
constexpr qint64 RefreshMs = 1000;
// The menu's texts, as the guide names them.
constexpr char SaveText[] = "Сохранить <Ctrl+P>";
constexpr char OpenText[] = "Открыть <Ctrl+O>";
constexpr char CompareText[] = "Сравнить";
constexpr char RestoreText[] = "В настройки";
constexpr char RecordBaselineText[] = "Записать фон";
constexpr char StopBaselineText[] = "Остановить";
constexpr char DurationText[] = "Длительность фона";
// The first filter picks files by their double extension; the second lets any file be chosen.
constexpr char FileFilter[] = "Паспорт участка (*.passport.ini);;Все файлы (*)";
// Shared by marked table cells, problem statuses and a drift with any worse row.
const QColor DifferenceColour(0xB0, 0x00, 0x00);

// Drops the milliseconds but keeps the date and zone, so stored times are whole seconds:
// 12:00:05.734 becomes 12:00:05.000.
QDateTime toSeconds(QDateTime t) {
    return t.addMSecs(-t.time().msec());
}

// A read-only table with no selection whose columns fit their contents; addRow fills it.
QTableWidget* makeTable(const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return table;
}

// Appends one row; when marked, every cell but the first (the parameter's name) is red and bold,
// so the values that differ stand out and the name column stays plain.
void addRow(QTableWidget* table, const QStringList& cells, bool marked) {
    const int row = table->rowCount();
    table->insertRow(row);
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        if (marked && c > 0) {
            item->setForeground(DifferenceColour);
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
        table->setItem(row, c, item);
    }
}

} // namespace

// Keeps references to the clock, telemetry, tables, supply scale and strip, so each must outlive
// the box. build must come before refresh, which touches the labels and actions build creates.
PassportBox::PassportBox(const Clock& clock, const TelemetryTable& telemetry,
                         const ScaleTables& tables, const SupplyScale& supply,
                         RangeSettingsStrip& strip, std::function<bool()> identified,
                         QWidget* parent)
    : QGroupBox(QStringLiteral("Паспорт участка"), parent), m_clock(clock), m_telemetry(telemetry),
      m_tables(tables), m_supply(supply), m_strip(strip), m_identified(std::move(identified)),
      m_lastFolder(QDir::currentPath()) {
    setObjectName(QStringLiteral("gbPassport"));
    build();
    refresh();
}

PassportBox::~PassportBox() = default;

// The box shares the narrow column beside the chart with the recording box and the crossing
// test's button at the window's design size: the title, one button whose menu carries every
// action under the name the guide gives it, the status and the drift. The comparison's tables
// are in their own dialog.
void PassportBox::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lPassport"));
    // A long file name is cut, never widens the column at the chart's expense; the settings
    // fingerprint is always whole.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // With the Ignored policy the label's size hint does not count, so this explicit minimum width
    // is what keeps the fingerprint whole.
    fitFingerprint();
    layout->addWidget(m_title);

    m_actions = new QPushButton(QStringLiteral("Действия"), this);
    m_actions->setObjectName(QStringLiteral("btnPassport"));
    m_actions->setToolTip(QStringLiteral("Сохранить, открыть и сравнить паспорт, загрузить его в "
                                         "настройки, записать фон"));
    auto* menu = new QMenu(m_actions);
    menu->setObjectName(QStringLiteral("mnuPassport"));
    // Adds a menu entry with its object name and tool tip, connects it to a member slot and
    // returns it, so the caller can keep the actions that refresh enables or renames.
    const auto action = [this, menu](const char* name, const char* text, const QString& hint,
                                     void (PassportBox::*slot)()) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action("actSavePassportMenu", SaveText, QStringLiteral("Сохранить паспорт извещателя"),
           &PassportBox::btnSavePassportClick);
    action("actOpenPassportMenu", OpenText,
           QStringLiteral("Открыть паспорт и сравнить с извещателем"),
           &PassportBox::btnOpenPassportClick);
    // Kept so that refresh can enable compare and restore only while a passport is open.
    m_compare = action("actComparePassport", CompareText,
                       QStringLiteral("Паспорт рядом с извещателем, фон рядом с текущим"),
                       &PassportBox::btnComparePassportClick);
    m_restore = action("actRestorePassport", RestoreText,
                       QStringLiteral("Показать настройки паспорта в полях страницы; извещателю "
                                      "они уйдут только по «Примен.<F5>»"),
                       &PassportBox::btnRestorePassportClick);
    menu->addSeparator();
    // One action starts and stops: refresh switches its text, and btnBaselineClick cancels when a
    // recording is running.
    m_baseline = action("actBaseline", RecordBaselineText,
                        QStringLiteral("Записать фон спокойного участка в паспорт"),
                        &PassportBox::btnBaselineClick);
    m_durations = menu->addMenu(QString::fromUtf8(DurationText));
    m_durations->setObjectName(QStringLiteral("mnuBaselineDuration"));
    // A QActionGroup is exclusive by default, so one duration is checked at a time. The checked
    // one starts at DefaultDurationMs, as m_durationMs does, so the mark and the value agree
    // before any choice.
    auto* lengths = new QActionGroup(m_durations);
    for (const qint64 ms : baseline::DurationChoicesMs) {
        QAction* a = m_durations->addAction(baseline::DurationText(ms));
        a->setCheckable(true);
        a->setChecked(ms == baseline::DefaultDurationMs);
        a->setData(ms);
        lengths->addAction(a);
    }
    // The duration is read from the action's data and used only by the next startBaseline. refresh
    // disables this submenu while a recording runs, so a running one is never changed.
    connect(lengths, &QActionGroup::triggered, this,
            [this](QAction* chosen) { m_durationMs = chosen->data().toLongLong(); });
    m_actions->setMenu(menu);
    layout->addWidget(m_actions);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lPassportStatus"));
    m_status->setWordWrap(true);
    // A minimum of one pixel with word wrap lets the label wrap rather than widen the narrow
    // column.
    m_status->setMinimumWidth(1);
    layout->addWidget(m_status);

    m_drift = new QLabel(this);
    m_drift->setObjectName(QStringLiteral("lDrift"));
    m_drift->setWordWrap(true);
    m_drift->setMinimumWidth(1);
    QFont bold = m_drift->font();
    bold.setBold(true);
    m_drift->setFont(bold);
    layout->addWidget(m_drift);
    layout->addStretch(1);

    // Active while the Range page (and so this box) is shown.
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    save->setObjectName(QStringLiteral("actSavePassport"));
    connect(save, &QShortcut::activated, this, &PassportBox::btnSavePassportClick);
    auto* open = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    open->setObjectName(QStringLiteral("actOpenPassport"));
    connect(open, &QShortcut::activated, this, &PassportBox::btnOpenPassportClick);
}

// The identification is checked before the settings report, so the first missing one gives the
// reason. Nothing back means the live report can be turned into a passport or compared.
std::optional<QString> PassportBox::unknownDetector() const {
    if (!m_identified())
        return QStringLiteral("Извещатель не опознан");
    if (!m_telemetry.settingsReported())
        return QStringLiteral("Извещатель ещё не сообщил все настройки");
    return std::nullopt;
}

// Measures the widest of the sixteen hexadecimal digits in the title's current font and reserves
// room for a full fingerprint plus a dash between groups. If Digits were 16 and GroupDigits 4,
// that is 4 groups, 3 dashes, and a width of 16 × widest digit + 3 × dash.
void PassportBox::fitFingerprint() {
    const QFontMetrics metrics = m_title->fontMetrics();
    int widestDigit = 0;
    for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
        widestDigit = std::max(widestDigit, metrics.horizontalAdvance(digit));
    const int groups = fingerprint::Digits / fingerprint::GroupDigits;
    m_title->setMinimumWidth(fingerprint::Digits * widestDigit +
                             (groups - 1) * metrics.horizontalAdvance(QLatin1Char('-')));
}

// m_title stays null until build has run, so a font change that arrives earlier is only passed on
// to the base class.
void PassportBox::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    // The window's font reaches the box once it is placed on the page.
    if (event->type() == QEvent::FontChange && m_title)
        fitFingerprint();
}

// Built from the telemetry on every call and never cached, so every save, compare and restore sees
// the latest reported values.
RangeReport PassportBox::live() const {
    return ReportOf(m_telemetry);
}

// The folder of the last passport saved or opened, or the current directory once that folder no
// longer exists.
QString PassportBox::defaultFolder() const {
    return QDir(m_lastFolder).exists() ? m_lastFolder : QDir::currentPath();
}

// --- Save and open ---------------------------------------------------------------------------

std::optional<QString> PassportBox::savePassport(const QString& path, const QString& site,
                                                 const QString& section, const QString& note) {
    // A refusal here comes before anything is built or changed.
    if (const auto unknown = unknownDetector())
        return QStringLiteral("%1: паспорт не сохранён.").arg(*unknown);
    SectionPassport p = passport::FromReport(live(), m_tables);
    p.saved = toSeconds(m_clock.nowLocal());
    p.site = site.trimmed();
    p.section = section.trimmed();
    p.note = note.trimmed();
    // Which baseline goes into the file (the one recorded in this run, the open passport's own, or
    // none) is left to the passport rules.
    p.baseline = passport::BaselineToSave(m_unsaved, m_open, p);
    // On a failed write the box returns unchanged: the open passport stays as it was and an
    // unsaved baseline is kept for another try.
    if (const auto problem = passport::Save(path, p))
        return *problem;
    m_open = p;
    m_openPath = path;
    // Cleared after any successful write, whichever baseline BaselineToSave chose.
    m_unsaved.reset();
    m_lastFolder = QFileInfo(path).absolutePath();
    setStatus(QStringLiteral("Сохранён"),
              QStringLiteral("Паспорт сохранён: %1").arg(QDir::toNativeSeparators(path)));
    refresh();
    return std::nullopt;
}

std::optional<QString> PassportBox::openPassport(const QString& path) {
    // Load gives either a refusal text or a passport. The early return leaves the previous
    // passport open.
    auto result = passport::Load(path);
    if (auto* refusal = std::get_if<QString>(&result))
        return *refusal;
    m_open = std::get<SectionPassport>(std::move(result));
    m_openPath = path;
    m_lastFolder = QFileInfo(path).absolutePath();
    // Empty while the detector is unknown, so a difference count is shown only when there is a
    // detector to compare with.
    const QList<passport::ComparisonRow> rows = comparison();
    if (!unknownDetector())
        setStatus(QStringLiteral("Отличий: %1").arg(passport::DifferenceCount(rows)),
                  QStringLiteral("Паспорт открыт; отличий от извещателя: %1")
                      .arg(passport::DifferenceCount(rows)));
    else
        setStatus(QStringLiteral("Открыт"), QStringLiteral("Паспорт открыт"));
    refresh();
    return std::nullopt;
}

// Checks in order: a passport is open, the detector is known, and the rules accept this passport
// for the live unit. Only then is the strip given what to load.
std::optional<QString> PassportBox::restorePassport() {
    if (!m_open)
        return QStringLiteral("Паспорт не открыт: загружать в настройки нечего.");
    if (const auto unknown = unknownDetector())
        return QStringLiteral("%1: паспорт не загружен в настройки.").arg(*unknown);
    const RangeReport now = live();
    if (const auto refusal = passport::RestoreRefusal(*m_open, now))
        return QStringLiteral("Паспорт «%1» не загружен в настройки. %2")
            .arg(QFileInfo(m_openPath).fileName(), *refusal);
    // The passport's table cells are laid over the live tables for the detector's current band
    // (now.freq). The strip returns the report as it stands after loading, and Unreached compares
    // that with the passport.
    const RangeReport after = m_strip.loadPassport(passport::WantedReport(*m_open, now),
                                                   m_open->tables.AppliedTo(m_tables, now.freq));
    // The strip's marked selectors are counted as the differences and sent with passportLoaded.
    const int marked = int(m_strip.markedSelectors().size());
    setStatus(
        passport::RestoreStatus(marked, m_strip.isEdited(), passport::Unreached(*m_open, after)));
    emit passportLoaded(marked);
    return std::nullopt;
}

// Empty without an open passport or while the detector is unknown; otherwise rows from the
// passport beside the live report, read through the live tables.
QList<passport::ComparisonRow> PassportBox::comparison() const {
    if (!m_open || unknownDetector())
        return {};
    return passport::Compare(*m_open, live(), m_tables);
}

// The rows are empty while the detector is unknown, and the drift is empty without a baseline or
// live figures. The file name, save time and fingerprint always come from the open passport.
std::optional<ReportPassport> PassportBox::reportPassport() const {
    if (!m_open)
        return std::nullopt;
    ReportPassport r;
    r.fileName = QFileInfo(m_openPath).fileName();
    r.saved = m_open->saved;
    r.fingerprint = passport::FingerprintOf(*m_open);
    for (const passport::ComparisonRow& row : comparison())
        r.rows << ReportPassport::Row{row.name, row.inFile, row.live, row.differs};
    r.drift = driftText();
    return r;
}

// --- Baseline --------------------------------------------------------------------------------

void PassportBox::startBaseline(qint64 durationMs) {
    m_recorder.start(durationMs);
    // The start time, to the second, becomes the baseline's recorded time when the recording
    // finishes.
    m_baselineStart = toSeconds(m_clock.nowLocal());
    setStatus(QStringLiteral("Запись фона…"),
              QStringLiteral("Запись фона: участок должен быть спокоен"));
    refresh();
}

void PassportBox::cancelBaseline() {
    m_recorder.cancel();
    setStatus(QStringLiteral("Фон не записан"),
              QStringLiteral("Запись фона остановлена, фон не записан"));
    refresh();
}

// A message without a signal percentage is skipped entirely: it reaches neither the live window
// nor the recorder.
void PassportBox::onSignal(const SignalVerdict& verdict) {
    if (!verdict.signalPercent)
        return;
    baseline::Sample sample;
    sample.ms = m_clock.nowMs();
    sample.signalPercent = *verdict.signalPercent;
    sample.ppPercent = verdict.ppPercent;
    sample.mpPercent = verdict.mpPercent;
    sample.bpPercent = verdict.bpPercent;
    const TelemetryTable& t = m_telemetry;
    // The level in millivolts comes from the telemetry's ref, aver and amplif, and the supply from
    // pwr through the supply scale.
    sample.levelMv = SignalMillivolts(t.ref(), t.aver(), t.amplif());
    sample.supplyV = m_supply.SupplyVolts(t.pwr());
    const bool quiet = passport::QuietMode(t.state());
    // Only samples in a quiet mode feed the drift window. The recorder gets every sample with the
    // flag, so it can end spoiled.
    if (quiet)
        m_live.add(sample);
    // The status add returns is acted on once: Done saves or keeps the baseline, and Spoiled shows
    // its reason in red.
    if (m_recorder.status() == baseline::Recorder::Status::Running) {
        switch (m_recorder.add(sample, quiet)) {
        case baseline::Recorder::Status::Done:
            baselineFinished();
            break;
        case baseline::Recorder::Status::Spoiled:
            setStatus(QStringLiteral("Фон не записан"),
                      QStringLiteral("Фон не записан: %1. Запишите его снова, когда участок "
                                     "будет спокоен.")
                          .arg(m_recorder.spoiledReason()),
                      true);
            refresh();
            break;
        default:
            break;
        }
    }
    // Called for every message; the one-second throttle keeps the repaints rare.
    refreshDrift(false);
}

// Does nothing when the recorder has no result.
void PassportBox::baselineFinished() {
    const auto figures = m_recorder.result();
    if (!figures)
        return;
    const PassportBaseline recorded{m_baselineStart, *figures};
    // Spread to two decimals and the margin to one, in the default locale's form: spread 0.5 and
    // margin 12.34 read as 0.50 and 12.3 with a decimal point.
    const QString summary = QStringLiteral("шум %1 %, запас до ПП %2 дБ")
                                .arg(QLocale().toString(figures->spreadPercent, 'f', 2),
                                     QLocale().toString(figures->marginPpDb, 'f', 1));
    std::optional<SectionPassport> detector;
    // A passport of the live detector is built only when it is known; PlaceOfBaseline weighs it
    // with the open file to decide where the baseline goes.
    if (!unknownDetector())
        detector = passport::FromReport(live(), m_tables);
    if (passport::PlaceOfBaseline(m_open, !m_openPath.isEmpty(), detector) ==
        passport::BaselinePlace::OpenFile) {
        SectionPassport updated = *m_open;
        updated.baseline = recorded;
        // A copy is written, so on failure m_open stays as it was and the baseline is kept unsaved
        // for a later Ctrl+P.
        if (const auto problem = passport::Save(m_openPath, updated)) {
            m_unsaved = recorded;
            setStatus(QStringLiteral("Фон не сохранён"),
                      QStringLiteral("Фон записан (%1), но не сохранён в паспорт").arg(summary),
                      true);
            emit problemReported(*problem);
        } else {
            m_open = updated;
            m_unsaved.reset();
            setStatus(QStringLiteral("Фон в паспорте"),
                      QStringLiteral("Фон записан в паспорт %1: %2")
                          .arg(QFileInfo(m_openPath).fileName(), summary));
        }
    } else {
        // With no file to write into, the baseline waits for the next save, which passes it to
        // BaselineToSave.
        m_unsaved = recorded;
        setStatus(QStringLiteral("Фон: сохраните <Ctrl+P>"),
                  QStringLiteral("Фон записан (%1). Сохраните паспорт <Ctrl+P>, чтобы он вошёл "
                                 "в файл.")
                      .arg(summary));
    }
    refresh();
}

// --- Display ---------------------------------------------------------------------------------

void PassportBox::setStatus(const passport::BoxStatus& status) {
    setStatus(status.brief, status.detail, status.problem);
}

// The brief text goes in the box and the detail in its tool tip; the text is red for a problem and
// black otherwise.
void PassportBox::setStatus(const QString& brief, const QString& detail, bool problem) {
    m_status->setText(brief);
    m_status->setToolTip(detail);
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, problem ? DifferenceColour : QColor(0, 0, 0));
    m_status->setPalette(palette);
}

QString PassportBox::statusText() const {
    // The tool tip holds the whole text; during a recording refreshDrift replaces only the label's
    // text with the progress.
    return m_status->toolTip().isEmpty() ? m_status->text() : m_status->toolTip();
}

// Empty without an open passport, without a baseline in it, or before the live window has figures.
QString PassportBox::driftText() const {
    if (!m_open || !m_open->baseline)
        return {};
    const auto now = m_live.figures();
    if (!now)
        return {};
    return baseline::DriftText(*m_open->baseline, *now);
}

// The title and tool tip come from the passport rules. The drift is forced so that it matches at
// once whatever has just changed.
void PassportBox::refresh() {
    const passport::BoxTitle title = passport::TitleOf(m_open, m_openPath);
    m_title->setText(title.text);
    m_title->setToolTip(title.toolTip);
    const bool recording = m_recorder.status() == baseline::Recorder::Status::Running;
    m_compare->setEnabled(m_open.has_value());
    m_restore->setEnabled(m_open.has_value());
    m_baseline->setText(QString::fromUtf8(recording ? StopBaselineText : RecordBaselineText));
    m_durations->setEnabled(!recording);
    refreshDrift(true);
}

// force skips the throttle; otherwise nothing happens within RefreshMs of the last repaint.
void PassportBox::refreshDrift(bool force) {
    const qint64 now = m_clock.nowMs();
    if (!force && now - m_lastShownMs < RefreshMs)
        return;
    m_lastShownMs = now;
    // Whole seconds, rounded down: 65 400 ms of 300 000 ms shows 65 of 300.
    if (m_recorder.status() == baseline::Recorder::Status::Running)
        m_status->setText(QStringLiteral("Фон: %1 из %2 с")
                              .arg(m_recorder.elapsedMs() / 1000)
                              .arg(m_recorder.durationMs() / 1000));
    const bool withBaseline = m_open && m_open->baseline;
    m_drift->setVisible(withBaseline);
    if (!withBaseline)
        return;
    const auto figures = m_live.figures();
    // Until the live window has figures, only the baseline's date is shown and the tool tip is
    // cleared.
    if (!figures) {
        m_drift->setText(
            QStringLiteral("Фон от %1")
                .arg(m_open->baseline->recorded.toString(QStringLiteral("dd.MM.yyyy"))));
        m_drift->setToolTip({});
        return;
    }
    m_drift->setText(baseline::DriftText(*m_open->baseline, *figures));
    // The figures behind the drift; the comparison shows them as a table.
    QStringList lines;
    bool worse = false;
    for (const baseline::DriftRow& row : baseline::DriftRows(m_open->baseline->figures, *figures)) {
        lines << QStringLiteral("%1: %2 → %3 (%4)").arg(row.name, row.base, row.now, row.change);
        worse = worse || row.worse;
    }
    m_drift->setToolTip(lines.join(QLatin1Char('\n')));
    QPalette palette = m_drift->palette();
    // Red when any row has grown worse, green otherwise.
    palette.setColor(QPalette::WindowText, worse ? DifferenceColour : QColor(0, 0x60, 0));
    m_drift->setPalette(palette);
}

// --- Buttons ---------------------------------------------------------------------------------

void PassportBox::btnSavePassportClick() {
    // Refused before any dialog opens while the detector is unknown.
    if (const auto unknown = unknownDetector()) {
        emit problemReported(QStringLiteral("%1: сохранять в паспорт нечего.").arg(*unknown));
        return;
    }
    QDialog details(this);
    details.setObjectName(QStringLiteral("dlgPassportDetails"));
    details.setWindowTitle(QStringLiteral("Паспорт участка"));
    auto* form = new QFormLayout(&details);
    // Filled from the open passport, so a second save keeps its site, section and note unless they
    // are edited.
    auto* site = new QLineEdit(m_open ? m_open->site : QString(), &details);
    auto* section = new QLineEdit(m_open ? m_open->section : QString(), &details);
    auto* note = new QPlainTextEdit(m_open ? m_open->note : QString(), &details);
    note->setMinimumHeight(60);
    form->addRow(QStringLiteral("Объект:"), site);
    form->addRow(QStringLiteral("Участок:"), section);
    form->addRow(QStringLiteral("Примечание:"), note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &details);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &details, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &details, &QDialog::reject);
    if (details.exec() != QDialog::Accepted)
        return;
    // Used only to suggest a file name from the time, site and section; savePassport takes the
    // texts again and trims them.
    SectionPassport named;
    named.saved = m_clock.nowLocal();
    named.site = site->text();
    named.section = section->text();
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить паспорт участка"),
        QDir(defaultFolder()).filePath(passport::SuggestedFileName(named)),
        QString::fromUtf8(FileFilter));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    if (const auto problem = savePassport(path, site->text(), section->text(), note->toPlainText()))
        emit problemReported(*problem);
}

void PassportBox::btnOpenPassportClick() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Открыть паспорт участка"),
                                     defaultFolder(), QString::fromUtf8(FileFilter));
    if (path.isEmpty())
        return;
    // The comparison opens only after a successful open with a known detector.
    if (const auto refusal = openPassport(path))
        emit problemReported(*refusal);
    else if (!unknownDetector())
        btnComparePassportClick();
}

// Needs an open passport. With an unknown detector the heading gives the reason, the table is
// empty and loading is disabled.
void PassportBox::btnComparePassportClick() {
    if (!m_open)
        return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgComparePassport"));
    dialog.setWindowTitle(QStringLiteral("Паспорт и извещатель"));
    auto* layout = new QVBoxLayout(&dialog);
    const QList<passport::ComparisonRow> rows = comparison();
    auto* heading = new QLabel(&dialog);
    const auto unknown = unknownDetector();
    // The fingerprints side by side: the ones a protocol or a report of this unit carries.
    heading->setText(unknown ? QStringLiteral("%1 — %2").arg(QFileInfo(m_openPath).fileName(),
                                                             unknown->toLower())
                             : QStringLiteral("%1 — отличий: %2\nОтпечаток настроек: в паспорте "
                                              "%3, у извещателя %4")
                                   .arg(QFileInfo(m_openPath).fileName())
                                   .arg(passport::DifferenceCount(rows))
                                   .arg(passport::FingerprintOf(*m_open),
                                        fingerprint::Of(IdentityOf(live()), SettingsOf(live()))));
    layout->addWidget(heading);
    auto* table = makeTable(
        {QStringLiteral("Параметр"), QStringLiteral("В паспорте"), QStringLiteral("У извещателя")},
        &dialog);
    table->setObjectName(QStringLiteral("sgPassportCompare"));
    for (const passport::ComparisonRow& row : rows)
        addRow(table, {row.name, row.inFile, row.live}, row.differs);
    layout->addWidget(table);
    // The drift table appears only when the passport has a baseline and the live window already
    // has figures.
    if (m_open->baseline) {
        const auto now = m_live.figures();
        layout->addWidget(new QLabel(
            now ? baseline::DriftText(*m_open->baseline, *now)
                : QStringLiteral("Фон от %1; текущий шум ещё не набран")
                      .arg(m_open->baseline->recorded.toString(QStringLiteral("dd.MM.yyyy"))),
            &dialog));
        if (now) {
            auto* drift = makeTable({QString(), QStringLiteral("Фон"), QStringLiteral("Сейчас"),
                                     QStringLiteral("Изменение")},
                                    &dialog);
            for (const baseline::DriftRow& row :
                 baseline::DriftRows(m_open->baseline->figures, *now))
                addRow(drift, {row.name, row.base, row.now, row.change}, row.worse);
            layout->addWidget(drift);
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QPushButton* load =
        buttons->addButton(QStringLiteral("В настройки"), QDialogButtonBox::ActionRole);
    load->setObjectName(QStringLiteral("btnRestoreFromCompare"));
    load->setEnabled(!unknown);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The dialog closes first, so the restore and its status or refusal happen after the modal
    // loop ends.
    connect(load, &QPushButton::clicked, &dialog, [this, &dialog] {
        dialog.accept();
        btnRestorePassportClick();
    });
    // Never beyond the screen: the window's design screen is 455 pixels high.
    const QSize wanted(560, 480);
    // Each side is bounded separately: an available area of 1024 × 400 gives 560 × 400.
    dialog.resize(screen() ? wanted.boundedTo(screen()->availableSize()) : wanted);
    dialog.exec();
}

// Any refusal goes to the window through problemReported.
void PassportBox::btnRestorePassportClick() {
    if (const auto refusal = restorePassport())
        emit problemReported(*refusal);
}

// A second press while recording cancels it. Starting needs only the identification, not the full
// settings report that saving needs.
void PassportBox::btnBaselineClick() {
    if (m_recorder.status() == baseline::Recorder::Status::Running) {
        cancelBaseline();
        return;
    }
    if (!m_identified()) {
        emit problemReported(QStringLiteral("Извещатель не опознан: фон записывать не с чего."));
        return;
    }
    startBaseline(m_durationMs);
}
