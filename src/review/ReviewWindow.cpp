/*
 * Builds the review window and keeps it in step with one loaded ObservationRecord. open loads the
 * record, then fillTable rebuilds the table and the hour and day charts, and showSummary rewrites
 * the period, counts and rate. A selection goes through select and showSelected, which fill the
 * cause editors and cut the plot of the signal from the capture. Causes the engineer enters go
 * through storeCause into the record's causes map and its file, after which the table, selection
 * and summary are redrawn. m_selected holds a disturbance number rather than a row, so it survives
 * refilling and filtering, and m_filling keeps the table's current-cell signal from moving the
 * selection while rows are rebuilt or set in code.
 */
#include "review/ReviewWindow.h"

#include "capture/ChunkSet.h"
#include "protocol/Scales.h"
#include "protocol/Telemetry.h"
#include "recording/SignalCsv.h"
#include "review/ObservationTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace {

// The order must match the header labels set in build and the cells list in fillTable; Columns is
// the column count.
enum Column {
    NumberCol,
    StartCol,
    KindCol,
    LengthCol,
    FallCol,
    RiseCol,
    ThresholdsCol,
    CauseCol,
    NoteCol,
    Columns
};
constexpr double MsPerSecond = 1000.0;
constexpr int PlotHeight = 180;
constexpr int ChartHeight = 150;
constexpr double BarWidth = 0.4;
constexpr double PlotHeadroom = 1.15;
const QColor AlarmColour(128, 0, 0);
const QColor DisturbanceColour(90, 120, 200);
const QColor ThresholdColour(200, 40, 40);
const QColor MissingColour(Qt::darkRed);

// Russian locale, so the decimal mark is a comma: 12.34 becomes "12,3".
QString oneDecimal(double value) {
    return QLocale(QLocale::Russian).toString(value, 'f', 1);
}

void styleChart(QCustomPlot* plot) {
    plot->setMinimumHeight(ChartHeight);
    plot->setNoAntialiasingOnDrag(true);
    plot->legend->setVisible(true);
    plot->legend->setFont(QFont(plot->font().family(), 7));
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
}

// Alarms over all disturbances, side by side per category.
void fillBars(QCustomPlot* plot, const QVector<QString>& labels, const QVector<double>& all,
              const QVector<double>& alarms, const QString& title) {
    // Old bars are removed first, so refilling the chart does not stack new bars on the old ones.
    plot->clearPlottables();
    QVector<double> ticks;
    for (int i = 0; i < labels.size(); ++i)
        ticks << i;
    auto* disturbances = new QCPBars(plot->xAxis, plot->yAxis);
    disturbances->setName(QStringLiteral("возмущения"));
    disturbances->setBrush(DisturbanceColour);
    disturbances->setPen(Qt::NoPen);
    disturbances->setData(ticks, all);
    auto* alarmBars = new QCPBars(plot->xAxis, plot->yAxis);
    alarmBars->setName(QStringLiteral("тревоги"));
    alarmBars->setBrush(AlarmColour);
    alarmBars->setPen(Qt::NoPen);
    alarmBars->setData(ticks, alarms);
    // Two bars side by side in each category.
    auto* group = new QCPBarsGroup(plot);
    // Each set is 0.4 wide, so the pair fits within the one-unit spacing of the category ticks.
    for (QCPBars* bars : {disturbances, alarmBars}) {
        bars->setWidth(BarWidth);
        bars->setBarsGroup(group);
    }
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    ticker->addTicks(ticks, labels);
    plot->xAxis->setTicker(ticker);
    plot->xAxis->setLabel(title);
    // Leaves room beside the first and last bars: with 24 labels the axis runs from -0.7 to 23.7.
    plot->xAxis->setRange(-0.7, labels.size() - 0.3);
    // Starting at 1 keeps the y range non-empty when there are no counts or all of them are zero;
    // only the disturbance counts set the height.
    double top = 1;
    for (double v : all)
        top = std::max(top, v);
    // 15 % headroom above the tallest bar: a top of 8 gives a range of 0 to 9.2.
    plot->yAxis->setRange(0, top * 1.15);
    plot->replot();
}

} // namespace

