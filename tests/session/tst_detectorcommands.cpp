// The one door for commands: when a page or the close needs a mode command, which values any
// command the program queues carries, and what it queues at identification.
#include "DetectorFrames.h"
#include "SessionRig.h"
#include "session/DetectorCommands.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr int None = -1;

std::optional<unsigned> optionalOf(int value) {
    return value == None ? std::nullopt : std::optional<unsigned>(unsigned(value));
}

// What a mode command carries besides the mode.
struct ModeFields {
    unsigned adr, senspp, ctrl_pp_mp;
    bool operator==(const ModeFields&) const = default;
};

ModeFields fieldsOf(const CommandSlot& s) {
    return {s.o_adr(), s.o_senspp(), s.o_ctrl_pp_mp()};
}

QByteArray bytesOf(const CommandSlot& s) {
    return QByteArray(reinterpret_cast<const char*>(s.bytes.data()), int(s.bytes.size()));
}

// Settings an engineer applies; each differs from the test detector's (address 5, ПП code 10,
// variant bit 1).
constexpr ModeArgs EngineersChoice{3, 20, 0, 0};

} // namespace

Q_DECLARE_METATYPE(ModeOccasion)

class DetectorCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modeFrameNeeded_data();
    void modeFrameNeeded();
    void modeCommandCarriesOnlyWhatWasChosen_data();
    void modeCommandCarriesOnlyWhatWasChosen();
    void alignmentRequestGoesOutAsOneFrame();
    void wantedModeIsForgottenWithTheDetector();
    void identificationSwitchesVariantThreeToAutomatic_data();
    void identificationSwitchesVariantThreeToAutomatic();
    void statusChangesAreAnnounced();
};

void DetectorCommandsTest::modeFrameNeeded_data() {
    QTest::addColumn<ModeOccasion>("occasion");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("state");    // the table's mode, program markers included
    QTest::addColumn<int>("reported"); // the detector's own last mode
    QTest::addColumn<int>("asked");    // o_state of the unconfirmed mode command
    QTest::addColumn<int>("frame");    // o_state of the command queued

    using O = ModeOccasion;
    const int normal = ModeNormal, alignment = ModeAlignment, pause = ModePause;
    const int noLink = ModeNoLink;
    QTest::newRow("page shown, detector guards")
        << O::AlignmentPageShown << true << normal << normal << None << 1;
    QTest::newRow("page shown, detector aligning")
        << O::AlignmentPageShown << true << alignment << alignment << None << None;
    QTest::newRow("page shown, alignment asked already")
        << O::AlignmentPageShown << true << normal << normal << 1 << None;
    QTest::newRow("page shown over an applied setting")
        << O::AlignmentPageShown << true << normal << normal << 0 << 1;
    // The pause marker is not alignment: the page asks, the detector confirms when it answers.
    QTest::newRow("page shown during a pause")
        << O::AlignmentPageShown << true << pause << alignment << None << 1;

    QTest::newRow("page left, detector aligning")
        << O::AlignmentPageLeft << true << alignment << alignment << None << 0;
    QTest::newRow("page left, detector guards")
        << O::AlignmentPageLeft << true << normal << normal << 1 << None;
    QTest::newRow("page left, no detector")
        << O::AlignmentPageLeft << false << alignment << alignment << None << None;
    QTest::newRow("page left, normal asked already")
        << O::AlignmentPageLeft << true << alignment << alignment << 0 << None;

    QTest::newRow("Range shown, detector guards")
        << O::RangePageShown << true << normal << normal << None << 0;
    QTest::newRow("Range shown, normal asked already")
        << O::RangePageShown << true << normal << normal << 0 << None;
    QTest::newRow("Range shown, alignment asked")
        << O::RangePageShown << true << normal << normal << 1 << 0;

    QTest::newRow("close, detector aligning")
        << O::Close << true << alignment << alignment << None << 0;
    QTest::newRow("close, paused in alignment")
        << O::Close << true << pause << alignment << None << 0;
    QTest::newRow("close, alignment asked") << O::Close << true << normal << normal << 1 << 0;
    QTest::newRow("close, detector guards") << O::Close << true << normal << normal << None << None;
    QTest::newRow("close, normal asked already")
        << O::Close << true << alignment << alignment << 0 << None;
    QTest::newRow("close, nothing reported") << O::Close << false << noLink << None << None << None;
}

void DetectorCommandsTest::modeFrameNeeded() {
    QFETCH(ModeOccasion, occasion);
    QFETCH(bool, connected);
    QFETCH(int, state);
    QFETCH(int, reported);
    QFETCH(int, asked);
    QFETCH(int, frame);
    ModeFacts facts;
    facts.connected = connected;
    facts.state = unsigned(state);
    facts.reportedState = optionalOf(reported);
    facts.askedState = optionalOf(asked);
    QCOMPARE(ModeFrameNeeded(occasion, facts), optionalOf(frame));
}

void DetectorCommandsTest::modeCommandCarriesOnlyWhatWasChosen_data() {
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QList<ModeOccasion>>("occasions");
    using O = ModeOccasion;
    const QList<QList<O>> walks{
        {O::AlignmentPageShown, O::AlignmentPageLeft, O::RangePageShown, O::Close},
        {O::RangePageShown, O::AlignmentPageShown, O::Close},
        {O::AlignmentPageShown, O::RangePageShown, O::AlignmentPageShown, O::AlignmentPageLeft},
    };
    for (const bool applied : {false, true})
        for (qsizetype i = 0; i < walks.size(); ++i)
            QTest::addRow("%s, walk %d", applied ? "applied" : "as reported", int(i))
                << applied << walks[i];
}

