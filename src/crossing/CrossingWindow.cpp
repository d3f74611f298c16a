/*
 * Provides the window for planning and running a section's crossing test. The plan tab edits a
 * CrossingPlan through line editors, spin boxes and a PlanPointsModel table. The run tab drives a
 * CrossingRun and shows the next crossing, the run's status, the live signal chart, one results
 * row per finished crossing and running statistics. The run's changed signal and a 250 ms timer
 * refresh the labels and buttons, and crossingFinished adds a row and recomputes the statistics.
 * Starting a run locks the plan editors until refreshRun sees the run stopped; Space arms a
 * crossing and Delete voids one.
 */
#include "crossing/CrossingWindow.h"

#include "crossing/CrossingSignalView.h"
#include "crossing/PlanFile.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The countdowns move by the second: a few redraws a second keep them true.
constexpr int CountdownRefreshMs = 250;
// Point sizes of the next-crossing label and the state label.
constexpr int NextFontPoints = 22;
constexpr int StateFontPoints = 14;
constexpr double MsPerSecond = 1000.0;
// Maximum pixel height of the remarks editor.
constexpr int RemarksHeight = 60;

// One decimal with a comma separator, e.g. 12.34 becomes "12,3".
QString oneDecimal(double value) {
    return QLocale(QLocale::Russian).toString(value, 'f', 1);
}

// The editors of the plan's table: the distance in metres and the counts within the plan's
// limits, the note as text.
class PlanPointDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Distance gets a metre spin box from 0 to the longest section, and each kind-count column
    // gets an integer box up to MaxCount. Every other column, such as the note, falls back to the
    // default editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() == PlanPointsModel::DistanceColumn) {
            auto* editor = new QDoubleSpinBox(parent);
            editor->setRange(0, planlimits::MaxSectionM);
            editor->setDecimals(1);
            editor->setSuffix(QStringLiteral(" м"));
            return editor;
        }
        // kindOfColumn yields a kind only for the count columns.
        if (PlanPointsModel::kindOfColumn(index.column())) {
            auto* editor = new QSpinBox(parent);
            editor->setRange(0, planlimits::MaxCount);
            return editor;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
};

} // namespace