// The tables are kept by reference, so they must outlive the window.
ReviewWindow::ReviewWindow(const ScaleTables& tables, QWidget* parent)
    : QWidget(parent, Qt::Window), m_tables(tables) {
    setObjectName(QStringLiteral("fmReview"));
    setWindowTitle(QStringLiteral("Обзор наблюдения"));
    build();
    resize(1000, 760);
}

void ReviewWindow::build() {
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("lReviewSummary"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_summary);
    auto* rateRow = new QHBoxLayout;
    m_rate = new QLabel;
    m_rate->setObjectName(QStringLiteral("lReviewRate"));
    m_rate->setWordWrap(true);
    rateRow->addWidget(m_rate, 1);
    rateRow->addWidget(new QLabel(QStringLiteral("Цель, ложных тревог на 30 сут:")));
    m_target = new QDoubleSpinBox;
    m_target->setObjectName(QStringLiteral("sbReviewTarget"));
    m_target->setRange(0.1, 100);
    m_target->setDecimals(1);
    m_target->setValue(nuisance::DefaultTargetPer30Days);
    // A new target recomputes the figures for the summary and rate text only; the table and charts
    // are left as they are.
    connect(m_target, &QDoubleSpinBox::valueChanged, this, [this] { showSummary(); });
    rateRow->addWidget(m_target);
    layout->addLayout(rateRow);

    auto* split = new QSplitter(Qt::Horizontal);
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_alarmsOnly = new QCheckBox(QStringLiteral("Только тревоги"));
    m_alarmsOnly->setObjectName(QStringLiteral("chbReviewAlarmsOnly"));
    // Toggling the filter rebuilds the table, which also picks the selection again and redraws the
    // charts.
    connect(m_alarmsOnly, &QCheckBox::toggled, this, &ReviewWindow::fillTable);
    leftLayout->addWidget(m_alarmsOnly);
    m_table = new QTableWidget(0, Columns);
    m_table->setObjectName(QStringLiteral("sgDisturbances"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Начало"), QStringLiteral("Вид"),
         QStringLiteral("Длит., с"), QStringLiteral("Падение, %"), QStringLiteral("Подъём, %"),
         QStringLiteral("Пороги"), QStringLiteral("Причина"), QStringLiteral("Примечание")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row) {
        // Ignored while rows are rebuilt or a row is made current in code; row -1 comes when the
        // table has no current cell.
        if (m_filling || row < 0)
            return;
        m_selected = numberAt(row);
        showSelected();
    });
    leftLayout->addWidget(m_table);
    split->addWidget(left);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_plot = new QCustomPlot;
    m_plot->setObjectName(QStringLiteral("chReviewSignal"));
    m_plot->setMinimumHeight(PlotHeight);
    m_plot->xAxis->setLabel(QStringLiteral("с от начала"));
    m_plot->yAxis->setLabel(QStringLiteral("сигнал, %"));
    rightLayout->addWidget(m_plot, 1);
    auto* form = new QFormLayout;
    m_cause = new QComboBox;
    m_cause->setObjectName(QStringLiteral("cbCause"));
    // Unset is the first entry, so a cause that findData cannot find falls back to index 0, "—".
    m_cause->addItem(QStringLiteral("—"), int(Cause::Unset));
    for (Cause c : OfferedCauses())
        m_cause->addItem(
            c == Cause::Other ? QStringLiteral("другое (своими словами)") : causeText(c), int(c));
    m_own = new QLineEdit;
    m_own->setObjectName(QStringLiteral("eOwnCause"));
    m_own->setPlaceholderText(QStringLiteral("своя причина"));
    m_note = new QLineEdit;
    m_note->setObjectName(QStringLiteral("eCauseNote"));
    form->addRow(QStringLiteral("Причина:"), m_cause);
    form->addRow(QString(), m_own);
    form->addRow(QStringLiteral("Примечание:"), m_note);
    rightLayout->addLayout(form);
    // activated fires only on the engineer's choice, so the setCurrentIndex calls in showSelected
    // and setCause do not store a cause by themselves.
    connect(m_cause, &QComboBox::activated, this, [this] { storeCause(); });
    connect(m_own, &QLineEdit::editingFinished, this, [this] { storeCause(); });
    connect(m_note, &QLineEdit::editingFinished, this, [this] { storeCause(); });
    auto* buttons = new QHBoxLayout;
    m_play = new QPushButton(QStringLiteral("Воспроизвести"));
    m_play->setObjectName(QStringLiteral("btnReviewPlay"));
    m_play->setToolTip(
        QStringLiteral("Воспроизвести запись в главном окне с 10 секунд до начала возмущения"));
    connect(m_play, &QPushButton::clicked, this, &ReviewWindow::playSelected);
    buttons->addWidget(m_play);
    m_nextAlarm = new QPushButton(QStringLiteral("Следующая тревога"));
    m_nextAlarm->setObjectName(QStringLiteral("btnReviewNextAlarm"));
    m_nextAlarm->setToolTip(QStringLiteral("Выбрать следующую тревогу и воспроизвести её"));
    connect(m_nextAlarm, &QPushButton::clicked, this, [this] {
        if (const auto next = nextAlarm()) {
            select(*next);
            playSelected();
        }
    });
    buttons->addWidget(m_nextAlarm);
    auto* reload = new QPushButton(QStringLiteral("Обновить"));
    reload->setObjectName(QStringLiteral("btnReviewReload"));
    connect(reload, &QPushButton::clicked, this, &ReviewWindow::reload);
    buttons->addWidget(reload);
    auto* reportButton = new QPushButton(QStringLiteral("Отчёт…"));
    reportButton->setObjectName(QStringLiteral("btnReviewReport"));
    connect(reportButton, &QPushButton::clicked, this,
            [this] { emit reportRequested(m_record.journalPath, m_target->value()); });
    buttons->addWidget(reportButton);
    auto* thresholds = new QPushButton(QStringLiteral("Пороги…"));
    thresholds->setObjectName(QStringLiteral("btnReviewThresholds"));
    thresholds->setToolTip(QStringLiteral("Падения ложных возмущений рядом с падениями "
                                          "проверки пересечениями и предложение порогов"));
    connect(thresholds, &QPushButton::clicked, this,
            [this] { emit thresholdsRequested(m_record.journalPath); });
    buttons->addWidget(thresholds);
    buttons->addStretch(1);
    rightLayout->addLayout(buttons);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 3);

    auto* charts = new QHBoxLayout;
    m_byHour = new QCustomPlot;
    m_byHour->setObjectName(QStringLiteral("chReviewByHour"));
    styleChart(m_byHour);
    m_byDay = new QCustomPlot;
    m_byDay->setObjectName(QStringLiteral("chReviewByDay"));
    styleChart(m_byDay);
    charts->addWidget(m_byHour, 3);
    charts->addWidget(m_byDay, 2);
    layout->addLayout(charts, 2);
}