// Whatever the pages and the close ask, a mode command carries the detector's own address,
// threshold and variant, or the engineer's Apply still awaiting confirmation: never values
// nobody chose (zeros of an empty table, a half-written slot).
void DetectorCommandsTest::modeCommandCarriesOnlyWhatWasChosen() {
    QFETCH(bool, applied);
    QFETCH(QList<ModeOccasion>, occasions);
    SessionRig rig;
    DetectorReport report;
    report.ctrl_pp_mp = 1;
    rig.feed(telemetryCycle(report) + frameOf(report, 1));
    DetectorCommands& commands = rig.session->commands();
    if (applied) {
        CommandSet chosen;
        chosen.mode = EngineersChoice;
        commands.apply(chosen);
    }
    const ModeFields own{report.adr, report.senspp, report.ctrl_pp_mp};
    const ModeFields choice{EngineersChoice.adr, EngineersChoice.senspp,
                            EngineersChoice.ctrl_pp_mp};
    int queued = 0;
    for (const ModeOccasion occasion : occasions) {
        const QByteArray before = bytesOf(commands.slot(CommandCode::Mode));
        commands.want(occasion);
        const CommandSlot& mode = commands.slot(CommandCode::Mode);
        if (bytesOf(mode) == before)
            continue;
        ++queued;
        QVERIFY(fieldsOf(mode) == (applied ? choice : own));
    }
    QVERIFY(queued > 0);
}

// The alignment page's request puts its mode command on the line right after telemetry.
void DetectorCommandsTest::alignmentRequestGoesOutAsOneFrame() {
    SessionRig rig;
    DetectorReport report; // address 5, ПП code 10, cs 1: three bytes with a checksum
    rig.feed(telemetryCycle(report) + frameOf(report, 1));
    rig.channel.clearWritten();
    rig.session->commands().want(ModeOccasion::AlignmentPageShown);
    QVERIFY(rig.channel.written().isEmpty());
    rig.feed(frameOf(report, 1));
    QCOMPARE(rig.channel.written().toHex(' '), QByteArray("05 aa af"));
    QVERIFY(rig.session->commands().wanted() == WantedMode::Alignment);
}

// A link reset forgets what was wanted, and the next detector is asked for nothing.
void DetectorCommandsTest::wantedModeIsForgottenWithTheDetector() {
    SessionRig rig;
    DetectorReport report;
    rig.feed(telemetryCycle(report) + frameOf(report, 1));
    rig.session->commands().want(ModeOccasion::AlignmentPageShown);
    QVERIFY(rig.session->commands().wanted() == WantedMode::Alignment);
    rig.silence(PollCycle::PauseAfterMs + 1);
    rig.silence(PollCycle::LossAfterMs + 1);
    QCOMPARE(rig.session->deviceState(), EDevNone);
    QVERIFY(!rig.session->commands().wanted());
    rig.channel.clearWritten();
    rig.feed(telemetryCycle(report) + frameOf(report, 1) + telemetryCycle(report));
    QVERIFY(rig.session->connected());
    QVERIFY(!rig.session->commands().HasPendingCommands());
    QVERIFY(rig.channel.written().isEmpty());
}

void DetectorCommandsTest::identificationSwitchesVariantThreeToAutomatic_data() {
    QTest::addColumn<unsigned>("reg");
    QTest::addColumn<bool>("switched");
    QTest::newRow("Авто.3") << 3u << true;
    QTest::newRow("Авто.") << 2u << false;
    QTest::newRow("manual") << 0u << false;
}

// Only the method changes; speeds and length stay the detector's.
void DetectorCommandsTest::identificationSwitchesVariantThreeToAutomatic() {
    QFETCH(unsigned, reg);
    QFETCH(bool, switched);
    SessionRig rig;
    DetectorReport report;
    report.reg = reg;
    report.vel_min = 1;
    report.vel_max = 2;
    report.dist = 17;
    rig.feed(telemetryCycle(report));
    const CommandSlot& section = rig.session->commands().slot(CommandCode::Section);
    QCOMPARE(section.awaiting, switched);
    QCOMPARE(rig.session->commands().HasPendingCommands(), switched);
    if (switched) {
        QCOMPARE(section.o_reg(), 2u);
        QCOMPARE(section.o_vel_min(), 1u);
        QCOMPARE(section.o_vel_max(), 2u);
        QCOMPARE(section.o_dist(), 17u);
    }
}

// The Range page's status follows every fill and confirmation.
void DetectorCommandsTest::statusChangesAreAnnounced() {
    SessionRig rig;
    DetectorReport report;
    rig.feed(telemetryCycle(report) + frameOf(report, 1));
    QSignalSpy changes(&rig.session->commands(), &DetectorCommands::statusChanged);
    CommandSet chosen;
    chosen.threshold = ThresholdArgs{report.sensmp + 1, report.sensbp, report.letter};
    rig.session->commands().apply(chosen);
    QCOMPARE(changes.count(), 1);
    rig.feed(frameOf(report, 1)); // lets it out
    report.sensmp += 1;
    rig.feed(frameOf(report, 3));
    QCOMPARE(changes.count(), 2);
    QVERIFY(!rig.session->commands().slot(CommandCode::Threshold).awaiting);
}

QTEST_MAIN(DetectorCommandsTest)
#include "tst_detectorcommands.moc"
