// The real main window with its real port against the detector simulator on a pseudo-terminal,
// both on the test's event loop.

#include "ScopedUnprivileged.h"
#include "SimulatorWindowRig.h"

#include "charts/RangeOscillogram.h"
#include "common/Clock.h"
#include "connection/PollCycle.h"
#include "pages/PropertiesLogic.h"
#include "protocol/CommandSlots.h"
#include "protocol/Telemetry.h"
#include "serial/SerialGate.h"
#include "window/Main.h"
#include "window/WindowPages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// Generous limits for waits on the real event loop: a busy machine may be many times slower,
// and a wait ends as soon as its condition holds.
constexpr int TimeoutMs = 30000;

} // namespace

class WindowEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identifiesAndFillsPanel();
    void silentDetectorReturnsToNoLink();
    void unpluggedTerminalIsFoundAgain();
    void programPagesAlignAndCloseToNormal();
    void rangePageShowsTheThresholdsReadably();
    void errorBoxDoesNotStopTheLink();
    void choicesAndHintsFollowWithoutApply();
    void idleWindowWakesOnlyToRetryThePort();
};

void WindowEndToEndTest::identifiesAndFillsPanel() {
    SimulatorRig rig;
    QVERIFY(rig.ready);
    ManualClock clock(1'765'440'000'000);
    TfmMain& w = rig.start(&clock);
    QCOMPARE(w.session().portNumber(), PortNumber);
    QVERIFY(w.session().portOpened());

    QTRY_VERIFY_WITH_TIMEOUT(w.session().connected(), TimeoutMs);
    QCOMPARE(w.pages().activePage(), TfmMain::Page::Range);
    QCOMPARE(rig.visibleTabs(), 3);
    QVERIFY(w.shortcuts().active());
    QVERIFY(rig.settings().contains("ComPort=7"));

    // The model appears with the cycle after the identifying one.
    QTRY_COMPARE_WITH_TIMEOUT(rig.text("lModel"), QStringLiteral("Ведрис-100"), TimeoutMs);
    QCOMPARE(rig.text("lProg"), QStringLiteral("1.3"));
    QCOMPARE(rig.text("lOutType"), QStringLiteral("Реле"));
    QCOMPARE(rig.text("lLetter"), QStringLiteral("1"));
    QCOMPARE(rig.text("lState"), QStringLiteral("Норма"));
    QCOMPARE(rig.text("lDist"), QStringLiteral("100  м"));
    QCOMPARE(rig.text("lRegul"), QStringLiteral("Авто."));
    QCOMPARE(rig.text("lSens"), QStringLiteral("54  %"));
    QCOMPARE(rig.text("lSpeed"), QStringLiteral("0.1...6  м/с"));
    QCOMPARE(rig.text("lPower"), QStringLiteral("15.5  В"));
    QVERIFY(rig.text("lAver").endsWith(QStringLiteral("  мВ")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.text("lPosition"), QStringLiteral("C15"), TimeoutMs);
}

void WindowEndToEndTest::silentDetectorReturnsToNoLink() {
    SimulatorRig rig;
    QVERIFY(rig.ready);
    ManualClock clock(1'765'440'000'000);
    TfmMain& w = rig.start(&clock);
    QTRY_VERIFY_WITH_TIMEOUT(w.session().connected(), TimeoutMs);

    rig.sim->setSilent(true);
    // Frames still in flight on a busy machine restart the silence, so the manual clock moves
    // on in small steps until the supervision, waking in real time, has seen enough of it.
    QTRY_VERIFY_WITH_TIMEOUT((clock.advance(100), rig.text("lState") == QStringLiteral("Пауза")),
                             TimeoutMs);
    QCOMPARE(w.session().deviceState(), EDevPause);
    QTRY_VERIFY_WITH_TIMEOUT(
        (clock.advance(100), rig.text("lState") == QStringLiteral("Нет связи")), TimeoutMs);
    QCOMPARE(rig.text("lModel"), QStringLiteral("---"));
    QCOMPARE(rig.visibleTabs(), 1);
    QCOMPARE(w.pages().activePage(), TfmMain::Page::About);
    QCOMPARE(w.hintLine().text(), QStringLiteral("Ожидание ответа извещателя ..."));
    QVERIFY(!w.shortcuts().active());

    // The detector speaks again: identified anew.
    rig.sim->setSilent(false);
    QTRY_VERIFY_WITH_TIMEOUT(w.session().connected(), TimeoutMs);
    QVERIFY(w.shortcuts().active());
}

// Real time: the terminal hangs up, the window goes through pause and loss, re-opens the port
// every 1.2 s and finds the detector when its terminal is back.
void WindowEndToEndTest::unpluggedTerminalIsFoundAgain() {
    SimulatorRig rig;
    QVERIFY(rig.ready);
    TfmMain& w = rig.start(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(w.session().connected(), TimeoutMs);

    QVERIFY(rig.sim->unplug());
    QTRY_COMPARE_WITH_TIMEOUT(rig.text("lState"), QStringLiteral("Нет связи"), TimeoutMs);
    QCOMPARE(rig.visibleTabs(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(w.hintLine().text(),
                              QStringLiteral("Невозможно открыть выбранный COM-порт !!!"),
                              TimeoutMs);
    QVERIFY(w.ports().problem().contains(QStringLiteral("COM7")));

    QString error;
    QVERIFY2(rig.sim->replug(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(w.session().connected(), TimeoutMs);
    QVERIFY(w.ports().problem().isEmpty());
}

// The program's pages in the window: identification fills the Range page's lists, the
// alignment page puts the detector into alignment, and closing the window there brings it
// back to normal guarding before the port closes.
void WindowEndToEndTest::programPagesAlignAndCloseToNormal() {
    SimulatorRig rig;
    QVERIFY(rig.ready);
    ManualClock clock(1'765'440'000'000);
    TfmMain& w = rig.start(&clock, true);
    QTRY_VERIFY_WITH_TIMEOUT(w.session().connected(), TimeoutMs);
    auto* sens = w.findChild<QComboBox*>(QStringLiteral("cbRangeSens"));
    QVERIFY(sens);
    QCOMPARE(sens->count(), 33);
    QCOMPARE(sens->itemText(32), QStringLiteral("---"));

    w.pages().setActivePage(TfmMain::Page::TuneUp);
    QTRY_COMPARE_WITH_TIMEOUT(rig.text("lState"), QStringLiteral("Юстировка"), TimeoutMs);
    QCOMPARE(rig.sim->state(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(w.hintLine().text(),
                              QStringLiteral("Выполните юстировку блоков извещателя."), TimeoutMs);
    QVERIFY(rig.text("lSignal") != QStringLiteral("---"));

    QVERIFY(w.close());
    QVERIFY(!w.session().commands().HasPendingCommands());
    QTRY_COMPARE_WITH_TIMEOUT(rig.sim->state(), 0, TimeoutMs);
}

void WindowEndToEndTest::rangePageShowsTheThresholdsReadably() {
    SimulatorRig rig;
    QVERIFY(rig.ready);
    TfmMain& w = rig.start(&SystemClock::instance(), true);
    w.resize(w.minimumSize());
    QTRY_VERIFY_WITH_TIMEOUT(w.session().connected(), TimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(w.pages().activePage(), TfmMain::Page::Range, TimeoutMs);
    // Automatic regulation at 100 m on the second band: code 23 for all three thresholds,
    // each list as wide as its widest item at the window's smallest size.
    const QList<std::pair<const char*, const char*>> expected{
        {"cbRangePP", "47"}, {"cbRangeMP", "47"}, {"cbRangeBP", "59"}};
    for (const auto& [name, text] : expected) {
        auto* list = w.findChild<QComboBox*>(QLatin1String(name));
        QVERIFY(list);
        QTRY_COMPARE_WITH_TIMEOUT(list->currentText(), QString::fromLatin1(text), TimeoutMs);
        QVERIFY2(list->width() >= list->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 px of %3")
                                .arg(name)
                                .arg(list->width())
                                .arg(list->sizeHint().width())));
    }
}

// The working folder cannot be written, so remembering the port at identification fails and
// an error box opens. It opens after the tick: while it stays open for longer than the pause
// limit, telemetry is still read, and no false pause follows when it is closed.
void WindowEndToEndTest::errorBoxDoesNotStopTheLink() {
    SimulatorRig rig;
    QVERIFY(rig.ready);
    QFile::setPermissions(rig.dir.path(),
                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    rig.sim->setSweep(400);
    TfmMain& w = rig.start(&SystemClock::instance());
    ScopedUnprivileged unprivileged; // root would write the folder all the same
    QVERIFY(unprivileged.effective());

    QSet<unsigned> signalsWhileOpen;
    QStringList modesSeen;
    QElapsedTimer open;
    bool closed = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        modesSeen << rig.text("lState");
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!open.isValid())
            open.start();
        signalsWhileOpen << w.session().telemetry().sig();
        if (open.elapsed() > PollCycle::PauseAfterMs + 1000) {
            QVERIFY(box->text().contains(QStringLiteral("VelmoraTuner.ini")));
            box->accept();
            closed = true;
        }
    });
    watch.start();
    QTRY_VERIFY_WITH_TIMEOUT(closed, TimeoutMs);
    QTest::qWait(1000);
    watch.stop();
    QVERIFY2(signalsWhileOpen.size() > 3, "telemetry stopped while the box was open");
    QVERIFY2(!modesSeen.contains(QStringLiteral("Пауза")), qPrintable(modesSeen.join(' ')));
    QVERIFY(w.session().connected());
}

// The plotting rate is the filter's current selection (pushed when it changes, not taken only at
// start-up or Apply), and a red hint whose cause is gone does not stay when the condition
// chooses no hint of its own.
void WindowEndToEndTest::choicesAndHintsFollowWithoutApply() {
    SimulatorRig rig;
    QVERIFY(rig.ready);
    TfmMain& w = rig.start(&SystemClock::instance(), true);
    QTRY_VERIFY_WITH_TIMEOUT(w.session().connected() && w.shortcuts().active(), TimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(w.pages().activePage(), TfmMain::Page::Range, TimeoutMs);
    auto* pages = w.findChild<WindowPages*>();
    QVERIFY(pages);
    const OscillogramScale& scale = pages->oscillogram().model().scale();

    auto* filter = w.findChild<QComboBox*>(QStringLiteral("cbSelectFilter"));
    QVERIFY(filter);
    filter->setCurrentIndex(int(SelectFilterItems().indexOf(QStringLiteral("200"))));
    for (int i = 0; i < 3; ++i)
        w.shortcuts().action(QStringLiteral("actBottomAxisSlow"))->trigger();
    QCOMPARE(scale.OscPeriod(), 128);
    QCOMPARE(scale.SamplesPerSec(), 200);
    QCOMPARE(scale.MaxPointsPerPage(), 2444);

    rig.sim->setDis(1); // signal too low: a red warning
    QTRY_COMPARE_WITH_TIMEOUT(w.hintLine().index(), 16, TimeoutMs);
    rig.sim->setFault(true); // no hint of its own for a malfunction on the Range page
    QTRY_COMPARE_WITH_TIMEOUT(w.session().telemetry().state(), unsigned(ModeFault), TimeoutMs);
    QCOMPARE(w.hintLine().index(), 16);
    rig.sim->setDis(0);
    QTRY_COMPARE_WITH_TIMEOUT(w.hintLine().index(), 0, TimeoutMs);
    QCOMPARE(w.hintLine().text(), QString());
}

// Left alone with no detector, the program with its pages wakes only for the supervision's
// retry of the port, every 1.2 s, and a retry that finds nothing new draws nothing: the hint
// line and the reason under the port list stay as they were, and so do the tabs.
void WindowEndToEndTest::idleWindowWakesOnlyToRetryThePort() {
    QTemporaryDir dir;
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QDir(dir.path()).mkpath(QStringLiteral("dev"));
    QDir(dir.path()).mkpath(QStringLiteral("sys"));
    {
        QFile ini(dir.filePath(QStringLiteral("VelmoraTuner.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Connection]\nComPort=7\n[Ports]\nCOM7=%1\n")
                      .arg(dir.filePath(QStringLiteral("absent")))
                      .toUtf8());
    }
    DetectorSession::Setup setup;
    setup.portRoots.dev = dir.filePath(QStringLiteral("dev"));
    setup.portRoots.sysClassTty = dir.filePath(QStringLiteral("sys"));
    auto session = std::make_unique<DetectorSession>(setup);
    auto window = std::make_unique<TfmMain>(*session);
    new WindowPages(*window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    struct Wakes : QObject {
        int timers = 0;
        QStringList painted;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Timer)
                ++timers;
            else if (event->type() == QEvent::Paint)
                painted << watched->objectName();
            return false;
        }
    } wakes;
    QSignalSpy retries(session.get(), &DetectorSession::reselectPortNeeded);
    QTRY_VERIFY_WITH_TIMEOUT(retries.count() >= 1, TimeoutMs);
    const QString hint = window->hintLine().text();
    const QString problem = window->ports().problem();
    qApp->installEventFilter(&wakes);
    const qsizetype first = retries.count();
    QTRY_VERIFY_WITH_TIMEOUT(retries.count() >= first + 3, TimeoutMs);
    qApp->removeEventFilter(&wakes);

    // One timer per retry (two where it fired a millisecond early and was set again); a
    // timer that runs with nothing to do comes many times per retry.
    const qsizetype seen = retries.count() - first;
    QVERIFY2(
        wakes.timers <= 2 * seen,
        qPrintable(QStringLiteral("%1 timer events in %2 retries").arg(wakes.timers).arg(seen)));
    QVERIFY2(wakes.painted.isEmpty(), qPrintable(wakes.painted.join(QLatin1Char(' '))));
    QCOMPARE(window->hintLine().text(), hint);
    QCOMPARE(hint, QStringLiteral("Невозможно открыть выбранный COM-порт !!!"));
    QCOMPARE(window->ports().problem(), problem);
    QVERIFY(problem.contains(QStringLiteral("COM7")));
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("lPortProblem"))->isHidden());

    window.reset();
    session.reset();
    QDir::setCurrent(oldDir);
}

QTEST_MAIN(WindowEndToEndTest)
#include "tst_window_e2e.moc"
