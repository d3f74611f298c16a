#include "RecordingView.h"
#include "TelemetryFrames.h"
#include "common/Clock.h"
#include "connection/MemoryChannel.h"
#include "connection/PollCycle.h"
#include "connection/PollScheduler.h"
#include "connection/ReceivePace.h"

#include <QElapsedTimer>
#include <QtTest>

class PollSchedulerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void idleWakesOnlyForSupervision();
    void bytesAreHandledAtOnceAndBurstsDrained();
    void ticksDoNotNest();
    void wakeThresholdFollowsTheRate_data();
    void wakeThresholdFollowsTheRate();
    void readsInPacesAndAtOnceForACommand();
    void aCommandWaitsForTelemetryThatCameAfterIt();
    void telemetryFromBeforeACommandDoesNotConfirmIt();
    void aHiddenWindowIsReadInBatches();
};

void PollSchedulerTest::idleWakesOnlyForSupervision() {
    MemoryChannel channel;
    RecordingView view;
    PollCycle cycle(channel, SystemClock::instance(), view);
    PollScheduler scheduler(cycle, channel);
    QElapsedTimer sinceStart;
    qint64 firstReselectMs = -1;
    view.onReselect = [&] {
        if (firstReselectMs < 0)
            firstReselectMs = sinceStart.elapsed();
    };
    sinceStart.start();
    scheduler.start();
    QVERIFY(QTest::qWaitFor([&] { return view.count("ReselectPort") >= 2; }, 4000));
    // Nobody answers: a new attempt every 1.2 s, each on time, with no ticks in between.
    QVERIFY2(firstReselectMs >= 1200, qPrintable(QString::number(firstReselectMs)));
    QVERIFY(scheduler.tickCount() <= 4);
    scheduler.stop();
}

void PollSchedulerTest::bytesAreHandledAtOnceAndBurstsDrained() {
    MemoryChannel channel;
    RecordingView view;
    PollCycle cycle(channel, SystemClock::instance(), view);
    PollScheduler scheduler(cycle, channel);
    scheduler.start();
    QByteArray burst;
    for (int i = 0; i < 2000; ++i)
        burst += telemetryFrame(1, unsigned(i));
    channel.push(burst);
    scheduler.onBytesArrived();
    // Far more than one read's worth: the rest is taken without waiting for new bytes.
    QVERIFY(QTest::qWaitFor([&] { return channel.bytesAvailable() == 0; }, 1000));
    QCOMPARE(view.count("ShowSignal"), 2000);
}

namespace {
// A reaction that runs a nested event loop, as an error box does.
class PumpingView : public RecordingView {
public:
    PollScheduler* scheduler = nullptr;
    int depth = 0;
    int deepest = 0;
    void ShowSignal(const LineMoment& at) override {
        ++depth;
        deepest = std::max(deepest, depth);
        scheduler->onBytesArrived(); // another request arrives while this tick runs
        QCoreApplication::processEvents();
        --depth;
        RecordingView::ShowSignal(at);
    }
};
} // namespace

void PollSchedulerTest::ticksDoNotNest() {
    MemoryChannel channel;
    channel.setReadLimit(4);
    PumpingView view;
    PollCycle cycle(channel, SystemClock::instance(), view);
    PollScheduler scheduler(cycle, channel);
    view.scheduler = &scheduler;
    scheduler.start();
    channel.push(telemetryFrame(1, 1) + telemetryFrame(1, 2) + telemetryFrame(1, 3));
    scheduler.onBytesArrived();
    QVERIFY(QTest::qWaitFor([&] { return view.count("ShowSignal") == 3; }, 1000));
    QCOMPARE(view.deepest, 1);
}

