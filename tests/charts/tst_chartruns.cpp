// Marker rows and alarm bars are drawn as the runs of their joined shapes. The picture must be
// the one of every marker or bar drawn by itself, whatever the number of points a pixel column
// holds: checked against QCustomPlot's own pixmap scatter (every point drawn, no sampling) and
// its own bars.
#include "charts/ConditionBars.h"
#include "charts/MarkerRow.h"
#include "charts/MarkerRuns.h"

#include <QtTest>

#include <cmath>

namespace {

constexpr QSize PlotSize(320, 200);
const QColor Lime(0, 0xFF, 0);
const QColor Maroon(0x80, 0, 0);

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

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return -1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

// Alarm episodes: runs of bars a point wide, from the bottom of the plot up to 350.
QVector<QCPBarsData> barPoints(int count, int everyNth, double base) {
    QVector<QCPBarsData> bars;
    for (int i = 0; i < count; i += everyNth)
        if (i % 300 < 120 || i % 300 == 200)
            bars.append(QCPBarsData(i, 350 - base));
    return bars;
}

template <typename Bars>
QImage barsPicture(const QVector<QCPBarsData>& points, int count, const QCPRange& values) {
    QCustomPlot plot;
    setUpPlot(plot, count);
    plot.yAxis->setRange(values);
    auto* bars = new Bars(plot.xAxis, plot.yAxis);
    bars->setWidthType(QCPBars::wtPlotCoords);
    bars->setWidth(1);
    bars->setPen(QPen(Maroon, 7));
    bars->setBrush(Maroon);
    bars->setBaseValue(values.lower);
    bars->data()->set(points, true);
    return plot.toPixmap().toImage();
}

} // namespace

class ChartRunsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runs_data();
    void runs();
    void drawsEveryMarker_data();
    void drawsEveryMarker();
    void drawsEveryBar_data();
    void drawsEveryBar();
};

void ChartRunsTest::runs_data() {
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

void ChartRunsTest::runs() {
    QFETCH(QList<QPoint>, markers);
    QFETCH(QList<QRect>, expected);
    MarkerRuns runs(QSize(3, 3));
    for (QPoint m : markers)
        runs.add(m);
    const std::vector<QRect>& rects = runs.rects();
    QCOMPARE(QList<QRect>(rects.begin(), rects.end()), expected);
}

void ChartRunsTest::drawsEveryMarker_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<QSize>("marker");
    // The 128-s page: about eight points to a pixel column, the thinnest markers.
    QTest::newRow("many points a column") << 2444 << QSize(3, 3);
    QTest::newRow("about one point a column") << 300 << QSize(3, 7);
    // A 1-s page: few points, markers wider than their spacing.
    QTest::newRow("wide markers") << 19 << QSize(33, 11);
    QTest::newRow("markers apart") << 19 << QSize(5, 3);
}

void ChartRunsTest::drawsEveryMarker() {
    QFETCH(int, points);
    QFETCH(QSize, marker);
    const QVector<QCPGraphData> row = rowPoints(points);
    const QImage expected = everyMarker(row, points, marker);
    const QImage drawn = markerRuns(row, points, marker);
    QCOMPARE(differingPixels(drawn, expected), 0);
    // And something was drawn: the lone marker at -30 too.
    QVERIFY(drawn != QCustomPlot().toPixmap(PlotSize.width(), PlotSize.height()).toImage());
}

void ChartRunsTest::drawsEveryBar_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("everyNth");
    QTest::addColumn<QCPRange>("values");
    const QCPRange belowTheTops(-60, 100);
    // The tops in sight: the outlines' corners show.
    const QCPRange withTheTops(-100, 400);
    QTest::newRow("128-s page") << 2444 << 1 << belowTheTops;
    QTest::newRow("128-s page, tops") << 2444 << 1 << withTheTops;
    QTest::newRow("1-s page, tops") << 19 << 1 << withTheTops;
    // Without the signal a bar has a slot of its own: bars one slot apart do not touch.
    QTest::newRow("bars apart, tops") << 300 << 2 << withTheTops;
    // Gaps narrower than the outline: the outlines meet, a notch stays between their corners.
    QTest::newRow("narrow gaps, tops") << 100 << 2 << withTheTops;
    QTest::newRow("wide bars apart, tops") << 19 << 2 << withTheTops;
}

void ChartRunsTest::drawsEveryBar() {
    QFETCH(int, points);
    QFETCH(int, everyNth);
    QFETCH(QCPRange, values);
    const QVector<QCPBarsData> bars = barPoints(points, everyNth, values.lower);
    const QImage expected = barsPicture<QCPBars>(bars, points, values);
    const QImage drawn = barsPicture<ConditionBars>(bars, points, values);
    QCOMPARE(differingPixels(drawn, expected), 0);
    QVERIFY(drawn != QCustomPlot().toPixmap(PlotSize.width(), PlotSize.height()).toImage());
}

QTEST_MAIN(ChartRunsTest)
#include "tst_chartruns.moc"
