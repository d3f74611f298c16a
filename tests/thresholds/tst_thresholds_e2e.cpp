// The thresholds chart end to end: a crossing run's CSV and an observation folder of the
// detector the simulator plays, written by the program's own writers; the chart through the
// real window; "В настройки" puts the proposal into the Range page, and only F5 sends it.
#include "SimulatorWindowRig.h"

#include "../recording/RecordingRig.h"

#include "SimCommand.h"
#include "common/Clock.h"
#include "common/SafeSave.h"
#include "crossing/CrossingCsv.h"
#include "crossing/CrossingRun.h"
#include "pages/RangeSettingsStrip.h"
#include "protocol/Telemetry.h"
#include "recording/DisturbanceLog.h"
#include "recording/ObservationJournal.h"
#include "recording/RecordingControl.h"
#include "recording/RecordingReport.h"
#include "review/ObservationRecord.h"
#include "review/ObservationReport.h"
#include "thresholds/ThresholdWindow.h"
#include "window/ErrorBox.h"
#include "window/PageNavigation.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <qcustomplot.h>

namespace {

constexpr int TimeoutMs = 30000;
constexpr qint64 Hour = 3'600'000;

// Special 1 with its own thresholds: ПП, МП and БП all at code 10 (БП 39,06 %).
const QList<std::pair<const char*, int>> Unit{
    {"dev", 4},     {"freq", 1},    {"reg", 1},    {"ctrl_pp_mp", 0}, {"senspp", 10},
    {"sensmp", 10}, {"sensbp", 10}, {"dist", 11},  {"vel_min", 1},    {"vel_max", 2},
    {"out", 1},     {"adr", 3},     {"symbol", 2}, {"number", 15}};

// Adds to the simulator rig the started main window and its pages. startUnit() must succeed before
// any other helper is called, because they all dereference w and pages without checking.
struct ThresholdRig : SimulatorRig {
    TfmMain* w = nullptr;
    WindowPages* pages = nullptr;

    // Sets every field of Unit on the simulator before the window starts, so the first telemetry
    // already shows Special 1 at code 10. It stops at the first field the simulator refuses; w
    // then stays null.
    bool startUnit() {
        for (const auto& [name, value] : Unit)
            if (!sim->setField(QLatin1String(name), value, nullptr))
                return false;
        w = &start(&SystemClock::instance(), true);
        pages = w->findChild<WindowPages*>();
        return pages != nullptr;
    }
    // Covers the four command slots the Range page can fill. The helper is true while any of them
    // still waits for the detector's confirmation.
    bool anyAwaiting() const {
        for (CommandCode code : {CommandCode::Mode, CommandCode::Threshold, CommandCode::Section,
                                 CommandCode::Position})
            if (w->session().commands().slot(code).awaiting)
                return true;
        return false;
    }
    // The window is connected, on the Range page, has no command outstanding and has non-zero
    // telemetry. Fingerprints and settings are read only after this holds, so they describe what
    // the detector reported rather than start-up defaults.
    bool settled() const {
        return w->session().connected() && w->pages().activePage() == TfmMain::Page::Range &&
               !anyAwaiting() && w->session().telemetry().number() != 0;
    }
    // This digest of the detector's current settings is written into the CSV and the journal. The
    // threshold window can then tell whether they were made with these settings.
    QString fingerprint() const {
        return DescribeDetector(true, w->session().telemetry(), w->session().scaleTables(), nullptr)
            .fingerprint();
    }
    // The text of a PDF, its lines joined: a wrapped paragraph reads as one.
    static QString pdfText(const QString& path) {
        // pdftotext writes to standard output when given "-". simplified() collapses every run of
        // whitespace, so a phrase the PDF wrapped across lines still matches contains().
        return runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).simplified();
    }
    // A short crossing run, started and ended by the engineer: its protocol and the report of
    // the recording it kept, as text.
    struct Documents {
        QString protocol;
        QString report;
    };
    // One point at 15 m with a single walk is started and at once finished by the engineer. If the
    // run refuses to start or leaves no protocol, the marker text goes in protocol and report
    // stays empty, so the caller's contains() checks fail and print the marker.
    Documents crossingRun() const {
        CrossingRun& run = *pages->crossingRun();
        CrossingPlan plan;
        plan.sectionLengthM = 100;
        plan.points = {PlanPoint{15, {}, {{CrossingKind::Walk, 1}}}};
        const QString refusal = run.start(plan);
        if (!refusal.isEmpty())
            return {QStringLiteral("<not started: %1>").arg(refusal), {}};
        if (!run.finish(RunEnding::Engineer))
            return {QStringLiteral("<no protocol>"), {}};
        // The recorder's last report is the one the run's recording left behind. It is read before
        // either PDF is converted.
        const QString report = w->session().recording().recorder().lastReport().reportPath;
        return {pdfText(run.lastProtocol().pdfPath), pdfText(report)};
    }
    // Progress is measured on the simulator's frames[7] counter: the wait ends once it has grown
    // by cycles. It returns false after TimeoutMs.
    bool waitCycles(int cycles) const {
        const qint64 target = sim->counters().frames[7] + cycles;
        return QTest::qWaitFor([&] { return sim->counters().frames[7] >= target; }, TimeoutMs);
    }
};

