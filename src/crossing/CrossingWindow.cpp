#include "crossing/CrossingWindow.h"

#include "common/Clock.h"
#include "common/SafeSave.h"
#include "crossing/CrossingCsv.h"
#include "crossing/CrossingProtocolPdf.h"
#include "crossing/CrossingSignalView.h"
#include "crossing/PlanFile.h"
#include "recording/AlarmRecorder.h"
#include "recording/RecordingBox.h"
#include "recording/RecordingNames.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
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
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int TickMs = 200;
constexpr int NextFontPoints = 22;
constexpr int StateFontPoints = 14;
constexpr double MsPerSecond = 1000.0;
constexpr int DistanceColumn = 0;
constexpr int NoteColumn = 1;
constexpr int FirstKindColumn = 2;
constexpr int KindColumns = int(std::size(AllCrossingKinds));

QString secondsText(qint64 ms) {
    return QLocale(QLocale::Russian).toString(double(ms) / MsPerSecond, 'f', 0) +
           QStringLiteral(" с");
}

QString oneDecimal(double value) {
    return QLocale(QLocale::Russian).toString(value, 'f', 1);
}

} // namespace

CrossingWindow::CrossingWindow(const Clock& clock, Detector detector, RecordingBox* box,
                               QWidget* parent)
    : QWidget(parent, Qt::Window), m_clock(clock), m_detector(std::move(detector)), m_box(box) {
    setObjectName(QStringLiteral("fmCrossing"));
    setWindowTitle(QStringLiteral("Проверка участка"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("pcCrossing"));
    m_tabs->addTab(buildPlanTab(), QStringLiteral("План"));
    m_tabs->addTab(buildRunTab(), QStringLiteral("Проведение"));
    layout->addWidget(m_tabs);
    setPlan(DefaultPlan(CrossingPlan{}.sectionLengthM));
    m_planTouched = false;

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

    // Time alone ends a window or completes a rest while the link is silent.
    m_tick.setInterval(TickMs);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        if (!m_running)
            return;
        take(m_judge.tick(m_clock.nowMs(), m_clock.nowLocal()));
        refreshRun();
    });
    resize(980, 720);
}

CrossingWindow::~CrossingWindow() = default;

// --- Plan tab ---------------------------------------------------------------------------------

QWidget* CrossingWindow::buildPlanTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* form = new QFormLayout;
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        connect(e, &QLineEdit::textEdited, this, [this] { m_planTouched = true; });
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
    m_rest = real("sbRest", 0, double(MaxRestMs) / MsPerSecond, 1, QStringLiteral(" с"));
    m_window = real("sbWindow", double(MinWindowMs) / MsPerSecond,
                    double(MaxWindowMs) / MsPerSecond, 1, QStringLiteral(" с"));
    m_reserve = real("sbReserve", 0, MaxReserveDb, 1, QStringLiteral(" дБ"));
    auto* timing = new QHBoxLayout;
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

    m_points = new QTableWidget(0, FirstKindColumn + KindColumns);
    m_points->setObjectName(QStringLiteral("sgPoints"));
    QStringList head{QStringLiteral("Расстояние от передатчика"), QStringLiteral("Примечание")};
    for (CrossingKind kind : AllCrossingKinds)
        head << kindText(kind);
    m_points->setHorizontalHeaderLabels(head);
    m_points->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_points->horizontalHeader()->setSectionResizeMode(NoteColumn, QHeaderView::Stretch);
    layout->addWidget(new QLabel(QStringLiteral("Точки пересечения (число проходов каждого вида; "
                                                "0 — вид не проверяется):")));
    layout->addWidget(m_points, 1);
    m_planSummary = new QLabel;
    m_planSummary->setObjectName(QStringLiteral("lPlanSummary"));
    layout->addWidget(m_planSummary);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const QString& text, auto handler) {
        auto* b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, handler);
        buttons->addWidget(b);
        m_planEditors << b;
        return b;
    };
    button("btnDefaultPlan", QStringLiteral("По длине участка"), [this] {
        CrossingPlan fresh = DefaultPlan(m_length->value());
        const CrossingPlan now = plan();
        fresh.site = now.site;
        fresh.section = now.section;
        fresh.weather = now.weather;
        fresh.person = now.person;
        fresh.restMs = now.restMs;
        fresh.windowMs = now.windowMs;
        fresh.reserveDb = now.reserveDb;
        setPlan(fresh);
    });
    button("btnAddPoint", QStringLiteral("Добавить точку"), [this] {
        addPointRow(PlanPoint{m_length->value() / 2, {}, {{CrossingKind::Walk, 1}}});
        m_planTouched = true;
    });
    button("btnRemovePoint", QStringLiteral("Удалить точку"), [this] {
        const int row = m_points->currentRow();
        if (row >= 0)
            m_points->removeRow(row);
        m_planTouched = true;
    });
    buttons->addStretch(1);
    button("btnLoadPlan", QStringLiteral("Загрузить план…"), [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, QStringLiteral("Загрузить план проверки"), QString(),
                                         QStringLiteral("План проверки (*.json)"));
        if (!path.isEmpty())
            loadPlan(path);
    });
    button("btnSavePlan", QStringLiteral("Сохранить план…"), [this] {
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить план проверки"),
                                                    QStringLiteral("План проверки.json"),
                                                    QStringLiteral("План проверки (*.json)"));
        if (path.isEmpty())
            return;
        if (!path.endsWith(QLatin1String(planfile::Suffix)))
            path += QLatin1String(planfile::Suffix);
        savePlan(path);
    });
    layout->addLayout(buttons);
    return tab;
}

