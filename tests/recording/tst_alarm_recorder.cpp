// The alarm recording without a window: names, the summary file, counters and latches together
// with the threshold analysis and the poll cycle, failures, and the ordered background writer.

#include "RecordingRig.h"
#include "ScopedUnprivileged.h"
#include "SmallFilesystem.h"

#include "analysis/ThresholdAnalysis.h"
#include "common/Clock.h"
#include "connection/MemoryChannel.h"
#include "connection/PollCycle.h"
#include "log/EventLog.h"
#include "protocol/Scales.h"
#include "protocol/Telemetry.h"
#include "recording/AlarmRecorder.h"
#include "recording/RecordingNames.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The analysis reports to the recorder as the window's recording box does.
struct RecorderEvents : ConditionEvents {
    explicit RecorderEvents(AlarmRecorder& recorder) : recorder(recorder) {}
    void RecordEvent(const QString& label) override { recorder.RecordEvent(label); }

    AlarmRecorder& recorder;
};

// A LinkView that forwards the link's conditions to the recorder, as the window does.
struct RecorderLinkView : LinkView {
    explicit RecorderLinkView(AlarmRecorder& recorder) : recorder(recorder) {}
    bool IsRecording() const override { return recorder.isRecording(); }
    void RecordLinkEvent(LinkEvent event) override { recorder.RecordLinkEvent(event); }
    AlarmRecorder& recorder;
};

QByteArray frame(unsigned code, std::uint8_t A, std::uint8_t lowBitsOfB = 0) {
    const std::uint8_t B = std::uint8_t((code << 5) | (lowBitsOfB & 0x1F));
    const char bytes[4] = {0, char(B), char(A), char(std::uint8_t(A + B))};
    return QByteArray(bytes, 4);
}

// An Average message reporting the mode (aver 0x155).
QByteArray averageFrame(unsigned mode) {
    return frame(2, 0x55, std::uint8_t((mode << 2) | 0x01));
}

QByteArray fullCycle() {
    return averageFrame(ModeNormal) + frame(3, 10, 10) + frame(4, 10, 9) + frame(5, 0x05, 0x01) +
           frame(6, 0x00, 0x11) + frame(7, 0x90, 0x11);
}

QStringList labelsOf(const QStringList& names) {
    QStringList labels;
    for (const QString& name : names) // "yyyy-mm-dd hh'nn'ss.zzz " is 24 characters
        labels << name.mid(24).chopped(4);
    return labels;
}

} // namespace

class AlarmRecorderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void names_data();
    void names();
    void summaryOfTheExample();
    void tickAndClearGiveTwoSnapshotsAndZeroCounters();
    void resetWithinTheSameSecondSharesTheFolder();
    void alarmEndingInAFault();
    void alarmInProgressAtStartIsNumberOne();
    void linkConditionsCountOnlyWhileRecording();
    void pauseThenReturnThroughThePollCycle();
    void settingsAppliedCountsAsSettingsChange();
    void folderThatCannotBeMadeIsReportedAndRecordingGoesOn();
    void snapshotThatCannotBeEncodedIsReportedAndListed();
    void backgroundWriterKeepsOrderAndStopWaitsForIt();
    void summaryIsOnDiskAfterEveryEvent();
    void fullDiskKeepsTheSummaryOfTheMomentBefore();
    void readOnlyFolderIsReportedInRussianOnce();
    void namesStayUniqueWithinOneMillisecond();
    void wallClockStepsMoveNamesNotDurations_data();
    void wallClockStepsMoveNamesNotDurations();
    void namesAreLocalTime();
    void fullQueueDropsTheSnapshotAndSaysSo();
    void logHasEverySnapshotAndTheSummary();

private:
    AlarmRecorder& makeRecorder(bool background = false);

    QTemporaryDir m_dir;
    ManualClock m_clock;
    RecordingState m_state;
    std::unique_ptr<FakeSnapshotSource> m_sourceOwner;
    FakeSnapshotSource* m_source = nullptr;
    std::unique_ptr<AlarmRecorder> m_recorder;
    QStringList m_reported;
};