// Point 1 (15 m): upright 80 %, bent 70 %; point 2 (50 m, низина): crawls of 64 % (detected)
// and 66 % (missed), judged against БП 39,06 %.
QString writeCrossings(const QString& folder, const QString& digest) {
    // StepsOf gives four steps in order: walk and bent at 15 m, then two crawls at 50 m. results
    // is matched to them by index, so record 2 is the 64 % crawl and record 3 the missed 66 % one.
    CrossingPlan plan;
    plan.points = {PlanPoint{15, {}, {{CrossingKind::Walk, 1}, {CrossingKind::Bent, 1}}},
                   PlanPoint{50, QStringLiteral("низина"), {{CrossingKind::Crawl, 2}}}};
    const QList<CrossingStep> steps = StepsOf(plan);
    const QList<std::pair<CrossingResult, double>> results{{CrossingResult::Detected, 80},
                                                           {CrossingResult::Detected, 70},
                                                           {CrossingResult::Detected, 64},
                                                           {CrossingResult::Missed, 66}};
    QList<CrossingRecord> records;
    for (int i = 0; i < results.size(); ++i) {
        CrossingRecord r;
        r.step = i;
        r.result = results[i].first;
        r.peakPercent = results[i].second;
        // Each record uses the БП percentage of code 10 given above Unit, the threshold the
        // detector had during the run.
        r.thresholdPercent = 39.0625;
        r.margin = MarginOf(r.peakPercent, r.thresholdPercent);
        // Arming times run 10:00, 10:01, 10:02, 10:03, one minute per record index.
        r.armedAt = QDateTime(QDate(2026, 12, 11), QTime(10, i));
        records << r;
    }
    // The fixed stamp is what makes the window's text name this file as "2026-12-11 10'30'00.000
    // Пересечения.csv", as the later test expects.
    const QString path = folder + QStringLiteral("/2026-12-11 10'30'00.000") +
                         QString::fromUtf8(crossingcsv::FileSuffix);
    // Returns an empty path if the save fails; callers check isEmpty().
    return safesave::SaveWhole(path, crossingcsv::Text(plan, steps, records, digest)).ok
               ? path
               : QString();
}