void CrossingWindow::addPointRow(const PlanPoint& point) {
    const int row = m_points->rowCount();
    m_points->insertRow(row);
    auto* distance = new QDoubleSpinBox;
    distance->setRange(0, planlimits::MaxSectionM);
    distance->setDecimals(1);
    distance->setSuffix(QStringLiteral(" м"));
    distance->setValue(point.distanceM);
    m_points->setCellWidget(row, DistanceColumn, distance);
    auto* note = new QLineEdit(point.note);
    m_points->setCellWidget(row, NoteColumn, note);
    for (int k = 0; k < KindColumns; ++k) {
        auto* count = new QSpinBox;
        count->setRange(0, planlimits::MaxCount);
        for (const KindCount& kc : point.kinds)
            if (kc.kind == AllCrossingKinds[k])
                count->setValue(kc.count);
        connect(count, &QSpinBox::valueChanged, this, [this] {
            m_planTouched = true;
            m_planSummary->setText(
                QStringLiteral("Пересечений по плану: %1").arg(CrossingCount(plan())));
        });
        m_points->setCellWidget(row, FirstKindColumn + k, count);
    }
    m_planSummary->setText(QStringLiteral("Пересечений по плану: %1").arg(CrossingCount(plan())));
}

void CrossingWindow::fillPoints(const CrossingPlan& p) {
    m_points->setRowCount(0);
    for (const PlanPoint& point : p.points)
        addPointRow(point);
}

CrossingPlan CrossingWindow::plan() const {
    CrossingPlan p;
    p.site = m_site->text().trimmed();
    p.section = m_section->text().trimmed();
    p.weather = m_weather->text().trimmed();
    p.person = {m_height->value(), m_weight->value()};
    p.sectionLengthM = m_length->value();
    p.restMs = qint64(std::llround(m_rest->value() * MsPerSecond));
    p.windowMs = qint64(std::llround(m_window->value() * MsPerSecond));
    p.reserveDb = m_reserve->value();
    for (int row = 0; row < m_points->rowCount(); ++row) {
        PlanPoint point;
        point.distanceM =
            static_cast<QDoubleSpinBox*>(m_points->cellWidget(row, DistanceColumn))->value();
        point.note = static_cast<QLineEdit*>(m_points->cellWidget(row, NoteColumn))->text();
        for (int k = 0; k < KindColumns; ++k) {
            const int count =
                static_cast<QSpinBox*>(m_points->cellWidget(row, FirstKindColumn + k))->value();
            if (count > 0)
                point.kinds << KindCount{AllCrossingKinds[k], count};
        }
        p.points << point;
    }
    return p;
}

