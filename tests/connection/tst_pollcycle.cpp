#include "RecordingView.h"
#include "TelemetryFrames.h"
#include "common/Clock.h"
#include "connection/LineTimeline.h"
#include "connection/MemoryChannel.h"
#include "connection/PollCycle.h"
#include "log/EventLog.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

namespace {

// One complete telemetry cycle: codes 2 to 7, Power last, for a detector with cs = 1.
QByteArray fullCycle() {
    return telemetryFrame(2, 0x55, 0x01) + telemetryFrame(3, 10, 10) + telemetryFrame(4, 10, 9) +
           telemetryFrame(5, 0x05, 0x01) + telemetryFrame(6, 0x00, 0x11) +
           telemetryFrame(7, 0x90, 0x11);
}

QByteArray signalFrame() {
    return telemetryFrame(1, 0x58, 0x02);
}

// A complete cycle of another model: cs = 0, dev = 1 (nothing a command can change).
QByteArray otherModelCycle() {
    return telemetryFrame(2, 0x55, 0x01) + telemetryFrame(3, 10, 10) + telemetryFrame(4, 10, 9) +
           telemetryFrame(5, 0x05, 0x01) + telemetryFrame(6, 0x01, 0x01) +
           telemetryFrame(7, 0x90, 0x11);
}

struct Rig {
    ManualClock clock{1'000'000};
    MemoryChannel channel;
    RecordingView view;
    PollCycle cycle{channel, clock, view};

    bool feed(const QByteArray& bytes) {
        channel.push(bytes);
        return cycle.Recv();
    }
    // Runs ticks until the channel is drained.
    void drain() {
        while (channel.bytesAvailable() > 0)
            cycle.Tick();
    }
    void identify() {
        channel.push(fullCycle() + signalFrame());
        drain();
        QCOMPARE(cycle.state(), EDevWork);
        cycle.clearReannounceRequest(); // as the recording does with it
        view.calls.clear();
    }
};

} // namespace

class PollCycleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void frameSplitAcrossReads();
    void streams_data();
    void streams();
    void carriedBytesWaitForTheNextRead();
    void cycleRule_data();
    void cycleRule();
    void statesFollowCyclesAndSignals();
    void pauseThenReturn();
    void pauseThenLoss_data();
    void pauseThenLoss();
    void hangInDetect();
    void reselectWhileNobodyAnswers();
    void alignmentAndSettingsChange();
    void sendOnlyAfterTelemetryOneFramePerTick();
    void refusedWritesGoOutAgain();
    void linkResetForgetsEveryCommand();
    void lostMidCycleNeedsAWholeCycleAgain();
    void resetForgetsCommandsWhateverTheDisplaysDo_data();
    void resetForgetsCommandsWhateverTheDisplaysDo();
    void afterAPauseOnlyTheSameModelGetsCommands_data();
    void afterAPauseOnlyTheSameModelGetsCommands();
    void errorInReactionIsShownAndCycleGoesOn();
    void throwingReactionLosesNoFrameAndKeepsTheBuffer();
    void frameObserverSeesEveryGoodFrameBeforeItsReaction();
    void framesArePlacedOnTheLine_data();
    void framesArePlacedOnTheLine();
    void framesOfBatchedReadsAreSpreadOverTheirBatch();
    void framesOfAPacedReadCarryTheirOwnMoments();
    void arbitraryBytesNeverBreakTheBuffer();
    void wallClockStepsDoNotMoveTheSupervision();
    void logLines();
};

void PollCycleTest::frameSplitAcrossReads() {
    Rig rig;
    QVERIFY(!rig.feed(QByteArray::fromHex("0041")));
    QCOMPARE(rig.cycle.carriedBytes(), 2);
    QVERIFY(rig.feed(QByteArray::fromHex("5596")));
    QCOMPARE(rig.cycle.telemetry().aver(), 341u);
    QCOMPARE(rig.cycle.carriedBytes(), 0);
}

