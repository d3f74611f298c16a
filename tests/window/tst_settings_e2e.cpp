// What goes out to the detector from the Range page and at close, through the real window with
// the program's own pages and port, against the detector simulator on a pseudo-terminal: Cancel,
// the address repair, commands the detector refuses, and the close in alignment mode.

#include "ChooseItem.h"
#include "SimulatorWindowRig.h"

#include "app/TerminationSignals.h"
#include "common/Clock.h"
#include "pages/RangeSettingsStrip.h"
#include "protocol/CommandSlots.h"
#include "recording/RecordingBox.h"
#include "serial/SerialGate.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStringDecoder>
#include <QTimer>
#include <QtTest>

#include <csignal>

namespace {

// Generous limits: a busy machine may be many times slower; a wait ends when its condition holds.
constexpr int TimeoutMs = 30000;
constexpr qint64 StartMs = 1'765'440'000'000;

struct SettingsRig : SimulatorRig {
    explicit SettingsRig(const SimSettings& settings, bool log = false) {
        sim = std::make_unique<DetectorSimulator>(pty.masterFd(), settings);
        sim->setPseudoTerminal(&pty);
        if (log)
            QFile(dir.filePath(QStringLiteral("VelmoraTuner.log"))).open(QIODevice::WriteOnly);
    }

    // The window with its pages, identified, on the Range page, its normal-mode request done.
    bool startOnRangePage(const Clock& clock) {
        TfmMain& w = start(&clock, true);
        return QTest::qWaitFor(
            [&w] {
                return w.session().connected() && w.pages().activePage() == TfmMain::Page::Range &&
                       !w.session().commands().slot(CommandCode::Mode).awaiting;
            },
            TimeoutMs);
    }

    QComboBox* list(const char* name) const {
        return window->findChild<QComboBox*>(QLatin1String(name));
    }
    QString shown(const char* name) const { return list(name)->currentText(); }
    void choose(const char* name, const QString& item) { chooseItem(list(name), item); }
    void chooseIndex(const char* name, int index) {
        list(name)->setCurrentIndex(index);
        emit list(name)->activated(index);
    }
    QPushButton* button(const char* name) const {
        return window->findChild<QPushButton*>(QLatin1String(name));
    }
    RangeSettingsStrip* strip() const { return window->findChild<RangeSettingsStrip*>(); }
    QString applyState() const { return text("lApplyState"); }
    // The log is Windows-1251 text.
    QString log() const {
        QFile file(dir.filePath(QStringLiteral("VelmoraTuner.log")));
        file.open(QIODevice::ReadOnly);
        QStringDecoder decode("windows-1251");
        return decode(file.readAll());
    }
    // Waits until the simulator has sent `cycles` more complete telemetry cycles.
    bool waitCycles(int cycles) {
        const qint64 target = sim->counters().frames[7] + cycles;
        return QTest::qWaitFor([&] { return sim->counters().frames[7] >= target; }, TimeoutMs);
    }
    static unsigned commandCodeOf(const QByteArray& frame) { return (quint8(frame[0]) >> 5) & 3; }
};

// Answers the close question with the button captioned `button` once it is open.
struct CloseAnswer {
    QTimer poll;
    QString text;
    explicit CloseAnswer(const QString& button) {
        QObject::connect(&poll, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !text.isEmpty())
                return;
            text = box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button)
                    b->click();
        });
        poll.start(5);
    }
};

} // namespace

class SettingsEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cancelRestoresWhatTheDetectorReports();
    void addressRepairSendsOnlyTheAddress_data();
    void addressRepairSendsOnlyTheAddress();
    void refusedCommandIsShownUntilConfirmed();
    void closeInAlignmentAsksWhenTheDetectorRefuses();
    void terminationInAlignmentEndsWithoutAsking_data();
    void terminationInAlignmentEndsWithoutAsking();
};