void CrossingWindow::setPlan(const CrossingPlan& p) {
    m_site->setText(p.site);
    m_section->setText(p.section);
    m_weather->setText(p.weather);
    m_height->setValue(p.person.heightCm);
    m_weight->setValue(p.person.weightKg);
    m_length->setValue(p.sectionLengthM);
    m_rest->setValue(double(p.restMs) / MsPerSecond);
    m_window->setValue(double(p.windowMs) / MsPerSecond);
    m_reserve->setValue(p.reserveDb);
    fillPoints(p);
    m_planTouched = true;
}

bool CrossingWindow::loadPlan(const QString& path) {
    const planfile::LoadResult loaded = planfile::Load(path);
    if (!loaded.plan) {
        report(loaded.problem + QStringLiteral(". План на странице не изменён."));
        return false;
    }
    setPlan(*loaded.plan);
    return true;
}

bool CrossingWindow::savePlan(const QString& path) {
    const CrossingPlan p = plan();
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
    if (!m_running && !m_planTouched && m_detector.identified && m_detector.identified()) {
        const double length = m_detector.sectionLengthM();
        if (length >= planlimits::MinSectionM && length <= planlimits::MaxSectionM) {
            m_length->setValue(length);
            CrossingPlan fresh = DefaultPlan(length);
            fresh.person = plan().person;
            setPlan(fresh);
            m_planTouched = false;
        }
    }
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
    QFont state = m_state->font();
    state.setPointSize(StateFontPoints);
    m_state->setFont(state);
    layout->addWidget(m_state);
    m_signal = new CrossingSignalView;
    m_signal->setObjectName(QStringLiteral("chCrossing"));
    layout->addWidget(m_signal, 2);

    auto* buttons = new QHBoxLayout;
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
    buttons->addStretch(1);
    layout->addLayout(buttons);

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
    m_remarks->setMaximumHeight(60);
    layout->addWidget(m_remarks);
    refreshRun();
    return tab;
}

void CrossingWindow::setEditing(bool editable) {
    for (QWidget* w : std::as_const(m_planEditors))
        w->setEnabled(editable);
    m_points->setEnabled(editable);
}

void CrossingWindow::report(const QString& message) {
    if (m_report) {
        m_report(message);
        return;
    }
    QMessageBox::warning(this, windowTitle(), message);
}

void CrossingWindow::startRun() {
    if (m_running)
        return;
    const CrossingPlan p = plan();
    if (const QString problem = PlanProblem(p); !problem.isEmpty()) {
        report(QStringLiteral("Проверку начать нельзя: %1.").arg(problem));
        return;
    }
    if (!m_detector.identified || !m_detector.identified()) {
        report(QStringLiteral("Проверку начать нельзя: извещатель не опознан."));
        return;
    }
    m_runPlan = p;
    m_steps = StepsOf(p);
    m_records.clear();
    m_protocol = {};
    m_results->setRowCount(0);
    m_signal->clear();
    m_detectorAtStart = m_detector.describe();
    m_start = m_clock.nowLocal();
    m_startedRecording = false;
    if (m_box && !m_box->IsRecording()) {
        m_box->ToggleRecording();
        m_startedRecording = m_box->IsRecording();
    }
    m_running = true;
    m_judge.start(int(m_steps.size()), {p.restMs, p.windowMs}, m_clock.nowMs());
    setEditing(false);
    m_tabs->setCurrentIndex(1);
    m_tick.start();
    refreshRun();
    refreshStatistics();
}

void CrossingWindow::armCrossing() {
    if (m_running && m_judge.arm(m_clock.nowMs(), m_clock.nowLocal()))
        refreshRun();
}

void CrossingWindow::voidCrossing() {
    if (!m_running || m_judge.phase() != CrossingJudge::Phase::Armed)
        return;
    const CrossingRecord voided = m_judge.current();
    if (!m_judge.voidCrossing(m_clock.nowMs()))
        return;
    CrossingRecord record = voided;
    record.result = CrossingResult::Voided;
    record.margin = MarginOf(record.peakPercent, record.thresholdPercent);
    m_records << record;
    addResultRow(record);
    emit crossingFinished(int(m_records.size()) - 1);
    refreshRun();
}