void PollCycleTest::streams_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("reactions");
    QTest::addColumn<int>("carried");
    QTest::newRow("two frames") << QByteArray::fromHex("004155960026587E")
                                << QStringList{"ReactToAverage", "ShowSignal"} << 0;
    QTest::newRow("lead byte lost") << QByteArray::fromHex("415596"
                                                           "0026587E")
                                    << QStringList{"ShowSignal"} << 0;
    QTest::newRow("all zero") << QByteArray::fromHex("00000000") << QStringList{} << 3;
    QTest::newRow("frame inside a rejected candidate") << QByteArray::fromHex("00"
                                                                              "0026587E")
                                                       << QStringList{"ShowSignal"} << 0;
    QTest::newRow("bad checksum then good") << QByteArray::fromHex("00415597"
                                                                   "00415596")
                                            << QStringList{"ReactToAverage"} << 0;
    QTest::newRow("ends inside a frame") << QByteArray::fromHex("00415596"
                                                                "002658")
                                         << QStringList{"ReactToAverage"} << 3;
}

void PollCycleTest::streams() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, reactions);
    QFETCH(int, carried);
    Rig rig;
    rig.feed(bytes);
    QStringList seen;
    for (const QString& c : rig.view.calls)
        if (c == "ReactToAverage" || c == "ShowSignal")
            seen << c;
    QCOMPARE(seen, reactions);
    QCOMPARE(rig.cycle.carriedBytes(), carried);
}

void PollCycleTest::carriedBytesWaitForTheNextRead() {
    Rig rig;
    rig.feed(QByteArray::fromHex("002658"));
    QVERIFY(!rig.cycle.Recv()); // a read of nothing
    QCOMPARE(rig.cycle.carriedBytes(), 3);
    QVERIFY(rig.feed(QByteArray::fromHex("7E")));
    QCOMPARE(rig.cycle.telemetry().sig(), 600u);
}

void PollCycleTest::cycleRule_data() {
    QTest::addColumn<QList<unsigned>>("codes");
    QTest::addColumn<bool>("identified");
    QTest::newRow("2..7") << QList<unsigned>{2, 3, 4, 5, 6, 7} << true;
    QTest::newRow("3..7, sum 25") << QList<unsigned>{3, 4, 5, 6, 7} << false;
    // Kinds count, not the sum of the codes: repeats never stand in for a missing code.
    QTest::newRow("six 6 then 7, sum 43") << QList<unsigned>{6, 6, 6, 6, 6, 6, 7} << false;
    QTest::newRow("no Identity, sum 30") << QList<unsigned>{2, 3, 4, 5, 2, 3, 4, 7} << false;
    QTest::newRow("repeats and all kinds") << QList<unsigned>{2, 2, 3, 4, 4, 5, 6, 6, 7} << true;
    QTest::newRow("signals interleaved")
        << QList<unsigned>{1, 2, 1, 3, 1, 4, 1, 5, 0, 6, 1, 7} << true;
    QTest::newRow("short cycle then full") << QList<unsigned>{3, 7, 2, 3, 4, 5, 6, 7} << true;
    QTest::newRow("sum cleared at every Power") << QList<unsigned>{2, 3, 4, 7, 5, 6, 7} << false;
}

void PollCycleTest::cycleRule() {
    QFETCH(QList<unsigned>, codes);
    QFETCH(bool, identified);
    Rig rig;
    int writes = 0;
    rig.cycle.setOnIdentified([&] { ++writes; });
    QByteArray bytes;
    for (unsigned code : codes)
        bytes += telemetryFrame(code, 0x10, 0x01);
    rig.feed(bytes);
    QCOMPARE(rig.cycle.state(), identified ? EDevDetect : EDevNone);
    QCOMPARE(rig.view.count("IdentifyDetector"), identified ? 1 : 0);
    QCOMPARE(writes, identified ? 1 : 0);
    QCOMPARE(rig.cycle.reannounceRequest(), identified);
}

void PollCycleTest::statesFollowCyclesAndSignals() {
    Rig rig;
    rig.feed(signalFrame());
    QCOMPARE(rig.cycle.state(), EDevNone);
    rig.feed(fullCycle());
    QCOMPARE(rig.cycle.state(), EDevDetect);
    rig.feed(fullCycle());
    QCOMPARE(rig.cycle.state(), EDevParams);
    rig.feed(signalFrame());
    QCOMPARE(rig.cycle.state(), EDevWork);
    QCOMPARE(rig.view.count("IdentifyDetector"), 1);
}