// Sends the message to the reporter set by setProblemReporter, or shows a warning box when there
// is none.
void ReviewWindow::report(const QString& message) {
    if (m_report)
        m_report(message);
    else
        QMessageBox::warning(this, windowTitle(), message);
}

bool ReviewWindow::open(const QString& journalPath) {
    // Loads into a local record first, so a failed load leaves the observation already shown
    // untouched.
    ObservationRecord record = ObservationRecord::Load(journalPath);
    if (!record.error.isEmpty()) {
        report(QStringLiteral("Наблюдение «%1» открыть нельзя: %2.")
                   .arg(QDir::toNativeSeparators(journalPath), record.error));
        return false;
    }
    m_record = std::move(record);
    // A warning about the causes file is reported but does not stop the observation from opening.
    if (!m_record.warning.isEmpty())
        report(QStringLiteral("В файле причин «%1» %2; эта строка не учтена.")
                   .arg(QDir::toNativeSeparators(m_record.causesPath()), m_record.warning));
    setWindowTitle(
        QStringLiteral("Обзор наблюдения — %1").arg(QFileInfo(m_record.folder).fileName()));
    // Resetting to 0 makes fillTable select the first row shown.
    m_selected = 0;
    fillTable();
    showSummary();
    return true;
}

// Remembers the selection, because open resets it to 0; when that number is no longer in the
// table, select still keeps it, and showSelected then finds no row and disables the editors.
void ReviewWindow::reload() {
    if (m_record.journalPath.isEmpty())
        return;
    const int selected = m_selected;
    if (open(m_record.journalPath) && selected > 0)
        select(selected);
}

