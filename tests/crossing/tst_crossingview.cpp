// The crossing test's live signal: redrawn once per burst of points, and idle (no timer armed)
// while no point comes, which is the program's state for as long as no test runs.
#include "crossing/CrossingSignalView.h"

#include <QtTest>

class CrossingViewTest : public QObject {
    Q_OBJECT
private slots:
    void burstOfPointsIsOneRedraw();
};

namespace {

struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

void CrossingViewTest::burstOfPointsIsOneRedraw() {
    CrossingSignalView view;
    QVERIFY(!view.redrawPending());
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(!view.redrawPending());
    PaintCount count;
    view.installEventFilter(&count);

    for (int i = 0; i < 10; ++i)
        view.addPoint(i * 10, -i, 40, false);
    QVERIFY(view.redrawPending());
    QTRY_COMPARE(count.paints, 1);
    QVERIFY(!view.redrawPending());
    // Nothing new: nothing armed, nothing drawn.
    QCoreApplication::processEvents();
    QCOMPARE(count.paints, 1);

    view.clear();
    QVERIFY(view.redrawPending());
    QTRY_COMPARE(count.paints, 2);
    QCOMPARE(view.pointCount(), 0);

    // Hidden, the points are kept and nothing is drawn.
    view.hide();
    view.addPoint(200, -5, 40, true);
    QTRY_VERIFY(!view.redrawPending());
    QCOMPARE(count.paints, 2);
    QCOMPARE(view.pointCount(), 1);
}

QTEST_MAIN(CrossingViewTest)
#include "tst_crossingview.moc"