void PollCycleTest::pauseThenReturn() {
    Rig rig;
    rig.identify();
    rig.clock.advance(2500);
    QVERIFY(!rig.cycle.Recv());
    QCOMPARE(rig.cycle.state(), EDevWork); // strictly more than 2.5 s
    rig.clock.advance(100);
    QVERIFY(!rig.cycle.Recv());
    QCOMPARE(rig.cycle.state(), EDevPause);
    QCOMPARE(rig.cycle.telemetry().state(), unsigned(ModePause));
    QCOMPARE(rig.cycle.telemetry().previousState(), unsigned(ModeNormal));
    QVERIFY(rig.view.calls.contains("ShowMode(7)"));
    QVERIFY(rig.feed(telemetryFrame(5, 0x05, 0x01)));
    QCOMPARE(rig.cycle.state(), EDevWork);
    QVERIFY(!rig.cycle.reannounceRequest()); // only while recording
}

void PollCycleTest::pauseThenLoss_data() {
    QTest::addColumn<bool>("recording");
    QTest::newRow("not recording") << false;
    QTest::newRow("recording") << true;
}

void PollCycleTest::pauseThenLoss() {
    QFETCH(bool, recording);
    Rig rig;
    rig.identify();
    rig.view.recording = recording;
    rig.clock.advance(2600);
    rig.cycle.Recv();
    QCOMPARE(rig.cycle.state(), EDevPause);
    rig.clock.advance(3500);
    rig.cycle.Recv();
    QCOMPARE(rig.cycle.state(), EDevPause); // the loss counts from the pause, strictly
    rig.clock.advance(100);
    rig.cycle.Recv();
    QCOMPARE(rig.cycle.state(), EDevNone);
    QCOMPARE(rig.cycle.telemetry().state(), unsigned(ModeNoLink));
    QCOMPARE(rig.view.count("ShowLinkReset"), 1);
    QVERIFY(rig.view.calls.contains("SetNote(4)"));
    QCOMPARE(rig.view.count("Record(Pause)"), recording ? 1 : 0);
    QCOMPARE(rig.view.count("Record(Потеря связи)"), recording ? 1 : 0);
    // Nobody answers now: the port is selected again every 1.2 s.
    rig.clock.advance(1300);
    rig.cycle.Recv();
    QCOMPARE(rig.view.count("ReselectPort"), 1);
}

void PollCycleTest::hangInDetect() {
    Rig rig;
    rig.feed(fullCycle());
    QCOMPARE(rig.cycle.state(), EDevDetect);
    rig.clock.advance(12001); // one gap longer than 12 s, as after a suspend
    QVERIFY(!rig.cycle.Recv());
    QCOMPARE(rig.cycle.state(), EDevNone);
    QCOMPARE(rig.view.count("ShowLinkReset"), 1);
}

void PollCycleTest::reselectWhileNobodyAnswers() {
    Rig rig;
    int reopened = 0;
    rig.view.onReselect = [&] { ++reopened; };
    rig.clock.advance(1200);
    rig.cycle.Recv();
    QCOMPARE(reopened, 0);
    rig.clock.advance(1);
    rig.channel.push(fullCycle());
    QVERIFY(!rig.cycle.Recv()); // supervision acted: nothing read in this tick
    QCOMPARE(reopened, 1);
    QVERIFY(rig.cycle.Recv());
    QCOMPARE(rig.cycle.state(), EDevDetect);
}

void PollCycleTest::alignmentAndSettingsChange() {
    Rig rig;
    rig.identify();
    rig.view.recording = true;
    rig.feed(telemetryFrame(2, 0x55, 0x01 | (2 << 2)));
    QCOMPARE(rig.view.calls.mid(0, 3),
             (QStringList{"ActivateAlignmentPage", "ReactToAverage", "Record(Юстировка)"}));
    rig.view.calls.clear();
    rig.feed(telemetryFrame(2, 0x55, 0x01 | (2 << 2))); // no change: nothing
    QCOMPARE(rig.view.count("ActivateAlignmentPage"), 0);
    rig.feed(telemetryFrame(2, 0x55, 0x01 | (4 << 2)));
    QCOMPARE(rig.view.count("Record(Изменились настройки)"), 1);

    // A pause that ends while recording announces the condition again.
    rig.clock.advance(2600);
    rig.cycle.Recv();
    rig.view.calls.clear();
    rig.feed(telemetryFrame(2, 0x55, 0x01 | (4 << 2)));
    QCOMPARE(rig.view.count("Record(Юстировка)"), 1);
    QVERIFY(!rig.cycle.reannounceRequest());
}