void AlarmRecorderTest::init() {
    QVERIFY(m_dir.isValid());
    for (const QString& entry :
         QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        QVERIFY(QFileInfo(m_dir.filePath(entry)).isDir()
                    ? QDir(m_dir.filePath(entry)).removeRecursively()
                    : QFile::remove(m_dir.filePath(entry)));
    m_recorder.reset();
    m_state = RecordingState{};
    m_reported.clear();
    m_sourceOwner = std::make_unique<FakeSnapshotSource>();
    m_source = m_sourceOwner.get();
    m_clock = ManualClock(localMs(2024, 5, 1, 12, 34, 56, 789));
}

AlarmRecorder& AlarmRecorderTest::makeRecorder(bool background) {
    m_recorder = std::make_unique<AlarmRecorder>(m_clock, *m_source, m_state, nullptr, background);
    m_recorder->setBaseDirectory(m_dir.path());
    m_recorder->setProblemHandler([this](const QString& message) { m_reported << message; });
    return *m_recorder;
}

void AlarmRecorderTest::names_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("snapshot");
    QTest::addColumn<QString>("summary");
    QTest::newRow("example") << QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56, 789))
                             << "2024-05-01 12'34'56"
                             << "2024-05-01 12'34'56.789 Тревога 1.png"
                             << "2024-05-01 12'34'56.789 Содержание.txt";
    QTest::newRow("padding") << QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 7))
                             << "2025-01-02 03'04'05"
                             << "2025-01-02 03'04'05.007 Тревога 1.png"
                             << "2025-01-02 03'04'05.007 Содержание.txt";
    QTest::newRow("midnight") << QDateTime(QDate(2023, 12, 31), QTime(0, 0, 0, 0))
                              << "2023-12-31 00'00'00"
                              << "2023-12-31 00'00'00.000 Тревога 1.png"
                              << "2023-12-31 00'00'00.000 Содержание.txt";
    QTest::newRow("evening") << QDateTime(QDate(2024, 10, 20), QTime(23, 59, 59, 999))
                             << "2024-10-20 23'59'59"
                             << "2024-10-20 23'59'59.999 Тревога 1.png"
                             << "2024-10-20 23'59'59.999 Содержание.txt";
}

void AlarmRecorderTest::names() {
    QFETCH(QDateTime, time);
    QFETCH(QString, folder);
    QFETCH(QString, snapshot);
    QFETCH(QString, summary);
    QCOMPARE(recording::FolderName(time), folder);
    QCOMPARE(recording::SnapshotName(time, QStringLiteral("Тревога 1")), snapshot);
    QCOMPARE(recording::SummaryName(time), summary);
    QCOMPARE(recording::JoinPath(folder, snapshot), folder + QDir::separator() + snapshot);

    // The recorder takes its names from the clock, in local time.
    m_clock = ManualClock(time.toMSecsSinceEpoch());
    AlarmRecorder& recorder = makeRecorder();
    recorder.StartRecording();
    QCOMPARE(recorder.RecordingFolder(), folder);
    const QString start = QString(snapshot).replace("Тревога 1", "Начало записи");
    QCOMPARE(recorder.RecordingIndex(), QStringList{start});
    QVERIFY(QFileInfo(m_dir.filePath(folder)).isDir());
    QVERIFY(QFile::exists(m_dir.filePath(folder + "/" + start)));
}

// A short recording with one alarm, driven through the analysis as the Range page does.
void AlarmRecorderTest::summaryOfTheExample() {
    AlarmRecorder& recorder = makeRecorder();
    ThresholdAnalysis analysis(m_state);
    RecorderEvents events(recorder);

    recorder.StartRecording(); // 12:34:56.789
    m_clock.advanceTo(localMs(2024, 5, 1, 12, 35, 10, 2));
    analysis.UpdateConditionLatches(ModeAlarm, events);
    m_clock.advanceTo(localMs(2024, 5, 1, 12, 35, 12, 0));
    analysis.UpdateConditionLatches(ModeAlarm, events); // still the same alarm
    m_clock.advanceTo(localMs(2024, 5, 1, 12, 35, 14, 517));
    analysis.UpdateConditionLatches(ModeNormal, events);
    m_clock.advanceTo(localMs(2024, 5, 1, 12, 40, 0, 120));
    recorder.StopRecording();

    // Named when the recording started: it is on disk from then on.
    const QString summaryPath = "2024-05-01 12'34'56/2024-05-01 12'34'56.789 Содержание.txt";
    QCOMPARE(QDir::fromNativeSeparators(recorder.summaryPath()), summaryPath);
    const QByteArray bytes = readBytes(m_dir.filePath(summaryPath));
    const QString expected = QStringLiteral("2024-05-01 12'34'56.789 Начало записи.png\r\n"
                                            "2024-05-01 12'35'10.002 Тревога 1.png\r\n"
                                            "2024-05-01 12'35'14.517 Норма.png\r\n"
                                            "2024-05-01 12'40'00.120 Остановка записи.png\r\n"
                                            "Тревог: 1\r\n"
                                            "Превышений ПП: 0\r\n"
                                            "Превышений МП: 0\r\n"
                                            "Смен настроек с датчика: 0\r\n"
                                            "Юстировок: 0\r\n"
                                            "Пауз: 0\r\n"
                                            "Разрывов связи: 0\r\n"
                                            "Неисправностей: 0\r\n");
    QCOMPARE(decode1251(bytes), expected);
    // One byte per letter in Windows-1251: "Тревог: 1" CR LF.
    QVERIFY(bytes.contains(QByteArray::fromHex("0d0ad2f0e5e2eee33a20310d0a")));
    QCOMPARE(bytes.size(), expected.size());
    // Every snapshot named in it is in the folder.
    for (const QString& line : expected.split("\r\n").mid(0, 4))
        QVERIFY2(QFile::exists(m_dir.filePath("2024-05-01 12'34'56/" + line)), qPrintable(line));
    QCOMPARE(recorder.counters().AlarmCount, 1);
    QVERIFY(m_reported.isEmpty());
}