// Both tabs are built before setPlan, which writes into the editors they create.
CrossingWindow::CrossingWindow(CrossingRun& run, QWidget* parent)
    : QWidget(parent, Qt::Window), m_run(run) {
    setObjectName(QStringLiteral("fmCrossing"));
    setWindowTitle(QStringLiteral("Проверка участка"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("pcCrossing"));
    m_tabs->addTab(buildPlanTab(), QStringLiteral("План"));
    m_tabs->addTab(buildRunTab(), QStringLiteral("Проведение"));
    layout->addWidget(m_tabs);
    setPlan(DefaultPlan(CrossingPlan{}.sectionLengthM));
    // Read back through the editors, so the reference plan equals what the page shows after any
    // clamping by the spin boxes.
    m_made = plan();

    // The actions belong to the window, so Space and Delete work from either tab.
    auto* arm = new QAction(this);
    arm->setObjectName(QStringLiteral("actArmCrossing"));
    arm->setShortcut(Qt::Key_Space);
    connect(arm, &QAction::triggered, this, &CrossingWindow::armCrossing);
    addAction(arm);
    auto* voidAction = new QAction(this);
    voidAction->setObjectName(QStringLiteral("actVoidCrossing"));
    voidAction->setShortcut(Qt::Key_Delete);
    connect(voidAction, &QAction::triggered, this, &CrossingWindow::voidCrossing);
    addAction(voidAction);

    connect(&m_run, &CrossingRun::changed, this, &CrossingWindow::refreshRun);
    // On each finished crossing the row is added before the statistics are recomputed, and then
    // the index is passed on to the window's own listeners.
    connect(&m_run, &CrossingRun::crossingFinished, this, [this](int index) {
        addResultRow(index);
        refreshStatistics();
        emit crossingFinished(index);
    });
    connect(&m_run, &CrossingRun::protocolWritten, this, &CrossingWindow::protocolWritten);
    connect(&m_run, &CrossingRun::problem, this, &CrossingWindow::report);
    // The timer is started only by startRun, and refreshRun stops it once the run is no longer
    // going.
    m_countdown.setInterval(CountdownRefreshMs);
    connect(&m_countdown, &QTimer::timeout, this, &CrossingWindow::refreshRun);
    resize(980, 720);
}

CrossingWindow::~CrossingWindow() = default;

// --- Plan tab ---------------------------------------------------------------------------------

QWidget* CrossingWindow::buildPlanTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* form = new QFormLayout;
    // Each editor is recorded in m_planEditors so that setEditing can lock the whole plan during a
    // run.
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        m_planEditors << e;
        return e;
    };
    m_site = edit("eSite");
    m_section = edit("eSection");
    m_weather = edit("eWeather");
    form->addRow(QStringLiteral("Объект:"), m_site);
    form->addRow(QStringLiteral("Участок:"), m_section);
    form->addRow(QStringLiteral("Погода:"), m_weather);

    const auto spin = [this](const char* name, int low, int high, const QString& suffix) {
        auto* s = new QSpinBox;
        s->setObjectName(QLatin1String(name));
        s->setRange(low, high);
        s->setSuffix(suffix);
        m_planEditors << s;
        return s;
    };
    const auto real = [this](const char* name, double low, double high, int decimals,
                             const QString& suffix) {
        auto* s = new QDoubleSpinBox;
        s->setObjectName(QLatin1String(name));
        s->setRange(low, high);
        s->setDecimals(decimals);
        s->setSuffix(suffix);
        m_planEditors << s;
        return s;
    };
    using namespace planlimits;
    m_height = spin("sbHeight", MinHeightCm, MaxHeightCm, QStringLiteral(" см"));
    m_weight = spin("sbWeight", MinWeightKg, MaxWeightKg, QStringLiteral(" кг"));
    auto* person = new QHBoxLayout;
    person->addWidget(new QLabel(QStringLiteral("рост")));
    person->addWidget(m_height);
    person->addWidget(new QLabel(QStringLiteral("вес")));
    person->addWidget(m_weight);
    person->addStretch(1);
    form->addRow(QStringLiteral("Испытатель:"), person);

    m_length = real("sbLength", MinSectionM, MaxSectionM, 0, QStringLiteral(" м"));
    // Times are edited in seconds but bounded by the plan's millisecond limits, which are
    // converted here.
    m_rest = real("sbRest", 0, double(MaxRestMs) / MsPerSecond, 1, QStringLiteral(" с"));
    m_window = real("sbWindow", double(MinWindowMs) / MsPerSecond,
                    double(MaxWindowMs) / MsPerSecond, 1, QStringLiteral(" с"));
    m_reserve = real("sbReserve", 0, MaxReserveDb, 1, QStringLiteral(" дБ"));
    auto* timing = new QHBoxLayout;
    // The labels are UTF-8 literals, hence fromUtf8 below.
    const std::pair<const char*, QDoubleSpinBox*> timingBoxes[] = {{"длина участка", m_length},
                                                                   {"пауза", m_rest},
                                                                   {"окно обнаружения", m_window},
                                                                   {"требуемый запас", m_reserve}};
    for (const auto& [label, box] : timingBoxes) {
        timing->addWidget(new QLabel(QString::fromUtf8(label)));
        timing->addWidget(box);
    }
    timing->addStretch(1);
    form->addRow(QStringLiteral("Проверка:"), timing);
    layout->addLayout(form);

    m_pointsView = new QTableView;
    m_pointsView->setObjectName(QStringLiteral("sgPoints"));
    m_pointsView->setModel(&m_points);
    m_pointsView->setItemDelegate(new PlanPointDelegate(m_pointsView));
    m_pointsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pointsView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pointsView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Only the note column stretches; the others fit their content.
    m_pointsView->horizontalHeader()->setSectionResizeMode(PlanPointsModel::NoteColumn,
                                                           QHeaderView::Stretch);
    layout->addWidget(new QLabel(QStringLiteral("Точки пересечения (число проходов каждого вида; "
                                                "0 — вид не проверяется):")));
    layout->addWidget(m_pointsView, 1);
    m_planSummary = new QLabel;
    m_planSummary->setObjectName(QStringLiteral("lPlanSummary"));
    layout->addWidget(m_planSummary);
    // Every kind of model change (edited data, a reset, inserted or removed rows) refreshes the
    // planned crossing count.
    connect(&m_points, &QAbstractItemModel::dataChanged, this, &CrossingWindow::refreshPlanSummary);
    connect(&m_points, &QAbstractItemModel::modelReset, this, &CrossingWindow::refreshPlanSummary);
    connect(&m_points, &QAbstractItemModel::rowsInserted, this,
            &CrossingWindow::refreshPlanSummary);
    connect(&m_points, &QAbstractItemModel::rowsRemoved, this, &CrossingWindow::refreshPlanSummary);

    auto* buttons = new QHBoxLayout;
    // Plan buttons also go into m_planEditors, so they are disabled while a run is going.
    const auto button = [this, buttons](const char* name, const QString& text, auto handler) {
        auto* b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, handler);
        buttons->addWidget(b);
        m_planEditors << b;
        return b;
    };
    button("btnDefaultPlan", QStringLiteral("По длине участка"),
           [this] { setPlan(PlanForSection(plan(), m_length->value())); });
    button("btnAddPoint", QStringLiteral("Добавить точку"), [this] {
        // A new point goes at mid-section with one Walk pass.
        m_points.addPoint(PlanPoint{m_length->value() / 2, {}, {{CrossingKind::Walk, 1}}});
    });
    button("btnRemovePoint", QStringLiteral("Удалить точку"),
           [this] { m_points.removePoint(m_pointsView->currentIndex().row()); });
    buttons->addStretch(1);
    button("btnLoadPlan", QStringLiteral("Загрузить план…"), [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, QStringLiteral("Загрузить план проверки"), QString(),
                                         QStringLiteral("План проверки (*.json)"));
        // An empty path means the dialog was cancelled.
        if (!path.isEmpty())
            loadPlan(path);
    });
    button("btnSavePlan", QStringLiteral("Сохранить план…"), [this] {
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить план проверки"),
                                                    QStringLiteral("План проверки.json"),
                                                    QStringLiteral("План проверки (*.json)"));
        if (path.isEmpty())
            return;
        // Adds the plan suffix when the chosen name lacks it.
        if (!path.endsWith(QLatin1String(planfile::Suffix)))
            path += QLatin1String(planfile::Suffix);
        savePlan(path);
    });
    layout->addLayout(buttons);
    return tab;
}