ObservationFigures ReviewWindow::figures() const {
    return FiguresOf(m_record, m_target->value());
}

// Gives 0 when the row has no item; 0 serves as "nothing selected" throughout.
int ReviewWindow::numberAt(int row) const {
    const QTableWidgetItem* item = m_table->item(row, NumberCol);
    return item ? item->text().toInt() : 0;
}

void ReviewWindow::playSelected() {
    if (const DisturbanceRow* row = selectedRow())
        emit playRequested(m_record.firstChunkPath(),
                           std::max<qint64>(0, row->d.startMs - 2 * MarginMs));
}

// Scans the rows in their stored order and ignores the alarms-only filter; with nothing selected
// (0) it finds the first alarm, and past the last alarm it gives nothing, which disables
// "Следующая тревога".
std::optional<int> ReviewWindow::nextAlarm() const {
    for (const DisturbanceRow& row : m_record.rows)
        if (row.d.kind == DisturbanceKind::Alarm && row.d.number > m_selected)
            return row.d.number;
    return std::nullopt;
}

const DisturbanceRow* ReviewWindow::selectedRow() const {
    for (const DisturbanceRow& row : m_record.rows)
        if (row.d.number == m_selected)
            return &row;
    return nullptr;
}

// Rebuilds every row from scratch; m_filling stays set while rows are inserted so that the
// current-cell signal does not change the selection.
void ReviewWindow::fillTable() {
    m_filling = true;
    m_table->setRowCount(0);
    for (const DisturbanceRow& r : std::as_const(m_record.rows)) {
        if (m_alarmsOnly->isChecked() && r.d.kind != DisturbanceKind::Alarm)
            continue;
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        const CauseEntry cause = m_record.causeOf(r.d.number);
        const QStringList cells{QString::number(r.d.number),
                                r.start.toString(QStringLiteral("dd.MM HH:mm:ss")),
                                kindText(r.d.kind),
                                oneDecimal(double(r.d.durationMs()) / MsPerSecond),
                                oneDecimal(r.d.deepestFall),
                                oneDecimal(r.d.highestRise),
                                disturbancelog::ThresholdsText(r.d),
                                cause.shown(),
                                cause.note};
        for (int c = 0; c < Columns; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (r.d.kind == DisturbanceKind::Alarm)
                item->setForeground(AlarmColour);
            // Only an alarm with an empty cause gets "не указана" in MissingColour; a disturbance
            // without an alarm simply stays blank.
            if (c == CauseCol && r.d.kind == DisturbanceKind::Alarm && cause.shown().isEmpty()) {
                item->setText(QStringLiteral("не указана"));
                item->setForeground(MissingColour);
            }
            m_table->setItem(row, c, item);
        }
    }
    m_filling = false;
    // A row the filter hides is no longer the one a cause goes to: the first one shown is.
    bool selectedShown = false;
    for (int row = 0; row < m_table->rowCount(); ++row)
        selectedShown = selectedShown || numberAt(row) == m_selected;
    if (selectedShown)
        select(m_selected);
    else
        select(m_table->rowCount() > 0 ? numberAt(0) : 0);
    // The charts are redrawn on every fill, after the selection has been settled.
    showCharts();
}

void ReviewWindow::select(int number) {
    // The number is kept even when no shown row has it; showSelected then treats it as nothing
    // selected.
    m_selected = number;
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (numberAt(row) == number) {
            // Setting the current cell would otherwise fire the table's handler, which would call
            // showSelected a second time.
            m_filling = true;
            m_table->setCurrentCell(row, NumberCol);
            m_filling = false;
        }
    showSelected();
}