void PollCycleTest::sendOnlyAfterTelemetryOneFramePerTick() {
    Rig rig;
    rig.identify(); // cs = 1
    rig.cycle.commands().EncodeModeCommand(1, 10, 0, 0);
    rig.cycle.commands().EncodeThresholdCommand(12, 20, 3);
    rig.cycle.Tick(); // nothing received: nothing sent
    QCOMPARE(rig.channel.written(), QByteArray());
    for (int i = 0; i < 8; ++i) {
        rig.channel.push(signalFrame() + signalFrame());
        rig.cycle.Tick();
        QCOMPARE(rig.channel.written().size(), 3 * std::min(i + 1, 6));
    }
    QCOMPARE(rig.channel.written(), QByteArray::fromHex("018A8B018A8B018A8B"
                                                        "2CF4A02CF4A02CF4A0"));
    // The detector's telemetry matches the mode command but not the thresholds: only the
    // threshold command goes out again after the next complete cycle.
    rig.channel.clearWritten();
    rig.channel.push(fullCycle());
    rig.cycle.Tick();
    QCOMPARE(rig.cycle.state(), EDevParams);
    QVERIFY(!rig.cycle.commands().slot(CommandCode::Mode).awaiting);
    QCOMPARE(rig.channel.written(), QByteArray::fromHex("2CF4A0"));
}

// The port refuses a frame while its queue is full; nothing is lost: the command goes out
// again, and a port that went away takes nothing and stops nothing.
void PollCycleTest::refusedWritesGoOutAgain() {
    Rig rig;
    rig.identify(); // cs = 1
    rig.cycle.commands().EncodeThresholdCommand(12, 20, 3);
    rig.channel.refuseWrites(3); // every send of this cycle
    for (int i = 0; i < 3; ++i) {
        rig.channel.push(signalFrame());
        rig.cycle.Tick();
    }
    QCOMPARE(rig.channel.written(), QByteArray());
    // The detector's next complete cycle does not show the thresholds: they go out again.
    for (const QByteArray& received : {fullCycle(), signalFrame(), signalFrame()}) {
        rig.channel.push(received);
        rig.cycle.Tick();
    }
    QCOMPARE(rig.channel.written(), QByteArray::fromHex("2CF4A02CF4A02CF4A0"));

    rig.channel.clearWritten();
    rig.channel.close();
    rig.channel.push(fullCycle() + signalFrame());
    rig.cycle.Tick();
    QCOMPARE(rig.channel.written(), QByteArray());
    QVERIFY(rig.cycle.commands().slot(CommandCode::Threshold).awaiting);
}

void PollCycleTest::linkResetForgetsEveryCommand() {
    Rig rig;
    rig.identify();
    rig.cycle.commands().EncodeModeCommand(1, 10, 1, 0);
    rig.cycle.commands().EncodeSectionCommand(0, 1, 10, 2);
    rig.cycle.commands().EncodePositionCommand(2, 15);
    rig.cycle.setState(EDevNone); // a port change, as cbComPortChange does it
    rig.cycle.ResetLink();
    QCOMPARE(rig.view.calls,
             (QStringList{"ShowLinkReset", "ShowMode(6)", "SetNote(4)", "UpdatePages(0)"}));
    QVERIFY(!rig.cycle.commands().HasPendingCommands());
    // Whoever answers next, before and after its identification, gets nothing.
    rig.channel.push(signalFrame() + otherModelCycle() + signalFrame() + otherModelCycle());
    rig.drain();
    QCOMPARE(rig.cycle.state(), EDevParams);
    QCOMPARE(rig.channel.written(), QByteArray());
}

namespace {
// Displays that misbehave while the link is reset: one fails, one asks for a command (as a page
// left on the way could) from the table that is being zeroed.
class ResettingView : public RecordingView {
public:
    PollCycle* cycle = nullptr;
    bool failing = false;
    void ShowLinkReset() override {
        if (failing)
            throw std::runtime_error("display failed");
    }
    void UpdatePages(DeviceState) override { cycle->commands().RequestNormalMode(); }
};
} // namespace

void PollCycleTest::resetForgetsCommandsWhateverTheDisplaysDo_data() {
    QTest::addColumn<bool>("failing");
    QTest::newRow("a display asks for a command") << false;
    QTest::newRow("a display fails") << true;
}