// Two days watched: wind at 30 % and 44 %, an unexplained fall of 70 % (deeper than the weakest
// crawl), a test person's 75 %, a malfunction.
QString writeObservation(const QString& folder, const QString& digest) {
    // The journal and the disturbance log use the same stamp with different suffixes.
    const QString stamp = QStringLiteral("2026-12-11 22'00'00.000");
    const QDateTime start(QDate(2026, 12, 11), QTime(22, 0));
    const QString journalPath =
        folder + QLatin1Char('/') + stamp + QString::fromUtf8(ObservationJournal::FileSuffix);
    ObservationJournal journal;
    if (!journal.create(journalPath))
        return {};
    journal.add(start, 0, QString::fromUtf8(ObservationJournal::Started),
                {{QStringLiteral("метка"), stamp}, {QStringLiteral("отпечаток"), digest}});
    // Stopped comes 48 h after Started, so the watch spans two days. One nuisance fall is then
    // reported as 0,50 per day.
    journal.add(start.addMSecs(48 * Hour), 48 * Hour,
                QString::fromUtf8(ObservationJournal::Stopped),
                {{QStringLiteral("отпечаток"), digest},
                 {QStringLiteral("причина"), QStringLiteral("остановлено")}});
    journal.close();
    QByteArray log = disturbancelog::Head();
    // Each tuple is number, kind and deepest fall. The 0 for the fault is a fall of zero.
    const QList<std::tuple<int, DisturbanceKind, double>> rows{{1, DisturbanceKind::MpExcess, 30},
                                                               {2, DisturbanceKind::BpExcess, 44},
                                                               {3, DisturbanceKind::Alarm, 70},
                                                               {4, DisturbanceKind::Alarm, 75},
                                                               {5, DisturbanceKind::Fault, 0}};
    for (const auto& [number, kind, fall] : rows) {
        DisturbanceRow r;
        r.d.number = number;
        r.d.kind = kind;
        r.d.deepestFall = fall;
        // Row n starts n hours into the watch and lasts 1,5 s. For example, row 3 starts at 3 h
        // and ends at 3 h plus 1500 ms.
        r.d.startMs = number * Hour;
        r.d.endMs = r.d.startMs + 1500;
        r.start = start.addMSecs(r.d.startMs);
        r.end = start.addMSecs(r.d.endMs);
        disturbancelog::AppendLine(log, r);
    }
    if (!safesave::SaveWhole(
             folder + QLatin1Char('/') + stamp + QString::fromUtf8(disturbancelog::FileSuffix), log)
             .ok)
        return {};
    // The journal is reloaded so causes can be attached. Rows 1, 2 and 4 get causes; rows 3 and 5
    // get none. Per the chart comment in the first test, row 4 (test person) and row 5
    // (malfunction) are not counted among the nuisance falls.
    ObservationRecord record = ObservationRecord::Load(journalPath);
    record.causes.insert(1, {1, Cause::Wind, {}, {}});
    record.causes.insert(2, {2, Cause::Wind, {}, {}});
    record.causes.insert(4, {4, Cause::TestPerson, {}, {}});
    // The journal path is returned only if loading reported no error and saving the causes
    // returned an empty message.
    return record.error.isEmpty() && record.saveCauses().isEmpty() ? journalPath : QString();
}

// Where scripts/sample-thresholds.sh wants the chart's picture; empty: none is kept.
QString sampleFolder() {
    return qEnvironmentVariable("VELMORA_THRESHOLDS_SAMPLE");
}

} // namespace

// m_files lives as long as the test object, so both test functions write into the same temporary
// folder.
class ThresholdsEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test: error boxes are collected into m_errors instead of being shown, and
    // each test ends by requiring the list to be empty. cleanup() hands back an empty handler.
    void init() {
        m_errors.clear();
        SetErrorBoxHandler([this](const QString& message) { m_errors << message; });
    }
    void cleanup() { SetErrorBoxHandler({}); }
    void chartProposalAndOnlyF5Sends();
    void nextDocumentsSayWhetherTheProposalWasApplied();

private:
    QTemporaryDir m_files;
    QStringList m_errors;
};