void ReviewWindow::showSelected() {
    const DisturbanceRow* row = selectedRow();
    // The row pointer is turned into the enabled state: no row, nothing to edit or play.
    m_cause->setEnabled(row);
    m_note->setEnabled(row);
    m_play->setEnabled(row);
    m_nextAlarm->setEnabled(nextAlarm().has_value());
    if (!row) {
        m_own->setEnabled(false);
        m_plotted.clear();
        m_plot->clearGraphs();
        m_plot->clearItems();
        m_plot->replot();
        return;
    }
    const CauseEntry cause = m_record.causeOf(row->d.number);
    // findData returns -1 for a cause not in the list, which the max turns into index 0, "—".
    m_cause->setCurrentIndex(std::max(0, m_cause->findData(int(cause.cause))));
    m_own->setText(cause.own);
    m_own->setEnabled(cause.cause == Cause::Other);
    m_note->setText(cause.note);
    plotSelected(*row);
}

// The signal around the disturbance, cut from the capture and judged as the live window does:
// percent of the level, with the thresholds of the detector's codes at that moment.
void ReviewWindow::plotSelected(const DisturbanceRow& row) {
    m_plotted.clear();
    m_plot->clearGraphs();
    m_plot->clearItems();
    QString error;
    // Cuts from one margin before the start to one margin after the end; on failure the frames are
    // empty and error holds the reason.
    const QList<CapturedFrame> frames = CutFrames(
        m_record.firstChunkPath(), row.d.startMs - MarginMs, row.d.endMs + MarginMs, &error);
    TelemetryTable table;
    QVector<double> t, signal, bp, mp, pp;
    for (const CapturedFrame& f : frames) {
        // The telemetry code sits in B above its low five bits.
        const unsigned code = f.B >> 5;
        // Every frame is stored, so the table holds the latest value of each code when a Signal
        // frame is turned into a point; Signal frames read while aver is still 0 are skipped.
        table.StoreFrame(code, f.A, f.B);
        if (code != unsigned(TelemetryCode::Signal) || table.aver() == 0)
            continue;
        const SignalRow r = signalcsv::RowOf(f.ms, table, m_tables);
        // Time is counted from the disturbance start, so earlier frames are negative: a frame 2 s
        // before the start plots at -2.0.
        const double seconds = double(f.ms - row.d.startMs) / MsPerSecond;
        t << seconds;
        signal << *r.signalPercent;
        pp << r.ppPercent;
        mp << r.mpPercent;
        bp << r.bpPercent;
        m_plotted << QPointF(seconds, *r.signalPercent);
    }
    const auto add = [this](const QVector<double>& x, const QVector<double>& y, const QColor& c,
                            const QString& name, Qt::PenStyle style) {
        QCPGraph* g = m_plot->addGraph();
        g->setData(x, y, true);
        g->setPen(QPen(c, 1, style));
        g->setName(name);
        g->setAdaptiveSampling(true);
    };
    add(t, signal, Qt::black, QStringLiteral("сигнал"), Qt::SolidLine);
    add(t, pp, QColor(0, 128, 0), QStringLiteral("ПП"), Qt::DashLine);
    add(t, mp, QColor(0, 0, 160), QStringLiteral("МП"), Qt::DashLine);
    add(t, bp, ThresholdColour, QStringLiteral("БП"), Qt::DashLine);
    m_plot->rescaleAxes();
    // A little room above and below, so that a line at the deepest point is not the axis.
    m_plot->yAxis->scaleRange(PlotHeadroom, m_plot->yAxis->range().center());
    // The x range is set after rescaleAxes, so the window is always one margin either side: a 3 s
    // disturbance shows from -5 to 8 s.
    m_plot->xAxis->setRange(-double(MarginMs) / MsPerSecond,
                            double(row.d.durationMs() + MarginMs) / MsPerSecond);
    // With no frames the plot says why: the read error when there is one, otherwise that the
    // capture has no frames for this time.
    if (frames.isEmpty()) {
        auto* text = new QCPItemText(m_plot);
        text->position->setType(QCPItemPosition::ptAxisRectRatio);
        text->position->setCoords(0.5, 0.5);
        text->setText(error.isEmpty() ? QStringLiteral("В записи кадров нет этого времени")
                                      : QStringLiteral("Запись не читается: %1").arg(error));
    }
    m_plot->replot();
}

