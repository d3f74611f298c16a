// A marker row is filled as the runs of its joined markers. The picture must be the one of every
// marker drawn by itself, whatever the number of points a pixel column holds: checked against
// QCustomPlot's own pixmap scatter with every point drawn (no sampling).
#include "charts/MarkerRow.h"
#include "charts/MarkerRuns.h"

#include <QtTest>

#include <cmath>

namespace {

constexpr QSize PlotSize(320, 200);
const QColor Lime(0, 0xFF, 0);

void setUpPlot(QCustomPlot& plot, double points) {
    plot.setNotAntialiasedElements(QCP::aeAll);
    plot.resize(PlotSize);
    plot.xAxis->setRange(0, points + 0.01 * points);
    plot.yAxis->setRange(-40, 40);
}

// A row as the oscillogram makes them: mostly one value, a gap where the point went to another
// row, a new threshold from the middle on, and one message alone at another value.
QVector<QCPGraphData> rowPoints(int count) {
    QVector<QCPGraphData> points;
    for (int i = 0; i < count; ++i) {
        if (i % 37 == 5 || i % 37 == 6)
            continue;
        double y = i < count / 2 ? 25 : 12;
        if (i == count / 3)
            y = -30;
        points.append(QCPGraphData(i, y));
    }
    return points;
}

QImage everyMarker(const QVector<QCPGraphData>& points, int count, QSize marker) {
    QCustomPlot plot;
    setUpPlot(plot, count);
    QCPGraph* graph = plot.addGraph();
    graph->setLineStyle(QCPGraph::lsNone);
    graph->setAdaptiveSampling(false);
    QPixmap pixmap(marker);
    pixmap.fill(Lime);
    graph->setScatterStyle(QCPScatterStyle(pixmap));
    graph->data()->set(points, true);
    return plot.toPixmap().toImage();
}

QImage markerRuns(const QVector<QCPGraphData>& points, int count, QSize marker) {
    QCustomPlot plot;
    setUpPlot(plot, count);
    auto* row = new MarkerRow(plot.xAxis, plot.yAxis);
    row->setMarker(marker, Lime);
    row->data()->set(points, true);
    return plot.toPixmap().toImage();
}

} // namespace

class MarkerRowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runs_data();
    void runs();
    void drawsEveryMarker_data();
    void drawsEveryMarker();
};

void MarkerRowTest::runs_data() {
    QTest::addColumn<QList<QPoint>>("markers");
    QTest::addColumn<QList<QRect>>("expected");
    // Markers 3 x 3 pixels, by their top-left pixel.
    QTest::newRow("one marker") << QList<QPoint>{{10, 20}} << QList<QRect>{{10, 20, 3, 3}};
    QTest::newRow("overlapping") << QList<QPoint>{{10, 20}, {11, 20}, {12, 20}}
                                 << QList<QRect>{{10, 20, 5, 3}};
    QTest::newRow("in one column")
        << QList<QPoint>{{10, 20}, {10, 20}} << QList<QRect>{{10, 20, 3, 3}};
    QTest::newRow("touching") << QList<QPoint>{{10, 20}, {13, 20}} << QList<QRect>{{10, 20, 6, 3}};
    QTest::newRow("one free pixel between")
        << QList<QPoint>{{10, 20}, {14, 20}} << QList<QRect>{{10, 20, 3, 3}, {14, 20, 3, 3}};
    QTest::newRow("one pixel row lower")
        << QList<QPoint>{{10, 20}, {11, 21}} << QList<QRect>{{10, 20, 3, 3}, {11, 21, 3, 3}};
    QTest::newRow("a spike and back")
        << QList<QPoint>{{10, 20}, {11, 20}, {12, 60}, {13, 20}, {14, 20}}
        << QList<QRect>{{10, 20, 4, 3}, {12, 60, 3, 3}, {13, 20, 4, 3}};
}

void MarkerRowTest::runs() {
    QFETCH(QList<QPoint>, markers);
    QFETCH(QList<QRect>, expected);
    MarkerRuns runs(QSize(3, 3));
    for (QPoint m : markers)
        runs.add(m);
    const std::vector<QRect>& rects = runs.rects();
    QCOMPARE(QList<QRect>(rects.begin(), rects.end()), expected);
}

void MarkerRowTest::drawsEveryMarker_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<QSize>("marker");
    // The 128-s page: about eight points to a pixel column, the thinnest markers.
    QTest::newRow("many points a column") << 2444 << QSize(3, 3);
    QTest::newRow("about one point a column") << 300 << QSize(3, 7);
    // A 1-s page: few points, markers wider than their spacing.
    QTest::newRow("wide markers") << 19 << QSize(33, 11);
    QTest::newRow("markers apart") << 19 << QSize(5, 3);
}

void MarkerRowTest::drawsEveryMarker() {
    QFETCH(int, points);
    QFETCH(QSize, marker);
    const QVector<QCPGraphData> row = rowPoints(points);
    const QImage expected = everyMarker(row, points, marker);
    const QImage drawn = markerRuns(row, points, marker);
    QCOMPARE(drawn.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            differing += drawn.pixel(x, y) != expected.pixel(x, y);
    QCOMPARE(differing, 0);
    // And something was drawn: the lone marker at -30 too.
    QVERIFY(drawn != QCustomPlot().toPixmap(PlotSize.width(), PlotSize.height()).toImage());
}

QTEST_MAIN(MarkerRowTest)
#include "tst_markerrow.moc"