void AlarmRecorderTest::tickAndClearGiveTwoSnapshotsAndZeroCounters() {
    AlarmRecorder& recorder = makeRecorder();
    recorder.StartRecording();
    const QString folder = m_dir.filePath(recorder.RecordingFolder());
    // The summary is there from the start, with the start's snapshot and zero counters.
    QCOMPARE(filesIn(folder), (QStringList{"2024-05-01 12'34'56.789 Начало записи.png",
                                           "2024-05-01 12'34'56.789 Содержание.txt"}));
    QCOMPARE(readBytes(folder + "/" + filesIn(folder).first()), QByteArray("snapshot 1"));
    QCOMPARE(decode1251(readBytes(m_dir.filePath(recorder.summaryPath())))
                 .split("\r\n", Qt::SkipEmptyParts)
                 .size(),
             9);
    m_clock.advance(1500);
    recorder.StopRecording();
    QVERIFY(!recorder.isRecording());
    QCOMPARE(filesIn(folder, "*.png").size(), 2);
    QCOMPARE(filesIn(folder, "*.txt"), QStringList{"2024-05-01 12'34'56.789 Содержание.txt"});
    const QStringList lines = decode1251(readBytes(m_dir.filePath(recorder.summaryPath())))
                                  .split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 10);
    QCOMPARE(labelsOf(lines.mid(0, 2)), (QStringList{"Начало записи", "Остановка записи"}));
    for (const QString& counter : lines.mid(2))
        QVERIFY2(counter.endsWith(": 0"), qPrintable(counter));
    QCOMPARE(recorder.RecordingIndex(), lines); // kept until the next start
    // A second stop changes nothing.
    recorder.StopRecording();
    QCOMPARE(filesIn(folder).size(), 3);
}

void AlarmRecorderTest::resetWithinTheSameSecondSharesTheFolder() {
    AlarmRecorder& recorder = makeRecorder();
    m_clock = ManualClock(localMs(2024, 5, 1, 12, 34, 56, 100));
    recorder.StartRecording();
    m_clock.advance(200);
    recorder.RecordLinkEvent(LinkEvent::Pause);
    m_clock.advance(200);
    recorder.StopRecording();
    m_clock.advance(1);
    recorder.StartRecording(); // still 12:34:56
    m_clock.advance(100);
    recorder.StopRecording();

    const QString folder = m_dir.filePath("2024-05-01 12'34'56");
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    QCOMPARE(filesIn(folder, "*.png").size(), 5);
    QCOMPARE(filesIn(folder, "*.txt").size(), 2);
    const QStringList second = decode1251(readBytes(m_dir.filePath(recorder.summaryPath())))
                                   .split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(second.first(), "2024-05-01 12'34'56.501 Начало записи.png");
    QCOMPARE(labelsOf(second.mid(0, 2)), (QStringList{"Начало записи", "Остановка записи"}));
    QVERIFY(second.contains("Пауз: 0")); // the first recording's pause is not the second's
    QVERIFY(m_reported.isEmpty());       // the existing folder is no problem
}

void AlarmRecorderTest::alarmEndingInAFault() {
    AlarmRecorder& recorder = makeRecorder();
    ThresholdAnalysis analysis(m_state);
    RecorderEvents events(recorder);
    recorder.StartRecording();
    for (unsigned state : {ModeNormal, ModeAlarm, ModeAlarm, ModeFault, ModeFault, ModeNormal}) {
        m_clock.advance(100);
        analysis.UpdateConditionLatches(state, events);
    }
    QCOMPARE(labelsOf(recorder.RecordingIndex()),
             (QStringList{"Начало записи", "Тревога 1", "Неисправность"}));
    QVERIFY(!m_state.latches.AlarmLatch);
    QVERIFY(!m_state.latches.FaultLatch);
    recorder.StopRecording();
    const QStringList lines = recorder.RecordingIndex();
    QVERIFY(lines.contains("Тревог: 1"));
    QVERIFY(lines.contains("Неисправностей: 1"));
}