void PollSchedulerTest::wakeThresholdFollowsTheRate_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<bool>("commandWaiting");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("expected");
    // 57600 baud brings 5760 bytes a second: 1440 over 250 ms, 115 in a 20-ms pace.
    QTest::newRow("full line rate") << qint64(1440) << qint64(250) << false << false << 64;
    QTest::newRow("a command waits") << qint64(1440) << qint64(250) << true << false << 1;
    QTest::newRow("slow detector") << qint64(100) << qint64(250) << false << false << 8;
    QTest::newRow("half the line rate") << qint64(720) << qint64(250) << false << false << 57;
    QTest::newRow("a trickle") << qint64(20) << qint64(250) << false << false << 1;
    QTest::newRow("silence") << qint64(0) << qint64(250) << false << false << 1;
    QTest::newRow("no time measured") << qint64(1440) << qint64(0) << false << false << 1;
    // A hidden window: batches whatever the rate, unless a command waits to go out.
    const int batched = receive_pace::NoWake;
    QTest::newRow("hidden, full line rate")
        << qint64(1440) << qint64(250) << false << true << batched;
    QTest::newRow("hidden, a trickle") << qint64(20) << qint64(250) << false << true << batched;
    QTest::newRow("hidden, silence") << qint64(0) << qint64(250) << false << true << batched;
    QTest::newRow("hidden, no time measured")
        << qint64(1440) << qint64(0) << false << true << batched;
    QTest::newRow("hidden, a command waits") << qint64(1440) << qint64(250) << true << true << 1;
}

void PollSchedulerTest::wakeThresholdFollowsTheRate() {
    QFETCH(qint64, bytes);
    QFETCH(qint64, elapsedMs);
    QFETCH(bool, commandWaiting);
    QFETCH(bool, hidden);
    QFETCH(int, expected);
    using receive_pace::Visibility;
    QCOMPARE(receive_pace::wakeThreshold(bytes, elapsedMs, commandWaiting,
                                         hidden ? Visibility::Hidden : Visibility::Shown),
             expected);
}

void PollSchedulerTest::readsInPacesAndAtOnceForACommand() {
    MemoryChannel channel;
    RecordingView view;
    PollCycle cycle(channel, SystemClock::instance(), view);
    PollScheduler scheduler(cycle, channel);
    QList<int> asked;
    scheduler.setWakeControl([&](int bytes) { asked.append(bytes); });
    QCOMPARE(asked, QList<int>{1});
    scheduler.start();

    // About the full line rate: a telemetry cycle of a detector with cs = 1 and eight Signal
    // frames every 10 ms.
    const QByteArray cycleFrames = telemetryFrame(2, 0x55, 0x01) + telemetryFrame(3, 10, 10) +
                                   telemetryFrame(4, 10, 9) + telemetryFrame(5, 0x05, 0x01) +
                                   telemetryFrame(6, 0x00, 0x11) + telemetryFrame(7, 0x90, 0x11);
    const auto signalFrames = [](int count) {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += telemetryFrame(1, 0x58, 0x02);
        return bytes;
    };
    // Batches after which a command waited while the port still waited for a count.
    int pacedWhileWaiting = 0;
    QTimer line;
    connect(&line, &QTimer::timeout, [&] {
        channel.push(cycleFrames + signalFrames(8));
        scheduler.onBytesArrived();
        if (cycle.commands().HasPendingCommands() && scheduler.wakeThreshold() > 1)
            ++pacedWhileWaiting;
    });
    line.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(scheduler.wakeThreshold() > 1, 5000);
    QCOMPARE(asked.last(), scheduler.wakeThreshold());
    QCOMPARE(cycle.state(), EDevWork);

    // Telemetry waits below the count when a command is made (no event loop turn from here
    // on, so no timer interferes): every byte wakes the program again at once, but what
    // waited came before the command and lets nothing out; the next frame does.
    line.stop();
    channel.clearWritten();
    channel.push(signalFrames(10));
    cycle.commands().EncodePositionCommand(1, 5);
    QCOMPARE(scheduler.wakeThreshold(), 1);
    QCOMPARE(asked.last(), 1);
    scheduler.onBytesArrived();
    QCOMPARE(channel.bytesAvailable(), 0);
    QCOMPARE(channel.written(), QByteArray());
    channel.push(signalFrames(1));
    scheduler.onBytesArrived();
    QCOMPARE(channel.written().size(), 3);

    // Whenever the command waits to go out again (an untaken position command goes out after
    // every Position frame), every byte wakes the program.
    line.start(10);
    const qint64 ticks = scheduler.tickCount();
    QTRY_VERIFY(scheduler.tickCount() > ticks + 30);
    QCOMPARE(pacedWhileWaiting, 0);

    // No command left: paced again.
    cycle.commands().ClearAll();
    QTRY_VERIFY_WITH_TIMEOUT(scheduler.wakeThreshold() > 1, 5000);

    // The line falls silent: what may wait below the count is read at once.
    line.stop();
    QTRY_COMPARE_WITH_TIMEOUT(scheduler.wakeThreshold(), 1, 5000);
    scheduler.stop();
}