void CrossingWindow::onMessage(std::optional<double> signalPercent, double thresholdPercent,
                               bool alarm) {
    // Nothing to do at the line's rate while the test is neither shown nor running.
    if (!m_running && !isVisible())
        return;
    const qint64 now = m_clock.nowMs();
    if (signalPercent)
        m_signal->addPoint(now, *signalPercent, thresholdPercent, alarm);
    if (!m_running)
        return;
    take(m_judge.feed({now, signalPercent, thresholdPercent, alarm}, m_clock.nowLocal()));
}

void CrossingWindow::take(const CrossingJudge::Change& change) {
    if (change.finished) {
        m_records << *change.finished;
        addResultRow(*change.finished);
        emit crossingFinished(int(m_records.size()) - 1);
        refreshStatistics();
        if (m_judge.phase() == CrossingJudge::Phase::Done)
            finishRun();
    }
    if (change.armed || change.finished)
        refreshRun();
}

void CrossingWindow::addResultRow(const CrossingRecord& r) {
    const CrossingStep& step = m_steps.at(r.step);
    const int row = m_results->rowCount();
    m_results->insertRow(row);
    const QStringList cells{QString::number(row + 1),
                            PointTitle(m_runPlan, step.point),
                            kindText(step.kind),
                            QStringLiteral("%1 из %2").arg(step.pass).arg(step.passes),
                            resultText(r.result),
                            r.toAlarmMs ? oneDecimal(double(*r.toAlarmMs) / MsPerSecond)
                                        : QStringLiteral("—"),
                            oneDecimal(r.peakPercent),
                            oneDecimal(r.margin.db)};
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        if (r.result == CrossingResult::Missed)
            item->setForeground(Qt::red);
        else if (r.result == CrossingResult::Voided)
            item->setForeground(Qt::gray);
        m_results->setItem(row, c, item);
    }
    m_results->scrollToBottom();
}

QString CrossingWindow::nextCrossingText() const {
    if (!m_running)
        return m_records.isEmpty() ? QStringLiteral("Проверка не начата")
                                   : QStringLiteral("Проверка завершена");
    if (m_judge.currentStep() >= m_steps.size())
        return QStringLiteral("Все пересечения выполнены");
    return StepTitle(m_runPlan, m_steps[m_judge.currentStep()]);
}

void CrossingWindow::refreshRun() {
    m_next->setText(nextCrossingText());
    const qint64 now = m_clock.nowMs();
    QString state;
    QString colour = QStringLiteral("black");
    if (!m_running && !m_protocol.pdfPath.isEmpty()) {
        state =
            QStringLiteral("Протокол записан: %1").arg(QFileInfo(m_protocol.pdfPath).fileName());
    } else if (!m_running && !m_records.isEmpty()) {
        state = QStringLiteral("Протокол не записан: нажмите «Завершить и составить протокол»");
        colour = QStringLiteral("darkred");
    } else if (!m_running) {
        state = QStringLiteral("Задайте план и нажмите «Начать проверку»");
    } else if (m_judge.phase() == CrossingJudge::Phase::Armed) {
        state = QStringLiteral("ПЕРЕСЕКАЙТЕ: окно обнаружения ещё %1")
                    .arg(secondsText(m_judge.windowLeftMs(now)));
        colour = QStringLiteral("darkgreen");
    } else if (const auto left = m_judge.restLeftMs(now)) {
        state = QStringLiteral("Пауза: следующее пересечение через %1 (или <Пробел>)")
                    .arg(secondsText(*left));
    } else {
        state = QStringLiteral("Ждём, пока сигнал вернётся к норме");
        colour = QStringLiteral("darkred");
    }
    m_state->setText(state);
    m_state->setStyleSheet(QStringLiteral("color: %1").arg(colour));
    m_startButton->setEnabled(!m_running);
    m_armButton->setEnabled(m_running && m_judge.phase() == CrossingJudge::Phase::Resting);
    m_voidButton->setEnabled(m_running && m_judge.phase() == CrossingJudge::Phase::Armed);
    m_finishButton->setEnabled(m_running || (!m_records.isEmpty() && m_protocol.pdfPath.isEmpty()));
}