void PollCycleTest::resetForgetsCommandsWhateverTheDisplaysDo() {
    QFETCH(bool, failing);
    ManualClock clock;
    MemoryChannel channel;
    ResettingView view;
    PollCycle cycle(channel, clock, view);
    view.cycle = &cycle;
    channel.push(fullCycle() + signalFrame());
    cycle.Tick();
    QCOMPARE(cycle.state(), EDevWork);
    cycle.commands().EncodeThresholdCommand(12, 20, 3);
    view.failing = failing;
    cycle.setState(EDevNone);
    try {
        cycle.ResetLink();
    } catch (const std::runtime_error&) {
        QVERIFY(failing);
    }
    QVERIFY(!cycle.commands().HasPendingCommands());
    QVERIFY(!cycle.commands().slot(CommandCode::Threshold).awaiting);
    QVERIFY(!cycle.commands().slot(CommandCode::Mode).awaiting);
    QCOMPARE(cycle.cycleKinds(), 0u);
}

void PollCycleTest::lostMidCycleNeedsAWholeCycleAgain() {
    // Lost after codes 2..6 of a cycle; the first Power frame after the return must not
    // identify a detector on the zeroed table.
    Rig rig;
    rig.identify();
    rig.channel.push(fullCycle().left(20));
    rig.drain();
    rig.clock.advance(2600);
    rig.cycle.Recv();
    rig.clock.advance(3600);
    rig.cycle.Recv();
    QCOMPARE(rig.cycle.state(), EDevNone);
    QCOMPARE(rig.cycle.cycleKinds(), 0u);
    rig.view.calls.clear();
    rig.channel.push(signalFrame() + telemetryFrame(7, 0x90, 0x11));
    rig.drain();
    QCOMPARE(rig.cycle.state(), EDevNone);
    QCOMPARE(rig.view.count("IdentifyDetector"), 0);
    rig.channel.push(fullCycle());
    rig.drain();
    QCOMPARE(rig.cycle.state(), EDevDetect);
    QCOMPARE(rig.cycle.telemetry().cs(), 1u);
}

void PollCycleTest::afterAPauseOnlyTheSameModelGetsCommands_data() {
    QTest::addColumn<bool>("sameModel");
    QTest::newRow("same detector") << true;
    QTest::newRow("another model") << false;
}

void PollCycleTest::afterAPauseOnlyTheSameModelGetsCommands() {
    QFETCH(bool, sameModel);
    Rig rig;
    rig.identify();
    rig.cycle.commands().EncodeSectionCommand(0, 1, 10, 2);
    rig.clock.advance(2600);
    rig.cycle.Recv();
    QCOMPARE(rig.cycle.state(), EDevPause);
    // Telemetry returns: until a complete cycle shows the model, nothing goes out.
    rig.channel.push(signalFrame() + signalFrame());
    rig.drain();
    QCOMPARE(rig.cycle.state(), EDevWork);
    QVERIFY(!rig.cycle.sendingAllowed());
    QCOMPARE(rig.channel.written(), QByteArray());
    rig.channel.push((sameModel ? fullCycle() : otherModelCycle()) + signalFrame());
    rig.drain();
    if (sameModel) {
        QCOMPARE(rig.cycle.state(), EDevWork);
        QCOMPARE(rig.channel.written(), QByteArray::fromHex("44CA8E"));
    } else {
        // Another detector: the link is reset, its commands forgotten, and it is identified
        // afresh by its next complete cycle.
        QCOMPARE(rig.cycle.state(), EDevNone);
        QCOMPARE(rig.view.count("ShowLinkReset"), 1);
        rig.channel.push(otherModelCycle() + signalFrame() + signalFrame());
        rig.drain();
        QCOMPARE(rig.cycle.state(), EDevWork);
        QCOMPARE(rig.view.count("IdentifyDetector"), 1);
        QCOMPARE(rig.channel.written(), QByteArray());
    }
}

namespace {
class ThrowingView : public RecordingView {
public:
    void ShowSignal(const LineMoment&) override { throw std::runtime_error("деление на ноль"); }
};
} // namespace