// The latch cleared by the start lets an alarm already in progress be recorded as number 1;
// alarms before the start are not in the recording's count.
void AlarmRecorderTest::alarmInProgressAtStartIsNumberOne() {
    AlarmRecorder& recorder = makeRecorder();
    ThresholdAnalysis analysis(m_state);
    RecorderEvents events(recorder);
    analysis.UpdateConditionLatches(ModeAlarm, events); // counted, not recorded
    QCOMPARE(m_state.counters.AlarmCount, 1);
    m_state.latches.PpExcessLatch = true; // an excess in progress is forgotten as well
    recorder.StartRecording();
    QCOMPARE(m_state.counters.AlarmCount, 0);
    QVERIFY(!m_state.latches.PpExcessLatch);
    m_clock.advance(40);
    analysis.UpdateConditionLatches(ModeAlarm, events);
    QCOMPARE(labelsOf(recorder.RecordingIndex()), (QStringList{"Начало записи", "Тревога 1"}));
    QCOMPARE(recorder.counters().AlarmCount, 1);
}

void AlarmRecorderTest::linkConditionsCountOnlyWhileRecording() {
    AlarmRecorder& recorder = makeRecorder();
    const LinkEvent all[] = {LinkEvent::Pause, LinkEvent::LinkLoss, LinkEvent::Alignment,
                             LinkEvent::SettingsChanged};
    for (LinkEvent event : all)
        recorder.RecordLinkEvent(event);
    QVERIFY(!recorder.RecordEvent("Норма"));
    QCOMPARE(m_source->captures(), 0);

    recorder.StartRecording();
    for (LinkEvent event : all) {
        m_clock.advance(10);
        recorder.RecordLinkEvent(event);
    }
    m_clock.advance(10);
    recorder.RecordLinkEvent(LinkEvent::Pause);
    RecordingCounters expected;
    expected.PauseCount = 2;
    expected.LinkLossCount = 1;
    expected.AlignmentCount = 1;
    expected.SettingsChangeCount = 1;
    QCOMPARE(recorder.counters(), expected);
    QCOMPARE(labelsOf(recorder.RecordingIndex()),
             (QStringList{"Начало записи", "Pause", "Потеря связи", "Юстировка",
                          "Изменились настройки", "Pause"}));
    recorder.StopRecording();
    QCOMPARE(recorder.RecordingIndex().mid(7),
             (QStringList{"Тревог: 0", "Превышений ПП: 0", "Превышений МП: 0",
                          "Смен настроек с датчика: 1", "Юстировок: 1", "Пауз: 2",
                          "Разрывов связи: 1", "Неисправностей: 0"}));
    recorder.StartRecording();
    QCOMPARE(recorder.counters(), RecordingCounters{});
}

// Silence, then the detector answers again: "Pause", then "Юстировка" at the next Average
// message, which consumes the link's request to announce the condition again.
void AlarmRecorderTest::pauseThenReturnThroughThePollCycle() {
    AlarmRecorder& recorder = makeRecorder();
    MemoryChannel channel;
    RecorderLinkView view(recorder);
    PollCycle cycle(channel, m_clock, view);
    cycle.useReannounceRequest(m_state.ReannounceRequest);
    channel.push(fullCycle() + frame(1, 0x58, 0x02));
    while (channel.bytesAvailable() > 0)
        cycle.Tick();
    QVERIFY(cycle.reannounceRequest()); // identification asks for an announcement
    recorder.StartRecording();
    QVERIFY(!cycle.reannounceRequest()); // the start's snapshot answers it

    m_clock.advance(2600);
    cycle.Tick();
    QCOMPARE(cycle.state(), EDevPause);
    channel.push(frame(1, 0x58, 0x02));
    cycle.Tick();
    QVERIFY(cycle.reannounceRequest());
    channel.push(averageFrame(ModeNormal));
    cycle.Tick();
    QVERIFY(!cycle.reannounceRequest());
    QCOMPARE(labelsOf(recorder.RecordingIndex()),
             (QStringList{"Начало записи", "Pause", "Юстировка"}));
    QCOMPARE(recorder.counters().PauseCount, 1);
    QCOMPARE(recorder.counters().AlignmentCount, 1);

    // Silence long enough for a loss after the pause.
    m_clock.advance(2600);
    cycle.Tick();
    m_clock.advance(3600);
    cycle.Tick();
    QCOMPARE(cycle.state(), EDevNone);
    QCOMPARE(labelsOf(recorder.RecordingIndex()).mid(3), (QStringList{"Pause", "Потеря связи"}));
    QCOMPARE(recorder.counters().LinkLossCount, 1);
}