// The engineer changes speeds, address and designation, then cancels: every selector shows the
// detector's values again, and F5 sends nothing.
void SettingsEndToEndTest::cancelRestoresWhatTheDetectorReports() {
    SimSettings detector;
    detector.out = 1; // OFDM: the address is offered
    detector.adr = 5;
    // Automatic at 100 m with the length table's thresholds: the page shows no change at all.
    detector.senspp = detector.sensmp = detector.sensbp = 23;
    SettingsRig rig(detector);
    QVERIFY(rig.ready);
    QVERIFY(rig.startOnRangePage(SystemClock::instance()));
    QTRY_VERIFY_WITH_TIMEOUT(rig.list("cbNewAddress")->isVisible(), TimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.list("cbNewPosSymbol")->isVisible(), TimeoutMs);
    const QStringList names{"cbNewMinSpeed",   "cbNewMaxSpeed",   "cbNewAddress", "cbNewPosSymbol",
                            "cbNewPosNumber1", "cbNewPosNumber2", "cbRegulRange", "cbDistRange"};
    auto screen = [&] {
        QStringList shown;
        for (const QString& name : names)
            shown << rig.shown(qPrintable(name));
        return shown.join(' ');
    };
    QCOMPARE(screen(), QStringLiteral("0,1 6 5 C 1 5 Авто. 100"));

    rig.choose("cbNewMinSpeed", QStringLiteral("0,3"));
    rig.choose("cbNewMaxSpeed", QStringLiteral("10"));
    rig.choose("cbNewAddress", QStringLiteral("7"));
    rig.choose("cbNewPosSymbol", QStringLiteral("F"));
    rig.choose("cbNewPosNumber1", QStringLiteral("4"));
    rig.choose("cbDistRange", QStringLiteral("60"));
    QVERIFY(rig.button("btnCancelRange")->isEnabled());
    rig.button("btnCancelRange")->click();
    QCOMPARE(screen(), QStringLiteral("0,1 6 5 C 1 5 Авто. 100"));
    QVERIFY(!rig.button("btnApplyRange")->isEnabled());
    QVERIFY(!rig.button("btnCancelRange")->isEnabled());

    const qsizetype before = rig.sim->receivedCommands().size();
    QTest::keyClick(rig.window.get(), Qt::Key_F5);
    QVERIFY(!rig.window->session().commands().HasPendingCommands());
    QVERIFY(rig.waitCycles(3));
    QCOMPARE(rig.sim->receivedCommands().size(), before);
    QCOMPARE(rig.sim->settings().vel_min, 0);
    QCOMPARE(rig.sim->settings().adr, 5);
}

void SettingsEndToEndTest::addressRepairSendsOnlyTheAddress_data() {
    QTest::addColumn<int>("out");
    QTest::addColumn<int>("dev");
    QTest::addColumn<int>("adr");
    QTest::addColumn<int>("repairedAdr");
    QTest::newRow("OFDM output, address 0") << 1 << 4 << 0 << 2;
    QTest::newRow("model 2, address 14") << 0 << 2 << 14 << 2;
    QTest::newRow("relay output, address 0: nothing to repair") << 0 << 4 << 0 << 0;
}

// Automatic regulation whose thresholds differ from the length table: a full Apply would send
// them too. The repair sends the address alone, with the detector's own ПП, mode and variant.
void SettingsEndToEndTest::addressRepairSendsOnlyTheAddress() {
    QFETCH(int, out);
    QFETCH(int, dev);
    QFETCH(int, adr);
    QFETCH(int, repairedAdr);
    SimSettings detector;
    detector.out = out;
    detector.dev = dev;
    detector.adr = adr;
    detector.senspp = 12;
    detector.sensmp = 12;
    detector.sensbp = 14;
    SettingsRig rig(detector, true);
    QVERIFY(rig.ready);
    QVERIFY(rig.startOnRangePage(SystemClock::instance()));
    QVERIFY(rig.waitCycles(3));

    const SimSettings& now = rig.sim->settings();
    QCOMPARE(now.adr, repairedAdr);
    QCOMPARE(QList<int>({now.senspp, now.sensmp, now.sensbp, now.reg, now.ctrl_pp_mp}),
             QList<int>({12, 12, 14, 2, 0}));
    for (const QByteArray& frame : rig.sim->receivedCommands()) {
        QCOMPARE(SettingsRig::commandCodeOf(frame), 0u); // mode commands only
        QCOMPARE(quint8(frame[1]) & 0x1F, 12);           // the detector's own ПП
    }
    QVERIFY(!rig.button("btnApplyRange")->isEnabled());
    const bool repaired = repairedAdr != adr;
    QCOMPARE(rig.log().contains(
                 QStringLiteral("Address repair: the detector reported address %1").arg(adr)),
             repaired);
    if (repaired)
        QCOMPARE(rig.shown("cbNewAddress"), QStringLiteral("2"));
    else
        QVERIFY(!rig.list("cbNewAddress")->isVisible());
}

