// The crossing test's live signal and its window on a session fed from memory: the signal
// redrawn once per burst of points with each alarm one fill, the plan editor keeping every edit
// the engineer makes, and the link's pause shown where the engineer looks.
#include "DetectorFrames.h"
#include "SessionRig.h"

#include "crossing/CrossingSignalView.h"
#include "crossing/CrossingWindow.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

#include <cmath>

class CrossingViewTest : public QObject {
    Q_OBJECT
private slots:
    void burstOfPointsIsOneRedraw();
    void alarmRunsAreOneFillEach();
    void planEditsSurviveReopening_data();
    void planEditsSurviveReopening();
    void pauseIsShownAtOnceAndHoldsTheCountdown();
};

namespace {

constexpr qint64 Step = 100;

// A session with an identified detector of a 100-m section, and the crossing window on it.
struct WindowOnSession {
    SessionRig rig;
    DetectorReport report;
    CrossingRun run{*rig.session};
    CrossingWindow window{run};
    QStringList problems;

    WindowOnSession() {
        report.aver = 341;
        // Two whole cycles: every setting reported, the designation among them.
        rig.feed(telemetryCycle(report) + telemetryCycle(report));
        window.setProblemReporter([this](const QString& m) { problems << m; });
        QObject::connect(rig.session.get(), &DetectorSession::messageJudged, &window,
                         &CrossingWindow::onMessage);
    }
    void message(unsigned sig, bool alarm = false) {
        rig.clock.advance(Step);
        report.sig = sig;
        report.state = alarm ? ModeAlarm : ModeNormal;
        rig.feed(frameOf(report, 2) + frameOf(report, 1));
    }
    void silence(qint64 ms) {
        for (qint64 t = 0; t < ms; t += Step)
            rig.silence(Step);
    }
    template <typename T> T* child(const char* name) {
        return window.findChild<T*>(QLatin1String(name));
    }
    QString state() { return child<QLabel>("lRunState")->text(); }
};

} // namespace

void CrossingViewTest::burstOfPointsIsOneRedraw() {
    CrossingSignalView view;
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(!view.refreshPending());
    QSignalSpy redraws(&view, &CoalescedPlot::refreshed);

    for (int i = 0; i < 300; ++i)
        view.addPoint(i * 10, -double(i % 40), 40, false);
    QVERIFY(view.refreshPending());
    QTRY_COMPARE(redraws.count(), 1);
    QVERIFY(!view.refreshPending());
    QCOMPARE(view.graph(0)->data()->size(), 300);
    // Nothing new: nothing armed, nothing drawn.
    QCoreApplication::processEvents();
    QCOMPARE(redraws.count(), 1);

    view.clear();
    QTRY_COMPARE(redraws.count(), 2);
    QCOMPARE(view.pointCount(), 0);
    QCOMPARE(view.graph(0)->data()->size(), 0);

    // Hidden, the points are kept and nothing is drawn.
    view.hide();
    view.addPoint(20000, -5, 40, true);
    QTRY_VERIFY(!view.refreshPending());
    QCOMPARE(redraws.count(), 2);
    QCOMPARE(view.pointCount(), 1);
}

// Two alarms of hundreds of messages are two fills; a silence of the link breaks the line.
void CrossingViewTest::alarmRunsAreOneFillEach() {
    CrossingSignalView view;
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    qint64 ms = 0;
    for (int i = 0; i < 900; ++i, ms += 10)
        view.addPoint(ms, -30, 40, (i >= 100 && i < 400) || (i >= 600 && i < 800));
    ms += CrossingJudge::LinkPauseMs + 500; // the link paused
    for (int i = 0; i < 10; ++i, ms += 10)
        view.addPoint(ms, -1, 40, false);
    view.flush();
    QCOMPARE(view.alarmFills(), 2);
    QCOMPARE(view.model().alarms().size(), 2);
    int breaks = 0;
    for (auto it = view.graph(0)->data()->constBegin(); it != view.graph(0)->data()->constEnd();
         ++it)
        breaks += std::isnan(it->value);
    QCOMPARE(breaks, 1);
    // Fifteen seconds on, the first alarm has scrolled away and its fill is not drawn.
    for (int i = 0; i < 1500; ++i, ms += 10)
        view.addPoint(ms, -1, 40, false);
    view.flush();
    QCOMPARE(view.model().alarms().size(), 1);
    QCOMPARE(view.alarmFills(), 1);
}