namespace {
// A port that keeps received bytes back until as many as it was asked for have come, as a
// terminal's minimum count does, and wakes the program only when the test says its wake-up
// comes: a tick that the supervision timer runs meanwhile finds nothing to read.
class CountingPort final : public SerialChannel {
public:
    PollScheduler* scheduler = nullptr;
    int wakeCount = 1;
    QByteArray held;   // in the system, below the count
    QByteArray buffer; // in the port's buffer, readable
    QByteArray written;

    void arrive(const QByteArray& bytes) { held += bytes; }
    // Asked for no count (NoWake), the port wakes the program for nothing.
    bool countReached() const {
        return wakeCount != receive_pace::NoWake && !held.isEmpty() && held.size() >= wakeCount;
    }
    // What the system holds becomes readable, without waking anyone (the scheduler's pull).
    void pull() {
        buffer += held;
        held.clear();
    }
    // The port's wake-up: what the system holds becomes readable and the program runs.
    void wake() {
        buffer += held;
        held.clear();
        scheduler->onBytesArrived();
    }

    qint64 read(char* out, qint64 count) override {
        const qint64 n = std::min<qint64>(count, buffer.size());
        std::memcpy(out, buffer.constData(), size_t(n));
        buffer.remove(0, n);
        return n;
    }
    qint64 write(const char* data, qint64 count) override {
        written.append(data, count);
        return count;
    }
    qint64 bytesAvailable() const override { return buffer.size(); }
    qint64 bytesWaiting() const override { return buffer.size() + held.size(); }
};
} // namespace

namespace {
// A detector of cs = 1 in normal mode: a telemetry cycle, and Signal frames.
const QByteArray CycleFrames = telemetryFrame(2, 0x55, 0x01) + telemetryFrame(3, 10, 10) +
                               telemetryFrame(4, 10, 9) + telemetryFrame(5, 0x05, 0x01) +
                               telemetryFrame(6, 0x00, 0x11) + telemetryFrame(7, 0x90, 0x11);
QByteArray signalFrames(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += telemetryFrame(1, 0x58, 0x02);
    return bytes;
}

// The poll cycle and its scheduler on a CountingPort, the detector near the full line rate
// until the port waits for a count of bytes.
struct PacedLink {
    ManualClock clock;
    CountingPort port;
    RecordingView view;
    PollCycle cycle{port, clock, view};
    PollScheduler scheduler{cycle, port};

    bool start() {
        port.scheduler = &scheduler;
        scheduler.setWakeControl([this](int bytes) { port.wakeCount = bytes; },
                                 [this] { port.pull(); });
        scheduler.start();
        QObject::connect(&line, &QTimer::timeout, [this] {
            port.arrive(CycleFrames + signalFrames(8));
            ++batchesSent;
            if (port.countReached())
                port.wake();
        });
        line.start(10);
        const bool paced = QTest::qWaitFor([this] { return scheduler.wakeThreshold() > 32; }, 5000);
        line.stop();
        if (port.countReached())
            port.wake();
        port.written.clear();
        return paced && cycle.state() == EDevWork;
    }
    // About the full line rate: a telemetry cycle and eight Signal frames every 10 ms.
    QTimer line;
    int batchesSent = 0;
    // The supervision timer runs a tick (its deadline is now: 2.5 s after the last frame).
    bool superviseNow() {
        clock.advance(cycle.packetTimeMs() + PollCycle::PauseAfterMs - clock.nowMs());
        const qint64 ticks = scheduler.tickCount();
        scheduler.supervisionChanged();
        return QTest::qWaitFor([&] { return scheduler.tickCount() > ticks; }, 5000) &&
               cycle.state() == EDevWork;
    }
};
} // namespace

// Telemetry waits below the port's count when a command is made, and the supervision timer
// runs a tick before the port wakes the program for it: that tick reads nothing, and what the
// port then hands over still came before the command. Only a frame that came after the
// command lets it out.
void PollSchedulerTest::aCommandWaitsForTelemetryThatCameAfterIt() {
    PacedLink link;
    QVERIFY(link.start());
    // Two frames wait below the count when the command is made.
    link.port.arrive(signalFrames(2));
    QVERIFY(!link.port.countReached());
    link.cycle.commands().EncodePositionCommand(1, 5);
    QCOMPARE(link.port.wakeCount, 1);
    QVERIFY(link.superviseNow());
    // Then the port wakes the program for the two frames: they came before the command.
    link.port.wake();
    QCOMPARE(link.port.bytesWaiting(), 0);
    QCOMPARE(link.port.written, QByteArray());
    // The next frame came after it.
    link.port.arrive(signalFrames(1));
    link.port.wake();
    QCOMPARE(link.port.written.size(), 3);
}