// The detector refuses threshold commands: the Apply group says they await confirmation, then,
// after five complete cycles, that the detector has not accepted them (logged once). The page
// keeps showing what was asked, also when shown again; a new Apply starts the wait again; the
// detector's confirmation and the link reset end the indication.
void SettingsEndToEndTest::refusedCommandIsShownUntilConfirmed() {
    SimSettings detector;
    detector.reg = 1; // special 1: thresholds chosen one by one
    SettingsRig rig(detector, true);
    QVERIFY(rig.ready);
    ManualClock clock(StartMs);
    QVERIFY(rig.startOnRangePage(clock));
    QCOMPARE(rig.applyState(), QString());
    rig.sim->setRefusedCodes(1 << 1);

    rig.chooseIndex("cbRangeMP", 6);
    rig.chooseIndex("cbRangeBP", 7);
    rig.button("btnApplyRange")->click();
    QCOMPARE(rig.applyState(), QStringLiteral("Ожидание подтверждения: МП, БП"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.applyState(), QStringLiteral("Извещатель не принял: МП, БП"),
                              TimeoutMs);
    QVERIFY(rig.window->session().commands().unconfirmedCycles(CommandCode::Threshold) >= 5);
    QVERIFY(rig.waitCycles(3));
    QCOMPARE(rig.log().count(
                 QStringLiteral("Not accepted by the detector for 5 complete cycles (МП, БП)")),
             1);
    QCOMPARE(rig.sim->settings().sensmp, 10);

    // Shown again: the selectors keep what was asked, and no mismatch frame claims otherwise.
    QTest::keyClick(rig.window.get(), Qt::Key_F1);
    QTest::keyClick(rig.window.get(), Qt::Key_F3);
    QCOMPARE(rig.window->pages().activePage(), TfmMain::Page::Range);
    QCOMPARE(rig.list("cbRangeMP")->currentIndex(), 6);
    QCOMPARE(rig.list("cbRangeBP")->currentIndex(), 7);
    QVERIFY(!rig.strip()->wrongThresholdsWanted());

    // A new Apply tries again; the detector takes it this time.
    QTest::keyClick(rig.window.get(), Qt::Key_F5);
    QCOMPARE(rig.applyState(), QStringLiteral("Ожидание подтверждения: МП, БП"));
    rig.sim->setRefusedCodes(0);
    QTRY_COMPARE_WITH_TIMEOUT(rig.applyState(), QString(), TimeoutMs);
    QCOMPARE(rig.sim->settings().sensmp, 6);
    QCOMPARE(rig.sim->settings().sensbp, 7);

    // Refused again, then the link is lost: the indication goes with the link.
    rig.sim->setRefusedCodes(1 << 1);
    rig.chooseIndex("cbRangeMP", 8);
    rig.button("btnApplyRange")->click();
    QTRY_COMPARE_WITH_TIMEOUT(rig.applyState(), QStringLiteral("Извещатель не принял: МП"),
                              TimeoutMs);
    rig.sim->setSilent(true);
    QTest::qWait(100);
    clock.advance(2600);
    QTRY_COMPARE_WITH_TIMEOUT(rig.window->session().deviceState(), EDevPause, TimeoutMs);
    clock.advance(3600);
    QTRY_COMPARE_WITH_TIMEOUT(rig.window->session().deviceState(), EDevNone, TimeoutMs);
    QCOMPARE(rig.applyState(), QString());
}

// Closing on the alignment page while the detector refuses mode commands: the window waits,
// then asks; kept open, it closes once the detector takes the normal-mode command.
void SettingsEndToEndTest::closeInAlignmentAsksWhenTheDetectorRefuses() {
    SettingsRig rig(SimSettings{});
    QVERIFY(rig.ready);
    ManualClock clock(StartMs);
    QVERIFY(rig.startOnRangePage(clock));
    TfmMain& w = *rig.window;
    w.pages().setActivePage(TfmMain::Page::TuneUp);
    QTRY_COMPARE_WITH_TIMEOUT(rig.sim->state(), 2, TimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!w.session().commands().HasPendingCommands(), TimeoutMs);
    rig.sim->setRefusedCodes(1 << 0);

    QTimer time;
    QObject::connect(&time, &QTimer::timeout, [&clock] { clock.advance(50); });
    time.start(2);
    {
        CloseAnswer keep(QStringLiteral("Не закрывать"));
        QVERIFY(!w.close());
        QVERIFY(keep.text.contains(QStringLiteral("режиме юстировки")));
    }
    QCOMPARE(rig.sim->state(), 2);
    QVERIFY(w.session().connected());

    rig.sim->setRefusedCodes(0);
    CloseAnswer notAsked(QStringLiteral("Закрыть"));
    QVERIFY(w.close());
    time.stop();
    QCOMPARE(notAsked.text, QString());
    QCOMPARE(rig.sim->state(), 0);
}

void SettingsEndToEndTest::terminationInAlignmentEndsWithoutAsking_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("when");
    QTest::newRow("SIGTERM") << SIGTERM << "aligned";
    QTest::newRow("SIGINT") << SIGINT << "aligned";
    QTest::newRow("SIGHUP") << SIGHUP << "aligned";
    QTest::newRow("SIGTERM during the close's wait") << SIGTERM << "waiting";
    QTest::newRow("SIGTERM while asked") << SIGTERM << "asked";
}