void AlarmRecorderTest::settingsAppliedCountsAsSettingsChange() {
    AlarmRecorder& recorder = makeRecorder();
    recorder.RecordSettingsApplied();
    recorder.StartRecording();
    m_clock.advance(5);
    recorder.RecordSettingsApplied();
    QCOMPARE(recorder.counters().SettingsChangeCount, 1);
    QCOMPARE(labelsOf(recorder.RecordingIndex()).last(), "Настройки изменены");
}

// A file in the way of the folder: the folder, every snapshot and the summary fail; each kind of
// failure is reported once, in Russian, with its path and the reason, and the recording goes on.
void AlarmRecorderTest::folderThatCannotBeMadeIsReportedAndRecordingGoesOn() {
    const QString blocker = m_dir.filePath("2024-05-01 12'34'56");
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    AlarmRecorder& recorder = makeRecorder();
    recorder.StartRecording();
    QVERIFY(recorder.isRecording());
    // The engineer is told about the folder; the files that cannot go into it are logged.
    QCOMPARE(m_reported.size(), 1);
    QVERIFY2(m_reported[0].contains("не удалось создать папку") &&
                 m_reported[0].contains(QDir::toNativeSeparators(blocker)) &&
                 m_reported[0].endsWith("на месте папки находится файл"),
             qPrintable(m_reported[0]));
    const QStringList problems = recorder.problems();
    QVERIFY2(problems.filter("не удалось сохранить снимок")
                         .filter("Начало записи.png")
                         .filter("в пути есть файл вместо папки")
                         .size() == 1 &&
                 !problems.filter("не удалось сохранить содержание записи")
                      .filter("Содержание.txt")
                      .isEmpty(),
             qPrintable(problems.join('\n')));
    m_clock.advance(10);
    recorder.RecordLinkEvent(LinkEvent::Pause);
    QVERIFY(recorder.isRecording());
    QCOMPARE(recorder.counters().PauseCount, 1);
    recorder.StopRecording();
    QCOMPARE(m_reported.size(), 1);
    QVERIFY(recorder.problems().size() > 3); // every failure is in the list and the log
    QCOMPARE(recorder.counters().LostSnapshotCount, 3);
}

void AlarmRecorderTest::snapshotThatCannotBeEncodedIsReportedAndListed() {
    AlarmRecorder& recorder = makeRecorder(true);
    recorder.StartRecording();
    m_source->failNext = QStringLiteral("кодирование PNG: нет памяти");
    m_clock.advance(10);
    recorder.RecordEvent("Норма");
    m_clock.advance(10);
    recorder.RecordEvent("Неисправность");
    recorder.StopRecording();
    QCOMPARE(m_reported.size(), 1);
    QVERIFY2(m_reported[0].contains("Норма.png") && m_reported[0].endsWith("нет памяти"),
             qPrintable(m_reported[0]));
    const QString folder = m_dir.filePath(recorder.RecordingFolder());
    QCOMPARE(filesIn(folder, "*.png").size(), 3); // no file, and no half file, for the failed one
    // The summary still lists the failed snapshot in its place, marked, and counts it.
    const QStringList lines = decode1251(readBytes(m_dir.filePath(recorder.summaryPath())))
                                  .split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.mid(0, 4), recorder.RecordingIndex().mid(0, 4));
    QVERIFY2(lines[1].endsWith(QStringLiteral("Норма.png") + AlarmRecorder::LostMark),
             qPrintable(lines[1]));
    QCOMPARE(labelsOf(QStringList{lines[0], lines[2], lines[3]}),
             (QStringList{"Начало записи", "Неисправность", "Остановка записи"}));
    QCOMPARE(lines.last(), QStringLiteral("Не сохранено снимков: 1"));
}