void CrossingWindow::refreshPlanSummary() {
    m_planSummary->setText(
        QStringLiteral("Пересечений по плану: %1").arg(m_points.crossingCount()));
}

CrossingPlan CrossingWindow::plan() const {
    CrossingPlan p;
    p.site = m_site->text();
    p.section = m_section->text();
    p.weather = m_weather->text();
    p.person = TestPerson{m_height->value(), m_weight->value()};
    p.sectionLengthM = m_length->value();
    // Seconds are turned into whole milliseconds by rounding: 2.5 s becomes 2500 ms.
    p.restMs = qint64(std::llround(m_rest->value() * MsPerSecond));
    p.windowMs = qint64(std::llround(m_window->value() * MsPerSecond));
    p.reserveDb = m_reserve->value();
    p.points = m_points.points();
    return p;
}

void CrossingWindow::setPlan(const CrossingPlan& p) {
    m_site->setText(p.site);
    m_section->setText(p.section);
    m_weather->setText(p.weather);
    m_height->setValue(p.person.heightCm);
    m_weight->setValue(p.person.weightKg);
    m_length->setValue(p.sectionLengthM);
    // Milliseconds go back to seconds; a value beyond a box's range is clamped by the spin box, so
    // plan() can differ from p.
    m_rest->setValue(double(p.restMs) / MsPerSecond);
    m_window->setValue(double(p.windowMs) / MsPerSecond);
    m_reserve->setValue(p.reserveDb);
    m_points.setPoints(p.points);
}

