// The detector session on a real pseudo-terminal, as the program runs it (the port wakes the
// program once about 20 ms of telemetry is waiting), with the test as the detector: it puts
// every frame on the line at its own moment and knows what it sent.

#include "DetectorFrames.h"
#include "PtyPair.h"
#include "TestFiles.h"
#include "charts/RangeChartModel.h"
#include "recording/FrameSink.h"
#include "recording/RecordingControl.h"
#include "serial/SerialGate.h"
#include "session/DetectorCommands.h"
#include "session/DetectorSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

constexpr int PortNumber = 7;
// The level of the n-th Signal frame: its number, so that each message tells which it is.
constexpr unsigned FirstLevel = 100;
constexpr unsigned Levels = 800;

// The test's detector on the master side: frame i goes onto the line `periodMs` after frame
// i - 1, Signal frames and the frames of the cycle (codes 2 to 7 and 0) by turns.
class DetectorLine : public QObject {
public:
    explicit DetectorLine(PtyPair& pty) : m_pty(pty) {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { sendOwed(); });
    }

    // Frames from now on, one every `periodMs`; the numbering goes on from the frames sent.
    void start(double periodMs) {
        m_periodMs = periodMs;
        m_base = m_framesSent;
        m_since.start();
        sendOwed();
        m_timer.start(1);
    }
    void stop() { m_timer.stop(); }
    // Frames again at the last period.
    void resume() { start(m_periodMs); }
    // One frame more, at once.
    void sendOne() { send(frame(m_framesSent)); }
    // A complete cycle (codes 2 to 7), at once.
    void sendCycle() { send(telemetryCycle(m_report)); }

    qint64 framesSent() const { return m_framesSent; }
    const QByteArray& sent() const { return m_sent; }
    static qint64 signalNumberOf(unsigned level) { return qint64(level) - FirstLevel; }

private:
    QByteArray frame(qint64 index) {
        if (index % 2 == 0) {
            m_report.sig = FirstLevel + unsigned(index / 2 % Levels);
            return frameOf(m_report, 1);
        }
        static const unsigned cycle[] = {2, 3, 4, 5, 6, 7, 0};
        return frameOf(m_report, cycle[index / 2 % 7]);
    }
    void send(const QByteArray& bytes) {
        QVERIFY(m_pty.send(bytes));
        m_sent += bytes;
        m_framesSent += bytes.size() / 4;
    }
    void sendOwed() {
        const qint64 owed = m_base + qint64(double(m_since.nsecsElapsed()) / 1e6 / m_periodMs) + 1;
        QByteArray bytes;
        for (qint64 i = m_framesSent; i < owed; ++i)
            bytes += frame(i);
        if (!bytes.isEmpty())
            send(bytes);
    }

    PtyPair& m_pty;
    DetectorReport m_report;
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_periodMs = 1;
    qint64 m_base = 0;
    qint64 m_framesSent = 0;
    QByteArray m_sent;
};

// A working folder whose settings file maps COM7 to the terminal, and the session polling it.
struct PtySessionRig {
    QTemporaryDir dir;
    QString oldDir = QDir::currentPath();
    PtyPair pty;
    DetectorLine line{pty};
    std::unique_ptr<DetectorSession> session;
    QString openFailure;

    PtySessionRig() {
        QDir::setCurrent(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("dev"));
        QDir(dir.path()).mkpath(QStringLiteral("sys"));
        writeFile(dir.filePath(QStringLiteral("VelmoraTuner.ini")),
                  "[Ports]\nCOM7=" + pty.slavePath().toUtf8() + "\n");
        DetectorSession::Setup setup;
        setup.portRoots.dev = dir.filePath(QStringLiteral("dev"));
        setup.portRoots.sysClassTty = dir.filePath(QStringLiteral("sys"));
        session = std::make_unique<DetectorSession>(setup);
        openFailure = session->openPort(PortNumber);
        session->startPolling();
    }
    ~PtySessionRig() {
        line.stop();
        session.reset();
        QDir::setCurrent(oldDir);
    }
    SerialGate& gate() { return session->serialGate(); }
    // The window hidden or seen; true once the port waits as that asks (nothing, or a count
    // of the line near its full rate).
    bool showWindow(bool shown) {
        session->setWindowVisibility(shown ? receive_pace::Visibility::Shown
                                           : receive_pace::Visibility::Hidden);
        return QTest::qWaitFor(
            [this, shown] {
                return shown ? gate().wakeThreshold() > 32
                             : gate().wakeThreshold() == SerialGate::kNoWake;
            },
            10000);
    }