// Encoding happens behind the caller's back, in the order of the events, and the stop does
// not write the summary before the last snapshot is on disk.
void AlarmRecorderTest::backgroundWriterKeepsOrderAndStopWaitsForIt() {
    AlarmRecorder& recorder = makeRecorder(true);
    QVERIFY(recorder.backgroundWriting());
    m_source->hold();
    recorder.StartRecording();
    for (int i = 0; i < 6; ++i) {
        m_clock.advance(1);
        recorder.RecordEvent(QStringLiteral("Превышение ПП %1").arg(i + 1));
    }
    // Every snapshot is still waiting for its encoding, and the newest summary behind them;
    // the events did not wait.
    QCOMPARE(recorder.pendingSnapshots(), 8);
    QVERIFY(filesIn(m_dir.filePath(recorder.RecordingFolder())).isEmpty());
    m_source->encodeDelayMs = 20; // the stop's own snapshot is slow as well
    m_source->release();
    recorder.StopRecording();
    QCOMPARE(recorder.pendingSnapshots(), 0);
    const std::vector<int> order = m_source->encodedOrder();
    QCOMPARE(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    const QString folder = m_dir.filePath(recorder.RecordingFolder());
    const QStringList names = recorder.RecordingIndex().mid(0, 8);
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(readBytes(folder + "/" + names[i]), "snapshot " + QByteArray::number(i + 1));
    // The summary is newer than every snapshot.
    const QDateTime summaryTime = QFileInfo(m_dir.filePath(recorder.summaryPath())).lastModified();
    for (const QString& name : names)
        QVERIFY(QFileInfo(folder + "/" + name).lastModified() <= summaryTime);
    QVERIFY(m_reported.isEmpty());
}

// A kill at any moment leaves the summary of that moment: it is rewritten after each event.
void AlarmRecorderTest::summaryIsOnDiskAfterEveryEvent() {
    AlarmRecorder& recorder = makeRecorder(true);
    recorder.StartRecording();
    const QString path = m_dir.filePath(recorder.summaryPath());
    const auto summary = [&] {
        recorder.waitForSnapshots();
        return decode1251(readBytes(path)).split("\r\n", Qt::SkipEmptyParts);
    };
    m_clock.advance(10);
    recorder.RecordLinkEvent(LinkEvent::Pause);
    QStringList lines = summary();
    QCOMPARE(labelsOf(lines.mid(0, 2)), (QStringList{"Начало записи", "Pause"}));
    QVERIFY(lines.contains("Пауз: 1"));
    m_clock.advance(10);
    m_state.counters.AlarmCount = 1; // as the analysis raises it before its event
    recorder.RecordEvent("Тревога 1");
    lines = summary();
    QCOMPARE(labelsOf(lines.mid(0, 3)), (QStringList{"Начало записи", "Pause", "Тревога 1"}));
    QVERIFY(lines.contains("Тревог: 1"));
    QCOMPARE(lines.size(), 3 + 8);
}

void AlarmRecorderTest::fullDiskKeepsTheSummaryOfTheMomentBefore() {
    SmallFilesystem disk(512);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.skipReason()));
    AlarmRecorder& recorder = makeRecorder(true);
    recorder.setBaseDirectory(disk.path());
    recorder.StartRecording();
    m_clock.advance(10);
    recorder.RecordLinkEvent(LinkEvent::Pause);
    recorder.waitForSnapshots();
    const QString path = recorder.diskPath(recorder.summaryPath());
    const QByteArray before = readBytes(path);
    QVERIFY(decode1251(before).contains("Пауз: 1"));

    QVERIFY(disk.fill());
    for (int i = 0; i < 3; ++i) {
        m_clock.advance(10);
        recorder.RecordLinkEvent(LinkEvent::LinkLoss);
    }
    recorder.waitForSnapshots();
    QCOMPARE(readBytes(path), before); // never emptied, never half written
    // Told once for the snapshots and once for the summary, in Russian, with the paths.
    QCOMPARE(m_reported.size(), 2);
    for (const QString& message : std::as_const(m_reported))
        QVERIFY2(message.contains(disk.path()) && message.endsWith("нет места на диске"),
                 qPrintable(message));
    QCOMPARE(QDir(recorder.diskPath(recorder.RecordingFolder())).entryList({"*.tmp*", "*~"}),
             QStringList{});

    // Room again: the stop writes the whole summary, the lost snapshots marked and counted.
    disk.free();
    m_clock.advance(10);
    recorder.StopRecording();
    const QStringList lines = decode1251(readBytes(path)).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6 + 8 + 1);
    QCOMPARE(lines.filter(AlarmRecorder::LostMark).size(), 3);
    QVERIFY(lines.contains("Разрывов связи: 3"));
    QCOMPARE(lines.last(), "Не сохранено снимков: 3");
}