void CrossingWindow::refreshStatistics() {
    const CrossingStatistics s = ComputeStatistics(m_runPlan, m_steps, m_records);
    QStringList lines;
    lines << QStringLiteral("Участок: обнаружено %1 из %2, вероятность обнаружения не ниже %3 "
                            "(доверие 95 %)")
                 .arg(s.whole.detected)
                 .arg(s.whole.crossed)
                 .arg(BoundText(s.whole));
    QStringList weak;
    for (const PointTally& p : s.perPoint)
        if (p.tally.underReserve)
            weak << QStringLiteral("%1 (%2 дБ)")
                        .arg(PointTitle(m_runPlan, p.point))
                        .arg(oneDecimal(p.tally.smallestMarginDb.value_or(0)));
    if (!weak.isEmpty())
        lines << QStringLiteral("Запас меньше %1 дБ: %2")
                     .arg(oneDecimal(m_runPlan.reserveDb), weak.join(QStringLiteral("; ")));
    m_statistics->setText(lines.join(QLatin1Char('\n')));
}

CrossingProtocolData CrossingWindow::protocolData() const {
    CrossingProtocolData d;
    d.plan = m_runPlan;
    d.steps = m_steps;
    d.records = m_records;
    d.statistics = ComputeStatistics(m_runPlan, m_steps, m_records);
    d.detector = m_detectorAtStart;
    d.digest = protocol::SettingsDigest(m_detectorAtStart);
    if (m_detector.identified && m_detector.identified()) {
        d.detectorAtEnd = m_detector.describe();
        d.digestAtEnd = protocol::SettingsDigest(d.detectorAtEnd);
    }
    d.start = m_start;
    d.end = m_clock.nowLocal();
    d.remarks = protocol::AutomaticRemarks(d);
    for (const QString& line :
         m_remarks->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        d.remarks << line.trimmed();
    return d;
}

bool CrossingWindow::finishRun() {
    if (!m_running && (m_records.isEmpty() || !m_protocol.pdfPath.isEmpty()))
        return false;
    if (m_running) {
        m_running = false;
        m_tick.stop();
        m_judge.stop();
        setEditing(true);
    }
    CrossingProtocolData d = protocolData();
    QString folder = m_box ? m_box->folderPath() : QString();
    if (folder.isEmpty())
        folder = QDir::currentPath();
    const QString stamp = recording::Stamp(d.end);
    d.pdfPath = recording::JoinPath(folder, stamp + QString::fromUtf8(protocol::PdfSuffix));
    d.csvPath = recording::JoinPath(folder, stamp + QString::fromUtf8(crossingcsv::FileSuffix));
    bool ok = true;
    const safesave::Result csv =
        safesave::SaveWhole(d.csvPath, crossingcsv::Text(d.plan, d.steps, d.records));
    if (!csv.ok) {
        report(safesave::ProblemText(QStringLiteral("Не удалось сохранить таблицу пересечений"),
                                     d.csvPath, csv.reason));
        ok = false;
    }
    QString reason;
    if (!protocolpdf::Write(d, &reason)) {
        report(safesave::ProblemText(QStringLiteral("Не удалось сохранить протокол проверки"),
                                     d.pdfPath, reason) +
               QStringLiteral(". Результаты проверки сохранены в окне: освободите место или "
                              "права на папку и нажмите «Завершить и составить протокол» ещё "
                              "раз."));
        ok = false;
    }
    if (!ok) {
        refreshRun();
        return false;
    }
    m_protocol = d;
    if (m_startedRecording && m_box && m_box->IsRecording())
        m_box->ToggleRecording();
    m_startedRecording = false;
    refreshRun();
    emit protocolWritten(d.pdfPath);
    return true;
}