void PollCycleTest::errorInReactionIsShownAndCycleGoesOn() {
    ManualClock clock;
    MemoryChannel channel;
    ThrowingView view;
    PollCycle cycle(channel, clock, view);
    channel.push(signalFrame());
    cycle.Tick();
    QCOMPARE(view.calls.last(), QStringLiteral("Error(деление на ноль)"));
    channel.push(fullCycle());
    cycle.Tick();
    QCOMPARE(cycle.state(), EDevDetect);
}

void PollCycleTest::throwingReactionLosesNoFrameAndKeepsTheBuffer() {
    // A throwing Signal reaction with 96 bytes behind its frame in the same read, then a read
    // of 100 more: the buffer must never take more than its free room, and the frames after
    // the throwing one are still handled.
    ManualClock clock;
    MemoryChannel channel;
    ThrowingView view;
    PollCycle cycle(channel, clock, view);
    channel.push(QByteArray::fromHex("0026587E") + QByteArray(96, char(0xFF)));
    cycle.Tick();
    QCOMPARE(view.count("Error(деление на ноль)"), 1);
    QVERIFY(cycle.carriedBytes() <= PollCycle::MaxCarried);
    channel.push(QByteArray(100, char(0xFF)));
    cycle.Tick();
    QVERIFY(cycle.carriedBytes() <= PollCycle::MaxCarried);

    channel.push(signalFrame() + telemetryFrame(3, 10, 10) + signalFrame() +
                 telemetryFrame(4, 10, 9));
    cycle.Tick();
    QCOMPARE(view.count("ReactToSensitivity"), 1);
    QCOMPARE(view.count("ReactToSection"), 1);
    QCOMPARE(view.count("Error(деление на ноль)"), 2); // one box for the read, not one per frame
}