    // Stops the line where `more` (sent by the line) still stays below the count the port
    // waits for, and waits until the system holds those bytes too. Nothing reads them until
    // the event loop turns again.
    bool stopBelowTheCount(const std::function<void()>& more, qint64 moreBytes) {
        qint64 waiting = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            line.stop();
            waiting = gate().bytesWaiting();
            // Settled only when it may do: a line stopped for long slows the rate measured.
            if (belowTheCount(waiting + moreBytes) &&
                belowTheCount((waiting = settledWaiting()) + moreBytes))
                break;
            line.resume();
            QTest::qWait(3);
        }
        if (!belowTheCount(waiting + moreBytes))
            return false;
        more();
        QElapsedTimer reached;
        reached.start();
        while (gate().bytesWaiting() < waiting + moreBytes && reached.elapsed() < 5000)
            QThread::usleep(100);
        return gate().bytesWaiting() == waiting + moreBytes;
    }
    // What the system holds once the terminal has passed on what the line wrote, which it
    // does a moment after the write, on a busy machine a few milliseconds later.
    qint64 settledWaiting() {
        qint64 waiting = gate().bytesWaiting();
        for (int look = 0; look < 100; ++look) {
            QThread::msleep(10);
            const qint64 now = gate().bytesWaiting();
            if (now == waiting)
                break;
            waiting = now;
        }
        return waiting;
    }
    // Held back from the program: below the count, or any while the port wakes it for none.
    bool belowTheCount(qint64 bytes) {
        return gate().wakeThreshold() == SerialGate::kNoWake || bytes < gate().wakeThreshold();
    }
};

// Every good frame as the recording would get it: its code and moment on the line.
class FrameCollector final : public FrameSink {
public:
    QList<unsigned> codes;
    QList<LineMoment> moments;
    void TelemetryFrame(unsigned code, const TelemetryTable&, const LineMoment& at) override {
        codes << code;
        moments << at;
    }
};

} // namespace

class PacedReadsEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyRatePlotsItsShareOfTheMessages_data();
    void everyRatePlotsItsShareOfTheMessages();
    void telemetryBelowTheCountIsReadBeforeThePortCloses_data();
    void telemetryBelowTheCountIsReadBeforeThePortCloses();
    void aCommandFollowsOnlyTelemetryThatCameAfterIt_data();
    void aCommandFollowsOnlyTelemetryThatCameAfterIt();
    void aHiddenWindowKeepsEveryFrameAtTheFullLineRate();
    void theLinkResetLeavesThePortAtItsPace_data();
    void theLinkResetLeavesThePortAtItsPace();
};

void PacedReadsEndToEndTest::everyRatePlotsItsShareOfTheMessages_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("signalEveryMs");
    QTest::addColumn<int>("everyNth"); // the messages plotted: each, every second ...
    // Spaced well away from the rate's interval, so that the moment a frame is given may be
    // a few milliseconds off without changing which messages are plotted.
    QTest::newRow("200 a second, a Signal every 10 ms") << 200 << 10.0 << 1;
    QTest::newRow("100 a second, a Signal every 6.5 ms") << 100 << 6.5 << 2;
    QTest::newRow("50 a second, a Signal every 13 ms") << 50 << 13.0 << 2;
}

// The oscillogram at the plotting rate; the messages of about 1.5 s of telemetry, once the
// port has measured the line's rate and waits for 20 ms of it, are counted against the points
// they became. All of them arrive, and each rate plots its share of them, as it did when every
// arrival was read at once.
void PacedReadsEndToEndTest::everyRatePlotsItsShareOfTheMessages() {
    QFETCH(int, rate);
    QFETCH(double, signalEveryMs);
    QFETCH(int, everyNth);
    PtySessionRig rig;
    QVERIFY(rig.pty.isValid());
    QVERIFY2(rig.openFailure.isEmpty(), qPrintable(rig.openFailure));
    RangeChartModel model(rig.session->telemetry(), rig.session->scaleTables(),
                          rig.session->clock());
    model.scale().setSamplesPerSec(rate);

    const qint64 first = qint64(600 / signalEveryMs);
    const qint64 counted = qint64(1500 / signalEveryMs);
    qint64 messages = 0, points = 0, last = -1;
    QObject::connect(rig.session.get(), &DetectorSession::signalJudged, rig.session.get(),
                     [&](const SignalVerdict& verdict) {
                         const bool plotted =
                             model.UpdateRangeChart(verdict) == RangeChartModel::Update::Plotted;
                         const qint64 n = DetectorLine::signalNumberOf(verdict.alignment.sig);
                         last = std::max(last, n);
                         if (n < first || n >= first + counted)
                             return;
                         ++messages;
                         points += plotted ? 1 : 0;
                     });
    rig.line.start(signalEveryMs / 2);
    QTRY_VERIFY_WITH_TIMEOUT(last >= first + counted, 20000);
    QVERIFY2(rig.gate().wakeThreshold() > 4, "the reads were not paced");
    QCOMPARE(messages, counted);
    const double expected = double(counted) / everyNth;
    QVERIFY2(std::abs(double(points) - expected) <= std::max(3.0, expected * 0.04),
             qPrintable(QStringLiteral("%1 points of %2 messages, %3 expected")
                            .arg(points)
                            .arg(messages)
                            .arg(expected)));
}