void ThresholdsEndToEndTest::chartProposalAndOnlyF5Sends() {
    ThresholdRig rig;
    QVERIFY(rig.ready);
    QVERIFY(rig.startUnit());
    // The fingerprint depends on telemetry, so it is taken only after settled().
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), TimeoutMs);
    const QString digest = rig.fingerprint();
    QVERIFY(!digest.isEmpty());
    // Both files carry the live digest, so the mismatch warning is expected hidden at first.
    const QString csv = writeCrossings(m_files.path(), digest);
    const QString journal = writeObservation(m_files.path(), digest);
    QVERIFY(!csv.isEmpty() && !journal.isEmpty());

    ThresholdWindow* window = rig.pages->openThresholds(csv, journal);
    QVERIFY(window && window->isVisible());
    // Both sides on the chart: three detected, one missed, three nuisance falls (the test
    // person's and the malfunction are not), the lines of МП and БП now, proposed, + reserve.
    auto* chart = window->findChild<QCustomPlot*>(QStringLiteral("chThresholds"));
    QVERIFY(chart);
    QCOMPARE(chart->graphCount(), 7);
    QCOMPARE(chart->graph(0)->dataCount(), 3);
    QCOMPARE(chart->graph(1)->dataCount(), 1);
    QCOMPARE(chart->graph(2)->dataCount(), 3);
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("lThresholdWarning"))->isHidden());
    // 64 % with 3 dB allows code 14 (45,3 %); the unexplained 70 % still reaches it.
    QCOMPARE(window->proposal().codes, (ThresholdCodes{10, 14, 14}));
    QCOMPARE(window->proposal().verdict, ThresholdProposal::Verdict::Overlap);
    const QString texts = window->texts().join(QLatin1Char('\n'));
    QVERIFY2(texts.contains(QStringLiteral("Предложение: БП 45,3 % (код 14), МП 32,8 % (код 14)")),
             qPrintable(texts));
    QVERIFY(texts.contains(QStringLiteral("участку нужна работа, а не порог")));
    // Worked from the falls: 44 % and 70 % reach the current БП of 39,06 %, but only 70 % reaches
    // 45,3 %. One fall in two days gives 0,50 a day.
    QVERIFY(texts.contains(QStringLiteral("до этого БП: 1 (0,50 в сутки); до нынешнего БП: 2")));
    QVERIFY(texts.contains(QStringLiteral("Повторить прежде всего: точка 2 (50 м, низина)")));
    QVERIFY(texts.contains(QStringLiteral("падения сигнала, а не тревоги")));
    // The picture is made only when the sample folder is set. The window is resized first so the
    // saved image has a fixed size.
    if (!sampleFolder().isEmpty()) {
        window->resize(1000, 760);
        QTest::qWait(200); // laid out and painted at its new size
        QVERIFY(window->grab().save(
            QDir(sampleFolder()).filePath(QStringLiteral("thresholds-chart.png"))));
    }

    // Into the settings: the two lists marked, the page edited, nothing sent for several
    // complete telemetry cycles.
    const qsizetype commandsBefore = rig.sim->receivedCommands().size();
    window->findChild<QPushButton*>(QStringLiteral("btnThresholdsToSettings"))->click();
    QCOMPARE(rig.w->pages().activePage(), TfmMain::Page::Range);
    RangeSettingsStrip& strip = *rig.pages->strip();
    // Only МП and БП are marked, because ПП keeps code 10.
    QCOMPARE(strip.markedSelectors(),
             QStringList({QStringLiteral("cbRangeMP"), QStringLiteral("cbRangeBP")}));
    QVERIFY(strip.isEdited());
    auto* bp = rig.w->findChild<QComboBox*>(QStringLiteral("cbRangeBP"));
    // Index 14 is code 14: this check relies on the combo's index matching the code.
    QCOMPARE(bp->currentIndex(), 14);
    QVERIFY(bp->toolTip().startsWith(QStringLiteral("Из предложения порогов: «Примен.<F5>»")));
    // The command count and the detector's БП are unchanged after five cycles, so the edit alone
    // sent nothing.
    QVERIFY(rig.waitCycles(5));
    QCOMPARE(rig.sim->receivedCommands().size(), commandsBefore);
    QVERIFY(!rig.w->session().commands().HasPendingCommands());
    QCOMPARE(rig.sim->settings().sensbp, 10);

    rig.w->shortcuts().action(QStringLiteral("actApply"))->trigger(); // F5 on the Range page
    // The simulator's own settings are polled, so this proves the command reached the detector.
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim->settings().sensbp == 14 && !rig.anyAwaiting(), TimeoutMs);
    QVERIFY(strip.markedSelectors().isEmpty());
    // Every frame sent after the click is decoded from its first two bytes. Each must be a
    // Threshold command carrying 14 for both МП and БП.
    const QList<QByteArray> sent = rig.sim->receivedCommands().mid(commandsBefore);
    QVERIFY(!sent.isEmpty());
    for (const QByteArray& frame : sent) {
        const SimCommand c = SimCommand::fromBytes(quint8(frame.at(0)), quint8(frame.at(1)));
        QCOMPARE(c.code, int(SimCommand::Threshold));
        QCOMPARE(c.sensmp, 14);
        QCOMPARE(c.sensbp, 14);
    }
    // ПП and the mode field keep their earlier values.
    QCOMPARE(rig.sim->settings().senspp, 10);
    QCOMPARE(rig.sim->settings().reg, 1);

    // A run made with other settings: the window says so.
    QVERIFY(QDir(m_files.path()).mkdir(QStringLiteral("other")));
    // A separate folder keeps this CSV from replacing the first one, and its digest differs from
    // the detector's.
    const QString other = writeCrossings(m_files.filePath(QStringLiteral("other")),
                                         QStringLiteral("0000-1111-2222-3333"));
    // Opening again returns the same window, which now shows the warning.
    QCOMPARE(rig.pages->openThresholds(other, journal), window);
    auto* warning = window->findChild<QLabel*>(QStringLiteral("lThresholdWarning"));
    QVERIFY(!warning->isHidden());
    QVERIFY(warning->text().contains(QStringLiteral("Отпечатки настроек различаются: при "
                                                    "проверке 0000-1111-2222-3333")));
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
}