void PollCycleTest::wallClockStepsDoNotMoveTheSupervision() {
    ManualClock clock;
    MemoryChannel channel;
    RecordingView view;
    PollCycle cycle(channel, clock, view);
    channel.push(fullCycle() + signalFrame());
    cycle.Tick();
    QCOMPARE(cycle.state(), EDevWork);
    for (const qint64 step : {3'600'000LL, -7'200'000LL}) {
        clock.stepWall(step); // an hour forward, then two back
        clock.advance(100);
        QVERIFY(!cycle.Recv());
        QCOMPARE(cycle.state(), EDevWork);
    }
    clock.advance(2'500);
    cycle.Recv();
    QCOMPARE(cycle.state(), EDevPause); // 2.6 s of real silence, whatever the wall clock said
}

void PollCycleTest::frameObserverSeesEveryGoodFrameBeforeItsReaction() {
    Rig rig;
    QStringList seen;
    rig.cycle.setFrameObserver([&](unsigned code, const LineMoment&) {
        seen << QStringLiteral("frame %1 before %2 calls").arg(code).arg(rig.view.calls.size());
    });
    rig.channel.push(QByteArray::fromHex("00FF") + signalFrame() + QByteArray::fromHex("0001") +
                     telemetryFrame(3, 10, 10));
    rig.drain();
    QCOMPARE(seen, (QStringList{"frame 1 before 0 calls", "frame 3 before 1 calls"}));
}

namespace {
// A read the timeline is told of: when, the bytes it took, the bytes left waiting.
struct TimelineRead {
    qint64 atMs = 0, bytes = 0, waiting = 0;
};
// Reads of `bytes` every `everyMs` from `fromMs` to `toMs`: a line at a steady pace.
QList<TimelineRead> steady(qint64 fromMs, qint64 toMs, qint64 everyMs, qint64 bytes) {
    QList<TimelineRead> reads;
    for (qint64 at = fromMs; at <= toMs; at += everyMs)
        reads << TimelineRead{at, bytes, 0};
    return reads;
}
} // namespace

Q_DECLARE_METATYPE(TimelineRead)

void PollCycleTest::framesArePlacedOnTheLine_data() {
    QTest::addColumn<QList<TimelineRead>>("before");
    QTest::addColumn<TimelineRead>("read");
    QTest::addColumn<QList<qint64>>("bytesAfter"); // of each frame's last byte in the read
    QTest::addColumn<QList<qint64>>("expectedMs");
    // 20 bytes every 20 ms: one byte a millisecond, a frame every 4 ms.
    const QList<TimelineRead> paced = steady(0, 300, 20, 20);
    QTest::newRow("pace not yet known: as fast as the line")
        << QList<TimelineRead>{} << TimelineRead{1000, 12, 0} << QList<qint64>{8, 4, 0}
        << QList<qint64>{999, 999, 1000};
    QTest::newRow("at the pace measured")
        << paced << TimelineRead{320, 20, 0} << QList<qint64>{16, 12, 8, 4, 0}
        << QList<qint64>{304, 308, 312, 316, 320};
    QTest::newRow("what still waits came later")
        << paced << TimelineRead{328, 20, 8} << QList<qint64>{16, 0} << QList<qint64>{304, 320};
    QTest::newRow("a silence is not the pace")
        << paced + steady(2300, 2400, 20, 20) << TimelineRead{2420, 20, 0} << QList<qint64>{16, 0}
        << QList<qint64>{2404, 2420};
    QTest::newRow("never faster than 57600 baud")
        << steady(0, 300, 20, 400) << TimelineRead{320, 8, 0} << QList<qint64>{4, 0}
        << QList<qint64>{319, 320};
    QTest::newRow("never before the frame placed before")
        << paced << TimelineRead{305, 20, 0} << QList<qint64>{16, 0} << QList<qint64>{300, 305};
}

void PollCycleTest::framesArePlacedOnTheLine() {
    QFETCH(QList<TimelineRead>, before);
    QFETCH(TimelineRead, read);
    QFETCH(QList<qint64>, bytesAfter);
    QFETCH(QList<qint64>, expectedMs);
    // The wall clock stands anywhere else: a moment keeps the read's offset between the two.
    constexpr qint64 WallOffset = 1'765'440'000'000;
    LineTimeline timeline;
    for (const TimelineRead& r : before) {
        timeline.beginRead({r.atMs, r.atMs + WallOffset}, r.bytes, r.waiting);
        timeline.place(0);
    }
    timeline.beginRead({read.atMs, read.atMs + WallOffset}, read.bytes, read.waiting);
    QList<qint64> placed;
    for (qint64 after : bytesAfter) {
        const LineMoment at = timeline.place(after);
        QCOMPARE(at.wallMs - at.ms, WallOffset);
        placed << at.ms;
    }
    QCOMPARE(placed, expectedMs);
}

// A hidden window's reads come a quarter of a second apart, more or less, and each batch is
// read in parts of a read's size, the rest still waiting: the gaps are the batches' pace, not
// silences, and the line's pace is what was received over the time, however a batch was cut.
// Here the line brings a byte a millisecond; the batches are 300, 250 and 250 ms apart.
void PollCycleTest::framesOfBatchedReadsAreSpreadOverTheirBatch() {
    LineTimeline timeline;
    timeline.setLongestPacedGapMs(receive_pace::longestPacedGapMs(receive_pace::NoWake));
    // A batch read at `atMs` in parts of 100 bytes; the moments of each part's last frame.
    const auto batch = [&](qint64 atMs, qint64 bytes) {
        QList<qint64> placed;
        for (qint64 left = bytes; left > 0; left -= 100) {
            const qint64 part = std::min<qint64>(left, 100);
            timeline.beginRead({atMs, atMs}, part, left - part);
            placed << timeline.place(0).ms;
        }
        return placed;
    };
    batch(0, 300);
    batch(300, 300);
    batch(550, 250);
    timeline.beginRead({800, 800}, 100, 150);
    // The first frame of the batch ended 246 bytes before the batch's last byte.
    QCOMPARE(timeline.place(96).ms, 554);
    QCOMPARE(timeline.place(0).ms, 650);
    timeline.beginRead({800, 800}, 100, 50);
    QCOMPARE(timeline.place(0).ms, 750);
    timeline.beginRead({800, 800}, 50, 0);
    QCOMPARE(timeline.place(0).ms, 800);
    QCOMPARE(timeline.byteMs(), 1.0);
}

// Through the cycle: every frame of a read reaches the frame observer and its reaction with its
// own moment, a frame cut by the read's end included; the wall clock, stepped apart from the
// monotonic count, gives the same moments by its own reading.
void PollCycleTest::framesOfAPacedReadCarryTheirOwnMoments() {
    Rig rig;
    rig.clock.stepWall(-3'600'000);
    const qint64 wallOffset = rig.clock.wallMs() - rig.clock.nowMs();
    QList<LineMoment> observed;
    rig.cycle.setFrameObserver([&](unsigned, const LineMoment& at) { observed << at; });
    // A frame every 4 ms (a byte a millisecond), Signal and Average by turns, read every 20 ms.
    QByteArray line;
    for (int i = 0; i < 200; ++i)
        line += i % 2 == 0 ? telemetryFrame(1, unsigned(i)) : telemetryFrame(2, 0x55, 0x01);
    qint64 sent = 0;
    const qint64 startMs = rig.clock.nowMs();
    for (qint64 at = 18; at <= 398; at += 20) {
        rig.clock.advance(startMs + at - rig.clock.nowMs());
        rig.channel.push(line.mid(sent, at - sent));
        sent = at;
        rig.cycle.Recv();
    }
    // The last read (18 bytes up to 398 ms) ended 2 bytes into a frame.
    QCOMPARE(rig.cycle.carriedBytes(), 2);
    QCOMPARE(rig.view.moments, observed);
    // Of the last read: the frames ending at 384, 388, 392 and 396 ms.
    const QList<LineMoment> last = observed.mid(observed.size() - 4);
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(last[k].ms - startMs, qint64(384 + 4 * k));
        QCOMPARE(last[k].wallMs - last[k].ms, wallOffset);
    }
}