void PacedReadsEndToEndTest::telemetryBelowTheCountIsReadBeforeThePortCloses_data() {
    QTest::addColumn<bool>("programEnds");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("the program ends, its recording with it") << true << false;
    QTest::newRow("another port is chosen, then the recording stops") << false << false;
    QTest::newRow("the window hidden, the program ends") << true << true;
    QTest::newRow("the window hidden, another port is chosen") << false << true;
}

// A recording runs while the port waits for a count of bytes; the last frame comes when fewer
// are waiting, and the port closes before it would wake the program. The capture still ends
// with every frame the detector sent.
void PacedReadsEndToEndTest::telemetryBelowTheCountIsReadBeforeThePortCloses() {
    QFETCH(bool, programEnds);
    QFETCH(bool, hidden);
    PtySessionRig rig;
    QVERIFY(rig.pty.isValid());
    QVERIFY2(rig.openFailure.isEmpty(), qPrintable(rig.openFailure));
    // Near the full line rate: the port waits for 64 bytes, or for none while hidden.
    rig.line.start(0.8);
    QTRY_VERIFY_WITH_TIMEOUT(rig.session->connected(), 10000);
    RecordingControl& recording = rig.session->recording();
    recording.start();
    QVERIFY(recording.isRecording());
    QVERIFY(rig.showWindow(!hidden));
    const qint64 framesAtStart = rig.line.framesSent();
    QTRY_VERIFY_WITH_TIMEOUT(rig.line.framesSent() > framesAtStart + 300, 10000);

    // The last frame stays below the count (the program reads nothing from here on).
    QVERIFY(rig.stopBelowTheCount([&] { rig.line.sendOne(); }, 4));

    if (programEnds) {
        rig.session->endSession();
    } else {
        rig.session->resetLink();
        rig.session->listPorts();
        recording.stop();
    }
    QVERIFY(!recording.isRecording());
    QVERIFY(!rig.gate().isOpen());

    const QByteArray capture = readFile(recording.recorder().lastReport().capturePath);
    QByteArray captured;
    for (const QString& line : QString::fromLatin1(capture).split('\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith('#'))
            captured += QByteArray::fromHex(line.section(' ', 1).toLatin1());
    }
    QVERIFY(captured.size() > 1000);
    QCOMPARE(captured.right(400).toHex(' '), rig.line.sent().right(400).toHex(' '));
}

void PacedReadsEndToEndTest::aCommandFollowsOnlyTelemetryThatCameAfterIt_data() {
    QTest::addColumn<bool>("position");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("a position the detector does not show") << true << false;
    QTest::newRow("the normal mode the detector shows already") << false << false;
    QTest::newRow("the window hidden, a position") << true << true;
    QTest::newRow("the window hidden, the normal mode") << false << true;
}

// A whole cycle of telemetry waits below the port's count when a command is made, and a tick
// that reads nothing (as the supervision timer's may) comes before the port hands it over.
// That cycle shows the detector as it was before the command: nothing goes out after it, and
// it confirms nothing. The command goes out after the telemetry that follows.
void PacedReadsEndToEndTest::aCommandFollowsOnlyTelemetryThatCameAfterIt() {
    QFETCH(bool, position);
    QFETCH(bool, hidden);
    PtySessionRig rig;
    QVERIFY(rig.pty.isValid());
    QVERIFY2(rig.openFailure.isEmpty(), qPrintable(rig.openFailure));
    rig.line.start(0.8);
    QTRY_VERIFY_WITH_TIMEOUT(rig.session->connected(), 10000);
    QVERIFY(rig.showWindow(!hidden));
    DetectorCommands& commands = rig.session->commands();
    QVERIFY(!commands.HasPendingCommands());
    QVERIFY(rig.stopBelowTheCount([&] { rig.line.sendCycle(); }, 6 * 4));
    QCOMPARE(rig.pty.drain(), QByteArray());

    if (position) {
        CommandSet chosen;
        chosen.position = PositionArgs{4, 3};
        commands.apply(chosen);
    } else {
        commands.want(ModeOccasion::RangePageShown);
    }
    QVERIFY(commands.HasPendingCommands());
    emit rig.gate().readyRead();
    QTRY_COMPARE_WITH_TIMEOUT(rig.gate().bytesWaiting(), 0, 5000);
    // A send follows the read in the same tick, and the terminal passes it on at once.
    QCOMPARE(rig.pty.receive(1, 300).toHex(' '), QByteArray());

    rig.line.resume();
    QByteArray sent;
    QTRY_VERIFY_WITH_TIMEOUT((sent += rig.pty.drain()).size() >= 3, 10000);
    const auto code = position ? CommandCode::Position : CommandCode::Mode;
    QCOMPARE((quint8(sent[0]) >> 5) & 3, int(code));
}

// The window is hidden while the detector saturates the line (1440 frames a second): the port
// wakes the program for no byte, and the telemetry is read in batches. Every frame the detector
// sent still reaches the recording, in order, each with its own moment on the line (a batch's
// frames are spread over the time the line took to bring them, not stacked on the read's
// moment); no pause or loss of the link is seen. Seen again, the window's port wakes the
// program at the line's pace.
void PacedReadsEndToEndTest::aHiddenWindowKeepsEveryFrameAtTheFullLineRate() {
    PtySessionRig rig;
    QVERIFY(rig.pty.isValid());
    QVERIFY2(rig.openFailure.isEmpty(), qPrintable(rig.openFailure));
    FrameCollector frames;
    rig.session->setFrameSink(&frames);
    // The supervision's pause and loss show as modes of their own.
    int linkLost = 0;
    QObject::connect(
        rig.session.get(), &DetectorSession::modeChanged, rig.session.get(),
        [&](unsigned mode) { linkLost += mode == ModePause || mode == ModeNoLink ? 1 : 0; });
    int resets = 0;
    QObject::connect(rig.session.get(), &DetectorSession::linkReset, rig.session.get(),
                     [&] { ++resets; });
    rig.line.start(1000.0 / 1440);
    QTRY_VERIFY_WITH_TIMEOUT(rig.session->connected(), 10000);
    QVERIFY(rig.showWindow(true));
    linkLost = 0;
    resets = 0;

    QVERIFY(rig.showWindow(false));
    const qsizetype hiddenFrom = frames.codes.size();
    // Three seconds of the line, more than a pause's limit.
    QTRY_VERIFY_WITH_TIMEOUT(frames.codes.size() >= hiddenFrom + 3 * 1440, 30000);
    QCOMPARE(rig.gate().wakeThreshold(), SerialGate::kNoWake);
    const qsizetype hiddenTo = frames.codes.size();
    QVERIFY(rig.showWindow(true));
    rig.line.stop();
    QTRY_COMPARE_WITH_TIMEOUT(qint64(frames.codes.size()), rig.line.framesSent(), 10000);

    // Identified all along (a complete cycle moves the state between EDevWork and EDevParams).
    QVERIFY(rig.session->connected() && rig.session->deviceState() != EDevPause);
    QCOMPARE(linkLost, 0);
    QCOMPARE(resets, 0);
    // In the order sent: the line's codes, frame by frame.
    QList<unsigned> sentCodes;
    for (qsizetype at = 0; at + 3 < rig.line.sent().size(); at += 4)
        sentCodes << (quint8(rig.line.sent()[at + 1]) >> 5);
    QCOMPARE(frames.codes, sentCodes);
    qint64 distinct = 0;
    for (qsizetype i = 1; i < frames.moments.size(); ++i) {
        QVERIFY2(frames.moments[i].ms >= frames.moments[i - 1].ms, qPrintable(QString::number(i)));
        if (i > hiddenFrom && i < hiddenTo && frames.moments[i].ms != frames.moments[i - 1].ms)
            ++distinct;
    }
    // About one new millisecond every 1.4 frames; reads of batches stacked on their moments
    // would give a few a second.
    QVERIFY2(
        distinct > (hiddenTo - hiddenFrom) / 4,
        qPrintable(
            QStringLiteral("%1 moments for %2 frames").arg(distinct).arg(hiddenTo - hiddenFrom)));
}

void PacedReadsEndToEndTest::theLinkResetLeavesThePortAtItsPace_data() {
    QTest::addColumn<bool>("hidden");
    QTest::newRow("the window seen") << false;
    QTest::newRow("the window hidden") << true;
}

// The detector is forgotten (as when a port is chosen again, or an adapter found again): what
// the port held is read first, and then the port waits again as the scheduler asks, rather
// than waking the program for every byte.
void PacedReadsEndToEndTest::theLinkResetLeavesThePortAtItsPace() {
    QFETCH(bool, hidden);
    PtySessionRig rig;
    QVERIFY(rig.pty.isValid());
    QVERIFY2(rig.openFailure.isEmpty(), qPrintable(rig.openFailure));
    rig.line.start(0.8);
    QTRY_VERIFY_WITH_TIMEOUT(rig.session->connected(), 10000);
    QVERIFY(rig.showWindow(!hidden));
    const int asked = rig.gate().wakeThreshold();
    rig.session->resetLink();
    QCOMPARE(rig.gate().wakeThreshold(), asked);
}

QTEST_GUILESS_MAIN(PacedReadsEndToEndTest)
#include "tst_paced_reads_e2e.moc"