// The detector's telemetry that waited when a command was made shows it as it was before,
// whatever it has done since (taken an earlier command, say): it does not confirm the command,
// and a whole cycle of it does not count against the command. Telemetry after the command's
// transmission does.
void PollSchedulerTest::telemetryFromBeforeACommandDoesNotConfirmIt() {
    PacedLink link;
    QVERIFY(link.start());
    link.port.arrive(CycleFrames);
    QVERIFY(!link.port.countReached());
    // Normal mode with the detector's own values: what the waiting cycle shows.
    CommandSlots& commands = link.cycle.commands();
    commands.RequestNormalMode();
    QVERIFY(link.superviseNow());
    link.port.wake();
    QVERIFY(commands.slot(CommandCode::Mode).awaiting);
    QCOMPARE(commands.unconfirmedCycles(CommandCode::Mode), 0);
    QCOMPARE(link.port.written, QByteArray());

    link.port.arrive(signalFrames(1));
    link.port.wake();
    QCOMPARE(link.port.written.size(), 3);
    link.port.arrive(CycleFrames);
    link.port.wake();
    QVERIFY(!commands.slot(CommandCode::Mode).awaiting);
}

// While the window is hidden the port wakes the program for nothing, and a timer reads what
// it held back: every frame still arrives, in order, and the supervision never finds frames
// left below it. A command is let out at once by the telemetry after it, as when shown; then
// the reads are batched again, and a window seen again is read at the line's pace.
void PollSchedulerTest::aHiddenWindowIsReadInBatches() {
    PacedLink link;
    QVERIFY(link.start());
    link.scheduler.setVisibility(receive_pace::Visibility::Hidden);
    QVERIFY(link.scheduler.readsInBatches());
    QCOMPARE(link.port.wakeCount, receive_pace::NoWake);

    // The line goes on; nothing wakes the program, the batches read every frame.
    const int signalsBefore = link.view.count("ShowSignal");
    const int batchesBefore = link.batchesSent;
    link.line.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(link.view.count("ShowSignal") >= signalsBefore + 400, 10000);
    link.line.stop();
    QTRY_COMPARE_WITH_TIMEOUT(link.port.bytesWaiting(), 0, 5000);
    QCOMPARE(link.view.count("ShowSignal"), signalsBefore + (link.batchesSent - batchesBefore) * 8);
    QVERIFY(link.scheduler.readsInBatches());
    // The supervision's tick takes what is held back before it judges anything.
    link.port.arrive(signalFrames(3));
    const int signalsHeld = link.view.count("ShowSignal");
    link.clock.advance(1);
    QVERIFY(link.superviseNow());
    QCOMPARE(link.view.count("ShowSignal"), signalsHeld + 3);
    QCOMPARE(link.port.bytesWaiting(), 0);

    // Two frames wait held back when a command is made: they came before it.
    link.port.arrive(signalFrames(2));
    link.cycle.commands().EncodePositionCommand(1, 5);
    QCOMPARE(link.port.wakeCount, 1);
    QVERIFY(!link.scheduler.readsInBatches());
    QTRY_COMPARE_WITH_TIMEOUT(link.port.bytesWaiting(), 0, 5000);
    QCOMPARE(link.port.written, QByteArray());
    link.port.arrive(signalFrames(1));
    link.port.wake();
    QCOMPARE(link.port.written.size(), 3);

    // The command done, the hidden window's reads are batched again.
    link.cycle.commands().ClearAll();
    link.line.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(link.scheduler.readsInBatches(), 5000);
    // Seen again: woken by the port, soon at the line's pace.
    link.scheduler.setVisibility(receive_pace::Visibility::Shown);
    QVERIFY(!link.scheduler.readsInBatches());
    QTRY_VERIFY_WITH_TIMEOUT(link.scheduler.wakeThreshold() > 32, 5000);
    link.line.stop();
    QCOMPARE(link.cycle.state(), EDevWork);
}

QTEST_GUILESS_MAIN(PollSchedulerTest)
#include "tst_pollscheduler.moc"