void CrossingViewTest::planEditsSurviveReopening_data() {
    QTest::addColumn<QString>("box"); // the edited box, or a column of the points' table
    QTest::addColumn<double>("value");
    QTest::newRow("rest") << "sbRest" << 12.0;
    QTest::newRow("window") << "sbWindow" << 9.0;
    QTest::newRow("reserve") << "sbReserve" << 4.5;
    QTest::newRow("height") << "sbHeight" << 190.0;
    QTest::newRow("weight") << "sbWeight" << 95.0;
    QTest::newRow("length") << "sbLength" << 120.0;
    QTest::newRow("a point's distance") << "distance" << 47.5;
    QTest::newRow("a point's note") << "note" << 0.0;
}

// Every box of the plan and every cell of its points is the engineer's: reopening the test
// (F11, "Проверка <F11>") keeps the edit, even with a detector of another section; a plan
// nobody touched follows the detector.
void CrossingViewTest::planEditsSurviveReopening() {
    QFETCH(QString, box);
    QFETCH(double, value);
    WindowOnSession w;
    w.window.open();
    QCOMPARE(w.window.plan().sectionLengthM, 100.0);
    const CrossingPlan before = w.window.plan();
    auto* view = w.child<QTableView>("sgPoints");
    if (box == QLatin1String("distance")) {
        view->model()->setData(view->model()->index(1, PlanPointsModel::DistanceColumn), value);
    } else if (box == QLatin1String("note")) {
        view->model()->setData(view->model()->index(0, PlanPointsModel::NoteColumn),
                               QStringLiteral("низина"));
    } else if (auto* real = w.child<QDoubleSpinBox>(box.toLatin1().constData())) {
        real->setValue(value);
    } else {
        w.child<QSpinBox>(box.toLatin1().constData())->setValue(int(value));
    }
    const CrossingPlan edited = w.window.plan();
    QVERIFY(edited != before);
    // The detector now reports 150 m, and the test is opened again.
    w.report.dist = 16;
    w.rig.feed(telemetryCycle(w.report));
    w.window.open();
    QCOMPARE(w.window.plan(), edited);

    // An untouched window follows the detector; "По длине участка" keeps the rest too.
    WindowOnSession fresh;
    fresh.window.open();
    fresh.child<QDoubleSpinBox>("sbRest")->setValue(12);
    fresh.child<QDoubleSpinBox>("sbLength")->setValue(140);
    fresh.child<QPushButton>("btnDefaultPlan")->click();
    QCOMPARE(fresh.window.plan().restMs, 12000);
    QCOMPARE(fresh.window.plan().points, DefaultPlan(140).points);
}

// The link falls silent inside a window: the state line says so as soon as the link is paused,
// the countdown stops, and no key arms until the link is back.
void CrossingViewTest::pauseIsShownAtOnceAndHoldsTheCountdown() {
    WindowOnSession w;
    w.window.open();
    w.child<QDoubleSpinBox>("sbRest")->setValue(1);
    w.child<QDoubleSpinBox>("sbWindow")->setValue(5);
    w.child<QPushButton>("btnStartRun")->click();
    QVERIFY2(w.problems.isEmpty(), qPrintable(w.problems.join('\n')));
    QVERIFY(w.window.running());
    for (int i = 0; i < 11; ++i)
        w.message(341);
    QCOMPARE(w.window.judge().phase(), CrossingJudge::Phase::Armed);
    QVERIFY(w.state().startsWith(QStringLiteral("ПЕРЕСЕКАЙТЕ: окно обнаружения ещё 5 с")));
    w.message(341);
    w.silence(CrossingJudge::LinkPauseMs); // not yet a pause
    QVERIFY(w.state().startsWith(QStringLiteral("ПЕРЕСЕКАЙТЕ")));
    w.silence(Step);
    const QString paused = w.state();
    QVERIFY2(paused.startsWith(QStringLiteral("НЕТ СВЯЗИ С ИЗВЕЩАТЕЛЕМ")) &&
                 paused.contains(QStringLiteral("пересечение отменено и будет повторено")),
             qPrintable(paused));
    QVERIFY(!w.child<QPushButton>("btnArm")->isEnabled());
    // Past the rest and the window (short of the link's loss): the line stays, nothing arms.
    w.silence(3200);
    QCOMPARE(w.state(), paused);
    QCOMPARE(w.window.judge().phase(), CrossingJudge::Phase::Resting);
    QCOMPARE(w.window.records().size(), 1);
    QCOMPARE(w.window.records()[0].voidReason, VoidReason::LinkSilent);
    w.message(341);
    QVERIFY2(w.state().startsWith(QStringLiteral("Пауза: следующее пересечение через 1 с")),
             qPrintable(w.state()));
    QVERIFY(w.child<QPushButton>("btnArm")->isEnabled());
}

QTEST_MAIN(CrossingViewTest)
#include "tst_crossingview.moc"