bool CrossingWindow::loadPlan(const QString& path) {
    const planfile::LoadResult loaded = planfile::Load(path);
    // On failure the page keeps its current plan, and the message says so.
    if (!loaded.plan) {
        report(loaded.problem + QStringLiteral(". План на странице не изменён."));
        return false;
    }
    setPlan(*loaded.plan);
    return true;
}

bool CrossingWindow::savePlan(const QString& path) {
    const CrossingPlan p = plan();
    // The plan is checked before any file is written; each step's problem text is empty on
    // success.
    if (const QString problem = PlanProblem(p); !problem.isEmpty()) {
        report(QStringLiteral("План не сохранён: %1.").arg(problem));
        return false;
    }
    if (const QString problem = planfile::Save(path, p); !problem.isEmpty()) {
        report(problem);
        return false;
    }
    return true;
}

void CrossingWindow::open() {
    // While a run is going the plan stays locked and untouched. Otherwise PlanOnOpening weighs the
    // page against m_made and the detector's section length. A plan it returns replaces the page
    // and becomes the new m_made.
    if (!m_run.running())
        if (const auto fresh = PlanOnOpening(plan(), m_made, m_run.detectorSectionM())) {
            setPlan(*fresh);
            m_made = plan();
        }
    // Also brings an already open window to the front.
    show();
    raise();
    activateWindow();
}

// --- Run tab ----------------------------------------------------------------------------------

QWidget* CrossingWindow::buildRunTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    m_next = new QLabel;
    m_next->setObjectName(QStringLiteral("lNextCrossing"));
    QFont big = m_next->font();
    big.setPointSize(NextFontPoints);
    big.setBold(true);
    m_next->setFont(big);
    m_next->setWordWrap(true);
    layout->addWidget(m_next);
    m_state = new QLabel;
    m_state->setObjectName(QStringLiteral("lRunState"));
    m_state->setWordWrap(true);
    QFont state = m_state->font();
    state.setPointSize(StateFontPoints);
    m_state->setFont(state);
    layout->addWidget(m_state);
    m_signal = new CrossingSignalView;
    m_signal->setObjectName(QStringLiteral("chCrossing"));
    layout->addWidget(m_signal, 2);

    auto* buttons = new QHBoxLayout;
    // Unlike the plan buttons, these are not in m_planEditors; refreshRun enables them from the
    // run's state.
    const auto button = [this, buttons](const char* name, const QString& text, auto handler) {
        auto* b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus); // the space bar arms, it must not click a button
        connect(b, &QPushButton::clicked, this, handler);
        buttons->addWidget(b);
        return b;
    };
    m_startButton =
        button("btnStartRun", QStringLiteral("Начать проверку"), &CrossingWindow::startRun);
    m_armButton =
        button("btnArm", QStringLiteral("Пересечение <Пробел>"), &CrossingWindow::armCrossing);
    m_voidButton =
        button("btnVoid", QStringLiteral("Отменить проход <Del>"), &CrossingWindow::voidCrossing);
    m_finishButton = button("btnFinishRun", QStringLiteral("Завершить и составить протокол"),
                            &CrossingWindow::finishRun);
    button("btnThresholds", QStringLiteral("Пороги…"),
           [this] { emit thresholdsRequested(m_run.lastProtocol().csvPath); });
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Eight columns, in the order of the cells built in addResultRow.
    m_results = new QTableWidget(0, 8);
    m_results->setObjectName(QStringLiteral("sgCrossings"));
    m_results->setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Точка"), QStringLiteral("Вид"),
         QStringLiteral("Проход"), QStringLiteral("Результат"), QStringLiteral("До тревоги, с"),
         QStringLiteral("Пик, %"), QStringLiteral("Запас, дБ")});
    m_results->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_results->horizontalHeader()->setStretchLastSection(true);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_results, 2);
    m_statistics = new QLabel;
    m_statistics->setObjectName(QStringLiteral("lStatistics"));
    m_statistics->setWordWrap(true);
    layout->addWidget(m_statistics);
    layout->addWidget(new QLabel(QStringLiteral("Замечания для протокола:")));
    m_remarks = new QPlainTextEdit;
    m_remarks->setObjectName(QStringLiteral("memoRemarks"));
    m_remarks->setMaximumHeight(RemarksHeight);
    // Every edit hands the run the remarks as a list of non-empty lines.
    connect(m_remarks, &QPlainTextEdit::textChanged, this, [this] {
        m_run.setEngineerRemarks(
            m_remarks->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    });
    layout->addWidget(m_remarks);
    // Called last, once every label and button it touches exists.
    refreshRun();
    return tab;
}