// "В настройки" makes the proposal owed to the next crossing protocol and the next recording's
// report. Each says what the detector reported at its start: not applied while the edit waits
// for F5, applied once F5 was confirmed; a document after those carries nothing.
void ThresholdsEndToEndTest::nextDocumentsSayWhetherTheProposalWasApplied() {
    // Every document here is read through pdftotext, so without it the test is skipped rather than
    // failed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) not installed: scripts/setup.sh installs it");
    ThresholdRig rig;
    QVERIFY(rig.ready);
    QVERIFY(rig.startUnit());
    QTRY_VERIFY_WITH_TIMEOUT(rig.settled(), TimeoutMs);
    const QString digest = rig.fingerprint();
    const QString csv = writeCrossings(m_files.path(), digest);
    const QString journal = writeObservation(m_files.path(), digest);
    QVERIFY(!csv.isEmpty() && !journal.isEmpty());
    ThresholdWindow* window = rig.pages->openThresholds(csv, journal);
    QVERIFY(window);
    auto* toSettings = window->findChild<QPushButton*>(QStringLiteral("btnThresholdsToSettings"));
    const PendingProposal& pending = rig.pages->pendingProposal();
    // Nothing is pending before "В настройки" is pressed.
    QVERIFY(!pending.forProtocol() && !pending.forRecording());
    const QString caption = QString::fromUtf8(proposedthresholds::Caption);
    // These facts must appear in each document that carries the proposal. The 3,0 dB margin for №
    // 3 comes from the 64 % crawl against БП 45,3 %, a ratio of about 1,41.
    const QStringList proposalFacts{
        caption,
        QStringLiteral("БП 45,3 % (код 14), МП 32,8 % (код 14), ПП код 10, способ «Спец.1 "
                       "ПП,МП,БП»"),
        QStringLiteral("Основание: проверка «2026-12-11 10'30'00.000 Пересечения.csv», "
                       "наблюдение «2026-12-11 22'00'00.000 Журнал наблюдения.txt»."),
        QStringLiteral("Наименьший запас пересечений при этом БП: 3,0 дБ — № 3"),
        QStringLiteral("Ложных возмущений с падением до этого БП: 1 (0,50 в сутки)."),
        QStringLiteral("Ни один порог не разделял пересечения и ложные возмущения"),
        QStringLiteral("Повторить прежде всего: точка 2 (50 м, низина)")};
    // Returns an empty string when every fact and the state line are present. Otherwise it names
    // the first missing one, followed by the whole text.
    const auto carries = [&](const QString& text, const QString& state) {
        for (const QString& fact : proposalFacts)
            if (!text.contains(fact))
                return QStringLiteral("missing «%1» in:\n%2").arg(fact, text);
        return text.contains(state) ? QString()
                                    : QStringLiteral("missing «%1» in:\n%2").arg(state, text);
    };

    // Into the settings, F5 not pressed: the detector still reports code 10 everywhere.
    toSettings->click();
    QVERIFY(rig.pages->strip()->isEdited());
    QVERIFY(pending.forProtocol() && pending.forRecording());
    // The detector still reports code 10 here, so both documents must say the proposal was not
    // applied.
    const ThresholdRig::Documents unapplied = rig.crossingRun();
    const QString notApplied =
        QStringLiteral("Не применено: в начале %1 извещатель сообщал ПП код 10, МП код 10, БП код "
                       "10, «Спец.1 ПП,МП,БП» — не как в предложении");
    QString problem = carries(unapplied.protocol, notApplied.arg(QStringLiteral("проверки")));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    problem = carries(unapplied.report, notApplied.arg(QStringLiteral("записи")));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(!unapplied.protocol.contains(QStringLiteral("Применено:")));
    // One crossing run used up both the protocol's and the recording's pending proposal.
    QVERIFY(!pending.forProtocol() && !pending.forRecording());
    QCOMPARE(rig.sim->settings().sensbp, 10);

    // Again, and F5: the detector confirms the proposal before the next run starts.
    toSettings->click();
    QVERIFY(pending.forProtocol() && pending.forRecording());
    rig.w->shortcuts().action(QStringLiteral("actApply"))->trigger();
    // The wait also covers the program's own telemetry showing 14. The next run's start reads the
    // applied code from there, not from the simulator.
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim->settings().sensbp == 14 && !rig.anyAwaiting() &&
                                 SettingsOf(rig.w->session().telemetry()).sensbp == 14,
                             TimeoutMs);
    const ThresholdRig::Documents applied = rig.crossingRun();
    const QString wasApplied =
        QStringLiteral("Применено: в начале %1 извещатель сообщал ПП код 10, МП код 14, БП код "
                       "14, «Спец.1 ПП,МП,БП» — как в предложении.");
    problem = carries(applied.protocol, wasApplied.arg(QStringLiteral("проверки")));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    problem = carries(applied.report, wasApplied.arg(QStringLiteral("записи")));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(!applied.protocol.contains(QStringLiteral("Не применено")));

    // Written into one of each: the next documents carry no proposal.
    const ThresholdRig::Documents after = rig.crossingRun();
    // With both pendings taken, a third run's protocol has no proposal section. The first check
    // also shows the text is a real protocol.
    QVERIFY2(after.protocol.contains(QStringLiteral("Протокол проверки участка")),
             qPrintable(after.protocol));
    QVERIFY(!after.protocol.contains(caption));
    QVERIFY(!after.report.isEmpty() && !after.report.contains(caption));

    // An observation takes it into its journal, and its report prints it from there.
    toSettings->click();
    RecordingControl& recording = rig.w->session().recording();
    // The observation takes the recording's pending proposal into its journal, leaving the
    // protocol's one.
    recording.start(RecordingKind::Observation);
    QVERIFY(recording.observing());
    const QString observed = recording.recorder().observation()->journalPath();
    recording.stop();
    QVERIFY(!pending.forRecording());
    QVERIFY(pending.forProtocol()); // no crossing run took it
    // The report is built from the journal alone, and its PDF path is derived from the reloaded
    // record.
    QVERIFY(rig.pages->writeObservationReport(observed, {}));
    const QString report =
        ThresholdRig::pdfText(observationreport::PathOf(ObservationRecord::Load(observed)));
    problem = carries(report, wasApplied.arg(QStringLiteral("наблюдения")));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
}

// The test runs under the application object QTEST_MAIN creates.
QTEST_MAIN(ThresholdsEndToEndTest)
#include "tst_thresholds_e2e.moc"