// Root passes every permission check, so the writing runs on this thread with root's
// override dropped.
void AlarmRecorderTest::readOnlyFolderIsReportedInRussianOnce() {
    QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::ExeOther));
    {
        ScopedUnprivileged unprivileged;
        QVERIFY(unprivileged.effective());
        AlarmRecorder& recorder = makeRecorder(false);
        recorder.StartRecording();
        m_clock.advance(10);
        recorder.RecordLinkEvent(LinkEvent::Pause);
        recorder.StopRecording();
    }
    QVERIFY(QFile::setPermissions(m_dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(m_reported.size(), 1); // the folder; what cannot go into it says the same
    QVERIFY2(m_reported[0].contains(QDir::toNativeSeparators(m_dir.path())) &&
                 m_reported[0].endsWith("нет прав на запись"),
             qPrintable(m_reported[0]));
    QVERIFY(m_recorder->problems().size() > 1);
}

void AlarmRecorderTest::namesStayUniqueWithinOneMillisecond() {
    AlarmRecorder& recorder = makeRecorder();
    recorder.StartRecording();
    recorder.RecordEvent("Норма");
    recorder.RecordEvent("Норма");
    recorder.RecordEvent("Норма");
    QCOMPARE(labelsOf(recorder.RecordingIndex()),
             (QStringList{"Начало записи", "Норма", "Норма (2)", "Норма (3)"}));
    QCOMPARE(filesIn(m_dir.filePath(recorder.RecordingFolder()), "*.png").size(), 4);
}

void AlarmRecorderTest::wallClockStepsMoveNamesNotDurations_data() {
    QTest::addColumn<qint64>("stepMs");  // the wall clock alone, as NTP sets it
    QTest::addColumn<qint64>("afterMs"); // time that passes after the step
    QTest::newRow("hour forward") << qint64(3'600'000) << qint64(2'000);
    QTest::newRow("hour back") << qint64(-3'600'000) << qint64(2'000);
    QTest::newRow("hour back onto an earlier name") << qint64(-3'600'000) << qint64(3'600'000);
}

// A recording through a step of the wall clock: whatever a person reads (names, the report's
// start and stop, the CSV's clock column) follows the wall clock; the names stay unique and the
// summary lists them in the order of the events; what measures time (offsets, the duration,
// the files' millisecond columns) follows the monotonic clock.
void AlarmRecorderTest::wallClockStepsMoveNamesNotDurations() {
    QFETCH(qint64, stepMs);
    QFETCH(qint64, afterMs);
    TelemetryTable telemetry;
    const ScaleTables tables;
    telemetry.StoreFrame(2, 0x55, 2 << 5 | 1); // average 0x155, normal mode
    AlarmRecorder& recorder = makeRecorder();
    recorder.files().setDetector(&telemetry, &tables, nullptr, [] { return true; });
    auto signalFrame = [&] {
        telemetry.StoreFrame(1, 0x60, 1 << 5 | 1);
        recorder.files().TelemetryFrame(1, telemetry, momentNow(m_clock));
    };
    const QDateTime start = m_clock.nowLocal();

    recorder.StartRecording();
    m_clock.advance(10'000);
    signalFrame();
    recorder.RecordEvent("Норма");
    m_clock.stepWall(stepMs);
    m_clock.advance(afterMs);
    signalFrame();
    recorder.RecordEvent("Норма");
    m_clock.advance(5'000);
    recorder.StopRecording();

    const QDateTime first = start.addMSecs(10'000);
    const QDateTime second = start.addMSecs(10'000 + stepMs + afterMs);
    const QString secondLabel = first == second ? "Норма (2)" : "Норма";
    QCOMPARE(recorder.RecordingFolder(), recording::FolderName(start));
    const QStringList index = recorder.RecordingIndex().mid(0, 4);
    QCOMPARE(index, (QStringList{recording::SnapshotName(start, "Начало записи"),
                                 recording::SnapshotName(first, "Норма"),
                                 recording::SnapshotName(second, secondLabel),
                                 recording::SnapshotName(start.addMSecs(15'000 + stepMs + afterMs),
                                                         "Остановка записи")}));
    QCOMPARE(filesIn(m_dir.filePath(recorder.RecordingFolder()), "*.png").size(), 4);

    const RecordingReportData& report = recorder.lastReport();
    QCOMPARE(report.start, start);
    QCOMPARE(report.stop, start.addMSecs(15'000 + stepMs + afterMs));
    QCOMPARE(report.durationMs, 15'000 + afterMs);
    QList<qint64> offsets;
    QList<QDateTime> moments;
    for (const ReportEvent& e : report.events) {
        offsets << e.ms;
        moments << e.at;
    }
    QCOMPARE(offsets, (QList<qint64>{0, 10'000, 10'000 + afterMs, 15'000 + afterMs}));
    QCOMPARE(moments,
             (QList<QDateTime>{start, first, second, start.addMSecs(15'000 + stepMs + afterMs)}));

    // The files: the capture names its start, both count milliseconds monotonically; the
    // CSV's clock column shows the wall clock.
    const QStringList capture = QString::fromUtf8(readBytes(report.capturePath)).split('\n');
    QCOMPARE(capture.value(1), "# start " + recording::Stamp(start));
    QCOMPARE(capture.value(2).section(' ', 0, 0), QString::number(10'000));
    QCOMPARE(capture.value(3).section(' ', 0, 0), QString::number(10'000 + afterMs));
    const QStringList csv = QString::fromUtf8(readBytes(report.csvPath)).split('\n');
    QCOMPARE(csv.value(1).section(',', 0, 1),
             QString::number(10'000) + ',' + first.time().toString("HH:mm:ss.zzz"));
    QCOMPARE(csv.value(2).section(',', 0, 1),
             QString::number(10'000 + afterMs) + ',' + second.time().toString("HH:mm:ss.zzz"));
}

// One fixed moment and its name in the tests' time zone (Moscow, UTC+3 all year), so that a
// name taken in UTC shows.
void AlarmRecorderTest::namesAreLocalTime() {
    if (qgetenv("TZ") != "Europe/Moscow")
        QSKIP("run through CTest, which sets TZ=Europe/Moscow");
    m_clock =
        ManualClock(QDateTime(QDate(2026, 12, 13), QTime(6, 7, 8, 9), Qt::UTC).toMSecsSinceEpoch());
    AlarmRecorder& recorder = makeRecorder();
    recorder.StartRecording();
    QCOMPARE(recorder.RecordingFolder(), "2026-12-13 09'07'08");
    QCOMPARE(recorder.RecordingIndex(), QStringList{"2026-12-13 09'07'08.009 Начало записи.png"});
}

// A burst faster than the writer: at most PendingSnapshotLimit pictures wait; a capture that
// finds no room within QueueWaitMs is recorded as lost instead of growing the queue.
void AlarmRecorderTest::fullQueueDropsTheSnapshotAndSaysSo() {
    AlarmRecorder& recorder = makeRecorder(true);
    m_source->hold();
    recorder.StartRecording();
    const int burst = AlarmRecorder::PendingSnapshotLimit + 3;
    for (int i = 0; i < burst; ++i) {
        m_clock.advance(1);
        recorder.RecordEvent(QStringLiteral("Превышение ПП %1").arg(i + 1));
    }
    QVERIFY(recorder.pendingSnapshots() <= AlarmRecorder::PendingSnapshotLimit);
    QVERIFY(m_source->captures() < burst + 1);
    m_source->release();
    recorder.StopRecording();
    const int lost = recorder.counters().LostSnapshotCount;
    QVERIFY(lost > 0);
    QCOMPARE(m_source->captures() + lost, burst + 2);
    QCOMPARE(recorder.RecordingIndex().filter(AlarmRecorder::LostMark).size(), lost);
    QCOMPARE(m_reported.size(), 1);
    QVERIFY2(m_reported[0].contains("очередь записи переполнена"), qPrintable(m_reported[0]));
    QCOMPARE(filesIn(m_dir.filePath(recorder.RecordingFolder()), "*.png").size(),
             m_source->captures());
}

void AlarmRecorderTest::logHasEverySnapshotAndTheSummary() {
    const QString logPath = m_dir.filePath("VelmoraTuner.log");
    {
        QFile file(logPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    EventLog log(m_clock, logPath);
    log.StartLog();
    AlarmRecorder recorder(m_clock, *m_source, m_state, &log, false);
    recorder.setBaseDirectory(m_dir.path());
    recorder.StartRecording();
    m_clock.advance(1000);
    recorder.RecordEvent("Норма");
    recorder.StopRecording();

    const QString text = decode1251(readBytes(logPath));
    const QString sep = QDir::separator();
    QVERIFY(text.contains("12:34:56.789  2024-05-01 12'34'56" + sep +
                          "2024-05-01 12'34'56.789 Начало записи.png\n"));
    QVERIFY(text.contains("12:34:57.789  2024-05-01 12'34'56" + sep +
                          "2024-05-01 12'34'57.789 Норма.png\n"));
    const QString summary = "12:34:57.789  2024-05-01 12'34'56" + sep +
                            "2024-05-01 12'34'56.789 Содержание.txt\n" +
                            "2024-05-01 12'34'56.789 Начало записи.png\r\n";
    QVERIFY2(text.contains(summary), qPrintable(text));
    QVERIFY(text.endsWith("Неисправностей: 0\r\n\n"));
}

QTEST_GUILESS_MAIN(AlarmRecorderTest)
#include "tst_alarm_recorder.moc"