void CrossingWindow::setEditing(bool editable) {
    for (QWidget* w : std::as_const(m_planEditors))
        w->setEnabled(editable);
    // The points table is not in m_planEditors, so it is locked separately.
    m_pointsView->setEnabled(editable);
}

void CrossingWindow::report(const QString& message) {
    // When m_report is set, messages go to it and no modal box is shown.
    if (m_report) {
        m_report(message);
        return;
    }
    QMessageBox::warning(this, windowTitle(), message);
}

void CrossingWindow::startRun() {
    if (m_run.running())
        return;
    // start returns an empty text on success; when it reports a problem, nothing on the page
    // changes.
    if (const QString problem = m_run.start(plan()); !problem.isEmpty()) {
        report(problem);
        return;
    }
    // The previous run's rows and chart are cleared only after the new run has started.
    m_results->setRowCount(0);
    m_signal->clear();
    setEditing(false);
    // Switches to the run tab, the second tab.
    m_tabs->setCurrentIndex(1);
    m_countdown.start();
    refreshRun();
    refreshStatistics();
}

void CrossingWindow::armCrossing() {
    // The Space shortcut reaches here even while the arm button is disabled, so the run receives
    // every request.
    m_run.arm();
}

void CrossingWindow::voidCrossing() {
    m_run.voidCrossing();
}

bool CrossingWindow::finishRun() {
    // Returns the run's own answer.
    return m_run.finish(RunEnding::Engineer);
}

void CrossingWindow::onMessage(std::optional<double> signalPercent, double thresholdPercent,
                               bool alarm) {
    // Nothing to do at the line's rate while the test is neither shown nor running.
    if (!m_run.running() && !isVisible())
        return;
    // Stamped with the run's clock.
    m_signal->addPoint(m_run.nowMs(), signalPercent, thresholdPercent, alarm);
}

void CrossingWindow::addResultRow(int index) {
    // index is a record index; its step gives the point, kind and pass.
    const CrossingRecord& r = m_run.records().at(index);
    const CrossingStep& step = m_run.steps().at(r.step);
    const int row = m_results->rowCount();
    m_results->insertRow(row);
    // An asterisk marks a peak and margin taken from an incomplete pass.
    const QString incomplete = r.peakIncomplete ? QStringLiteral("*") : QString();
    // Numbered by record index plus one.
    const QStringList cells{QString::number(index + 1),
                            PointTitle(m_run.plan(), step.point),
                            kindText(step.kind),
                            QStringLiteral("%1 из %2").arg(step.pass).arg(step.passes),
                            resultText(r.result, r.voidReason),
                            r.toAlarmMs ? oneDecimal(double(*r.toAlarmMs) / MsPerSecond)
                                        : QStringLiteral("—"),
                            oneDecimal(r.peakPercent) + incomplete,
                            oneDecimal(ShownDb(r.margin.db)) + incomplete};
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        // Misses are red and voided crossings grey, in every cell of the row.
        if (r.result == CrossingResult::Missed)
            item->setForeground(Qt::red);
        else if (r.result == CrossingResult::Voided)
            item->setForeground(Qt::gray);
        if (r.peakIncomplete)
            item->setToolTip(
                QStringLiteral("Связь прервалась во время прохода: пик и запас неполные"));
        m_results->setItem(row, c, item);
    }
    m_results->scrollToBottom();
}