void PollCycleTest::arbitraryBytesNeverBreakTheBuffer() {
    QRandomGenerator rng(12345);
    Rig rig;
    for (int round = 0; round < 2000; ++round) {
        QByteArray chunk(int(rng.bounded(1, 300)), Qt::Uninitialized);
        for (char& c : chunk)
            c = rng.bounded(4) == 0 ? 0 : char(rng.bounded(256));
        if (round % 7 == 0)
            chunk += fullCycle();
        rig.channel.setReadLimit(rng.bounded(1, 120));
        rig.channel.push(chunk);
        rig.drain();
        QVERIFY(rig.cycle.carriedBytes() >= 0 && rig.cycle.carriedBytes() <= 3);
        QVERIFY((rig.cycle.cycleKinds() & ~0xFCu) == 0);
    }
    QVERIFY(rig.cycle.state() != EDevNone);
}

void PollCycleTest::logLines() {
    QTemporaryDir dir;
    const QString path = dir.filePath("VelmoraTuner.log");
    QFile(path).open(QIODevice::WriteOnly);
    ManualClock clock(QDateTime(QDate(2025, 12, 9), QTime(10, 15, 27, 650)).toMSecsSinceEpoch());
    EventLog log(clock, path);
    log.StartLog();
    MemoryChannel channel;
    RecordingView view;
    PollCycle cycle(channel, clock, view, &log);
    channel.push(fullCycle() + QByteArray::fromHex("00415597"));
    cycle.Recv();
    cycle.commands().EncodeModeCommand(1, 10, 0, 0);
    channel.push(signalFrame());
    cycle.Tick();
    clock.advance(2600);
    cycle.Recv();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.takeLast(), QByteArray()); // every line ends in a line feed
    for (QByteArray& line : lines) {
        QCOMPARE(line.mid(12, 2), QByteArray("  "));
        line = line.mid(14);
    }
    QCOMPARE(lines.at(1), QByteArray("Recv: 28"));
    QCOMPARE(lines.at(2), QByteArray("Inp:[00 41 55 96] chsum:Ok code:2 aver:341 state:0"));
    QCOMPARE(lines.at(8), QByteArray("Inp:[00 41 55 97] chsum:!!!Err!!! code:2 "));
    QCOMPARE(lines.at(9), QByteArray("Recv: 4"));
    QCOMPARE(lines.at(11), QByteArray("Out:[01 8A 8B] send:3 bytes o_code:0 o_adr:1 o_ctrl_pp_mp:0 "
                                      "o_senspp:10 o_state:0  "));
    QCOMPARE(lines.at(12),
             QByteArray("Pause!!! void TfmMain::Recv()|if(dblPeriod>1./24/60/60*2.5 && "
                        "eDeviceState >= EDevWork && eDeviceState < EDevPause)"));
    QCOMPARE(lines.at(13), QByteArray("Now()=15:30.250 PacketTime=15:27.650 period=00:02.600 "
                                      "const=00:02.500"));
}

QTEST_GUILESS_MAIN(PollCycleTest)
#include "tst_pollcycle.moc"