// Fills the editors and then stores them through storeCause, the same path the engineer's edits
// take.
void ReviewWindow::setCause(Cause cause, const QString& own, const QString& note) {
    m_cause->setCurrentIndex(std::max(0, m_cause->findData(int(cause))));
    m_own->setText(own);
    m_note->setText(note);
    storeCause();
}

void ReviewWindow::storeCause() {
    const DisturbanceRow* row = selectedRow();
    if (!row)
        return;
    CauseEntry entry;
    entry.number = row->d.number;
    entry.cause = Cause(m_cause->currentData().toInt());
    // The engineer's own words are kept only for Other, and both texts are trimmed before being
    // compared and stored.
    entry.own = entry.cause == Cause::Other ? m_own->text().trimmed() : QString();
    entry.note = m_note->text().trimmed();
    m_own->setEnabled(entry.cause == Cause::Other);
    // Other without words stores nothing yet and moves the focus to the edit.
    if (entry.cause == Cause::Other && entry.own.isEmpty()) {
        m_own->setFocus();
        return; // waits for the engineer's words
    }
    // An unchanged entry is not written, so each editingFinished without a change leaves the file
    // alone.
    if (m_record.causeOf(entry.number) == entry)
        return;
    // The old entry is kept so that, when saving fails, the map again matches the file and
    // showSelected puts the stored values back into the editors.
    const CauseEntry before = m_record.causeOf(entry.number);
    m_record.causes.insert(entry.number, entry);
    if (const QString problem = m_record.saveCauses(); !problem.isEmpty()) {
        m_record.causes.insert(entry.number, before);
        report(problem + QStringLiteral(". Причина не записана."));
        showSelected();
        return;
    }
    // The table is refilled so the cause column shows the new entry, and the selection is set
    // again explicitly, with the summary then reflecting the new cause.
    const int selected = m_selected;
    fillTable();
    select(selected);
    showSummary();
}

// Lines are joined with line breaks; the rate text turns dark green when the target is met and
// dark red otherwise.
void ReviewWindow::showSummary() {
    const ObservationFigures f = figures();
    QStringList lines{QStringLiteral("Наблюдение %1.").arg(observationtext::Period(m_record)),
                      observationtext::Counts(f)};
    const QStringList gaps = observationtext::Gaps(m_record);
    if (!gaps.isEmpty())
        lines << QStringLiteral("Пропуски наблюдения: %1.").arg(gaps.join(QStringLiteral("; ")));
    if (!m_record.journal.stopped)
        lines << QStringLiteral("Наблюдение ещё идёт или не было завершено.");
    m_summary->setText(lines.join(QLatin1Char('\n')));
    m_rate->setText(observationtext::Rate(f.rate, m_target->value()));
    m_rate->setStyleSheet(f.rate.meetsTarget ? QStringLiteral("color: darkgreen")
                                             : QStringLiteral("color: darkred"));
}

// One bar pair per hour from 0 to Hours - 1 and one per day in f.days; the day counts are read at
// the same index as their dates.
void ReviewWindow::showCharts() {
    const ObservationFigures f = figures();
    QVector<QString> hours;
    QVector<double> all, alarms;
    for (int h = 0; h < ObservationFigures::Hours; ++h) {
        hours << QString::number(h);
        all << f.disturbancesByHour[std::size_t(h)];
        alarms << f.alarmsByHour[std::size_t(h)];
    }
    fillBars(m_byHour, hours, all, alarms, QStringLiteral("час суток"));
    QVector<QString> days;
    QVector<double> dayAll, dayAlarms;
    for (qsizetype i = 0; i < f.days.size(); ++i) {
        days << f.days[i].toString(QStringLiteral("dd.MM"));
        dayAll << f.disturbancesByDay[i];
        dayAlarms << f.alarmsByDay[i];
    }
    fillBars(m_byDay, days, dayAll, dayAlarms, QStringLiteral("день"));
}