QString CrossingWindow::nextCrossingText() const {
    // Not running with records means a run has ended; with no records, none was started.
    if (!m_run.running())
        return m_run.records().isEmpty() ? QStringLiteral("Проверка не начата")
                                         : QStringLiteral("Проверка завершена");
    // A step index from the judge past the last step means every planned crossing is done.
    if (m_run.judge().currentStep() >= m_run.steps().size())
        return QStringLiteral("Все пересечения выполнены");
    return StepTitle(m_run.plan(), m_run.steps()[m_run.judge().currentStep()]);
}

void CrossingWindow::refreshRun() {
    m_next->setText(nextCrossingText());
    const StatusLine line = StatusLineOf(m_run.status());
    m_state->setText(line.text);
    // Go is dark green, Warning dark red, and any other tone black.
    const QString colour = line.tone == StatusLine::Tone::Go        ? QStringLiteral("darkgreen")
                           : line.tone == StatusLine::Tone::Warning ? QStringLiteral("darkred")
                                                                    : QStringLiteral("black");
    // The link's pause is the one thing the engineer must not miss.
    const bool urgent = m_run.running() && m_run.judge().linkPaused();
    m_state->setStyleSheet(
        QStringLiteral("color: %1;%2")
            .arg(colour, urgent ? QStringLiteral(" font-weight: bold;") : QString()));
    const bool going = m_run.running();
    const CrossingJudge::Phase phase = m_run.judge().phase();
    m_startButton->setEnabled(!going);
    // Arming needs a running test, a resting judge and a link alive at the current time; voiding
    // needs an armed crossing.
    m_armButton->setEnabled(going && phase == CrossingJudge::Phase::Resting &&
                            m_run.judge().linkAlive(m_run.nowMs()));
    m_voidButton->setEnabled(going && phase == CrossingJudge::Phase::Armed);
    // Finish stays enabled after a run while a protocol is still owed.
    m_finishButton->setEnabled(going || m_run.protocolOwed());
    // Once the run stops, the countdown ends and the plan becomes editable again.
    if (!going) {
        m_countdown.stop();
        setEditing(true);
    }
}

void CrossingWindow::refreshStatistics() {
    // Recomputed from all records each time, with the default 0.95 confidence that the text
    // quotes.
    const CrossingStatistics s = ComputeStatistics(m_run.plan(), m_run.steps(), m_run.records());
    QStringList lines;
    lines << QStringLiteral("Участок: обнаружено %1 из %2, вероятность обнаружения не ниже %3 "
                            "(доверие 95 %)")
                 .arg(s.whole.detected)
                 .arg(s.whole.crossed)
                 .arg(BoundText(s.whole));
    QStringList weak;
    // underReserve is set only when a smallest margin exists, so value_or's 0 is never printed.
    for (const PointTally& p : s.perPoint)
        if (p.tally.underReserve)
            weak << QStringLiteral("%1 (%2)")
                        .arg(PointTitle(m_run.plan(), p.point))
                        .arg(DbText(p.tally.smallestMarginDb.value_or(0)));
    if (!weak.isEmpty())
        lines << QStringLiteral("Запас меньше %1: %2")
                     .arg(DbText(m_run.plan().reserveDb), weak.join(QStringLiteral("; ")));
    m_statistics->setText(lines.join(QLatin1Char('\n')));
}