// A termination signal has nobody to answer the close question: with the detector in
// alignment and refusing normal mode, the program waits as its close does, then ends with the
// recording stopped and the port closed. A close by hand already running ends the same way,
// its open question answered with "Закрыть".
void SettingsEndToEndTest::terminationInAlignmentEndsWithoutAsking() {
    QFETCH(int, signalNumber);
    QFETCH(QString, when);
    SettingsRig rig(SimSettings{}, true);
    QVERIFY(rig.ready);
    ManualClock clock(StartMs);
    QVERIFY(rig.startOnRangePage(clock));
    TfmMain& w = *rig.window;
    QTest::keyClick(&w, Qt::Key_F6);
    auto* box = w.findChild<RecordingBox*>();
    QVERIFY(box && box->recorder().isRecording());
    w.pages().setActivePage(TfmMain::Page::TuneUp);
    QTRY_COMPARE_WITH_TIMEOUT(rig.sim->state(), 2, TimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!w.session().commands().HasPendingCommands(), TimeoutMs);
    rig.sim->setRefusedCodes(1 << 0);

    TerminationSignals terminations;
    QVERIFY(terminations.installed());
    QObject::connect(&terminations, &TerminationSignals::terminationRequested, &w,
                     &TfmMain::closeForTermination);
    QTimer time;
    QObject::connect(&time, &QTimer::timeout, [&clock] { clock.advance(50); });
    time.start(2);
    QString asked; // the text of any question that opened
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!question || !asked.isEmpty())
            return;
        asked = question->text();
        if (when == "asked")
            ::raise(signalNumber);
    });
    watch.start(5);

    const qint64 before = clock.nowMs();
    if (when == "aligned") {
        ::raise(signalNumber);
        QTRY_VERIFY_WITH_TIMEOUT(w.closing().done(), TimeoutMs);
    } else {
        if (when == "waiting")
            QTimer::singleShot(20, [signalNumber] { ::raise(signalNumber); });
        QVERIFY(w.close());
    }
    QVERIFY(w.closing().done());
    QCOMPARE(asked.isEmpty(), when != "asked");
    QVERIFY(!w.isVisible());
    QVERIFY(!w.session().serialGate().isOpen());
    QVERIFY(!box->recorder().isRecording());
    QCOMPARE(rig.sim->state(), 2); // the detector never took normal mode
    QVERIFY(clock.nowMs() - before >= TfmMain::CloseWaitMs);
    QVERIFY(rig.log().contains(
        QStringLiteral("Close: the detector has not reported normal mode within %1 s")
            .arg(TfmMain::CloseWaitMs / 1000)));
}

QTEST_MAIN(SettingsEndToEndTest)
#include "tst_settings_e2e.moc"
