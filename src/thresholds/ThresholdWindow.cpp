/*
 * Shows a crossing run and an observation on one chart, with the proposal's texts below it. open
 * loads both files and calls refresh. refresh asks the detector source for the current codes,
 * rebuilds the scale and the proposal, then redraws the chart and the labels, so every displayed
 * item follows from members it has just set. Each distinct point-and-kind pair of crossings, and
 * each nuisance cause, gets its own chart row, with the fall percentage along x. "В настройки"
 * refreshes first, so the proposal it emits uses the thresholds of that moment.
 */
#include "thresholds/ThresholdWindow.h"

#include "crossing/CrossingStatistics.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <qcustomplot.h>

namespace {

constexpr int ChartHeight = 320;
// Amplitude decibels, 20 per tenfold change, used to place the reserve line over the proposed БП.
constexpr double DbPerDecade = 20.0;
const QColor DetectedColour(0x00, 0x80, 0x00);
const QColor MissedColour(0xD0, 0x00, 0x00);
const QColor NuisanceColour(0xE0, 0x80, 0x00);
const QColor MpColour(0x00, 0x00, 0xFF); // as the МП label of the Range page
const QColor BpColour(0xFF, 0x00, 0x00); // as the БП label
const QColor ReserveColour(0x80, 0x80, 0x80);
// Room to the right of the largest value drawn; the axis is still capped at 100 %.
constexpr double AxisMarginPercent = 5;
constexpr int LegendColumns = 4;
constexpr double LegendStretch = 0.001; // as high as its entries, no more

// A row of the chart: one kind at one point, or one cause.
struct ChartRow {
    QString label;
    int point = 0; // crossings only
    CrossingKind kind = CrossingKind::Walk;
    // Crossing rows leave the cause empty; the row lookups in rowsOf and plot tell the two kinds
    // of row apart by this field.
    QString cause; // nuisance only
};

// Rows keep their order of first appearance: the crossing rows come first, each distinct point and
// kind once, then one row per distinct nuisance cause. A row's index becomes its y value, so
// plot() must find rows with these same tests.
QList<ChartRow> rowsOf(const CrossingEvidence& crossings, const ObservationEvidence& seen) {
    QList<ChartRow> rows;
    for (const CrossingFall& c : crossings.crossings) {
        const bool known = std::any_of(rows.begin(), rows.end(), [&](const ChartRow& r) {
            return r.cause.isEmpty() && r.point == c.point && r.kind == c.kind;
        });
        if (!known)
            rows << ChartRow{
                QStringLiteral("Т%1 · %2").arg(c.point).arg(kindText(c.kind)), c.point, c.kind, {}};
    }
    for (const NuisanceFall& n : seen.nuisances) {
        const bool known = std::any_of(rows.begin(), rows.end(),
                                       [&](const ChartRow& r) { return r.cause == n.cause; });
        if (!known)
            rows << ChartRow{n.cause, 0, {}, n.cause};
    }
    return rows;
}

// A graph of points only: no connecting line and an 8-pixel marker filled with the colour. Each
// graph is one legend entry.
QCPGraph* scatter(QCustomPlot* plot, const QString& name, const QColor& colour,
                  QCPScatterStyle::ScatterShape shape) {
    auto* g = plot->addGraph(plot->xAxis, plot->yAxis);
    g->setName(name);
    g->setLineStyle(QCPGraph::lsNone);
    g->setScatterStyle(QCPScatterStyle(shape, colour, colour, 8));
    g->setPen(QPen(colour));
    return g;
}

// A threshold across every row, as a graph so that the legend names it.
void verticalLine(QCustomPlot* plot, double x, double rows, const QString& name,
                  const QColor& colour, Qt::PenStyle style) {
    // Runs from -1 to rows, the whole y range plot() sets, so the line crosses every row.
    auto* g = plot->addGraph(plot->xAxis, plot->yAxis);
    g->setName(name);
    g->setPen(QPen(colour, 2, style));
    g->setData({x, x}, {-1, rows});
}

} // namespace

// The ScaleTables are held by reference, so they must outlive the window.
ThresholdWindow::ThresholdWindow(const ScaleTables& tables, DetectorSource detector,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), m_tables(tables), m_detector(std::move(detector)) {
    setObjectName(QStringLiteral("ThresholdWindow"));
    setWindowTitle(QStringLiteral("Пороги по падениям"));
    build();
}

void ThresholdWindow::build() {
    auto* layout = new QVBoxLayout(this);
    m_files = new QLabel;
    m_files->setObjectName(QStringLiteral("lThresholdFiles"));
    m_files->setWordWrap(true);
    layout->addWidget(m_files);
    m_warning = new QLabel;
    m_warning->setObjectName(QStringLiteral("lThresholdWarning"));
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color: #B00000; font-weight: bold;"));
    m_warning->hide();
    layout->addWidget(m_warning);
    m_plot = new QCustomPlot;
    m_plot->setObjectName(QStringLiteral("chThresholds"));
    m_plot->setMinimumHeight(ChartHeight);
    m_plot->legend->setVisible(true);
    m_plot->legend->setFont(QFont(m_plot->font().family(), 7));
    // Below the chart, in rows: inside it would hide the points it names.
    m_plot->axisRect()->insetLayout()->take(m_plot->legend);
    m_plot->plotLayout()->addElement(1, 0, m_plot->legend);
    m_plot->plotLayout()->setRowStretchFactor(1, LegendStretch);
    m_plot->legend->setFillOrder(QCPLegend::foColumnsFirst);
    m_plot->legend->setWrap(LegendColumns);
    m_plot->legend->setBorderPen(Qt::NoPen);
    m_plot->xAxis->setLabel(QStringLiteral("Наибольшее падение сигнала, %"));
    layout->addWidget(m_plot, 1);
    m_headline = new QLabel;
    m_headline->setObjectName(QStringLiteral("lThresholdProposal"));
    m_headline->setWordWrap(true);
    m_headline->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(m_headline);
    m_details = new QLabel;
    m_details->setObjectName(QStringLiteral("lThresholdDetails"));
    m_details->setWordWrap(true);
    layout->addWidget(m_details);
    m_limits = new QLabel;
    m_limits->setObjectName(QStringLiteral("lThresholdLimits"));
    m_limits->setWordWrap(true);
    m_limits->setStyleSheet(QStringLiteral("color: #505050;"));
    layout->addWidget(m_limits);

    auto* buttons = new QHBoxLayout;
    auto* otherCrossings = new QPushButton(QStringLiteral("Другая проверка…"));
    otherCrossings->setObjectName(QStringLiteral("btnOtherCrossings"));
    connect(otherCrossings, &QPushButton::clicked, this, &ThresholdWindow::otherCrossingsRequested);
    buttons->addWidget(otherCrossings);
    auto* otherObservation = new QPushButton(QStringLiteral("Другое наблюдение…"));
    otherObservation->setObjectName(QStringLiteral("btnOtherObservation"));
    connect(otherObservation, &QPushButton::clicked, this,
            &ThresholdWindow::otherObservationRequested);
    buttons->addWidget(otherObservation);
    buttons->addStretch(1);
    m_toSettings = new QPushButton(QStringLiteral("В настройки"));
    m_toSettings->setObjectName(QStringLiteral("btnThresholdsToSettings"));
    m_toSettings->setToolTip(QStringLiteral("Показать предложение на странице настроек; "
                                            "извещателю его отправит только «Примен.<F5>»"));
    // ProposedOf returns nothing without codes, so nothing is emitted when the refresh finds no
    // detector.
    connect(m_toSettings, &QPushButton::clicked, this, [this] {
        refresh(); // the detector's thresholds of this moment
        if (const std::optional<ProposedThresholds> proposed =
                proposaltext::ProposedOf(m_proposal, m_crossings, m_seen, m_scale))
            emit toSettingsRequested(*proposed);
    });
    buttons->addWidget(m_toSettings);
    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(900, 700);
}

// Unreadable files do not stop anything: their problems travel in the evidence and appear on the
// warning label.
void ThresholdWindow::open(const QString& crossingCsvPath, const QString& journalPath) {
    m_crossings = thresholdevidence::LoadCrossings(crossingCsvPath);
    m_seen = thresholdevidence::LoadObservation(journalPath);
    m_files->setText(
        QStringLiteral("Проверка: %1\nНаблюдение: %2")
            .arg(QFileInfo(crossingCsvPath).fileName(), QFileInfo(journalPath).fileName()));
    refresh();
}

void ThresholdWindow::refresh() {
    // An empty DetectorSource counts as no detector. The scale then has ThresholdCodeCount codes
    // and there are no codes for today.
    const std::optional<Detector> detector = m_detector ? m_detector() : std::nullopt;
    m_today = detector ? std::optional(detector->codes) : std::nullopt;
    m_scale = ScaleOf(m_tables, detector ? detector->codeCount : ThresholdCodeCount);
    // Uses Propose's default confidence.
    m_proposal = Propose(m_crossings, m_seen, m_scale, m_today);
    const QString warning = fingerprintWarning();
    m_warning->setText(warning);
    m_warning->setVisible(!warning.isEmpty());
    // Enabled only when the proposal has all three codes, which requires today's codes.
    m_toSettings->setEnabled(m_proposal.codes.has_value());
    plot();
    showTexts();
}

// File problems come first. The fingerprint comparison is skipped when there are no crossings or
// when the observation could not be read cleanly.
QString ThresholdWindow::fingerprintWarning() const {
    QStringList lines;
    if (!m_crossings.problem.isEmpty())
        lines << m_crossings.problem;
    if (!m_seen.problem.isEmpty())
        lines << m_seen.problem;
    if (!m_crossings.crossings.isEmpty() && m_seen.problem.isEmpty())
        if (const QString w = thresholdevidence::FingerprintWarning(m_crossings, m_seen);
            !w.isEmpty())
            lines << w;
    return lines.join(QLatin1Char('\n'));
}

// The headline must stay first and the limits last, because showTexts splits the list by those
// positions.
QStringList ThresholdWindow::texts() const {
    QStringList lines{proposaltext::Headline(m_proposal, m_scale, m_today)};
    lines << proposaltext::Consequences(m_proposal, m_crossings);
    lines << proposaltext::Overlap(m_proposal, m_crossings, m_seen);
    if (const QString repeat = proposaltext::RepeatFirst(m_proposal); !repeat.isEmpty())
        lines << repeat;
    // The note about the default reserve appears only when there are crossings for it to apply to.
    if (!m_crossings.reserveFromFile && !m_crossings.crossings.isEmpty())
        lines << QStringLiteral("Файл пересечений не называет требуемый запас: взят %1.")
                     .arg(DbText(m_crossings.reserveDb));
    // A БП code without codes means a БП was chosen while today's codes were unknown.
    if (m_proposal.codes.has_value() == false && m_proposal.bpCode)
        lines << QStringLiteral("Извещатель не подключён: предложен только БП (МП сдвигается "
                                "от нынешних порогов извещателя); в настройки предложение "
                                "попадает при подключённом извещателе.");
    lines << proposaltext::Limits();
    return lines;
}

// Splits texts() into the first line, the middle and the last Limits().size() lines. For example,
// a headline, four detail lines and three limits make eight lines, and the details label gets
// mid(1, 4).
void ThresholdWindow::showTexts() {
    const QStringList all = texts();
    const QStringList limits = proposaltext::Limits();
    m_headline->setText(all.first());
    m_details->setText(all.mid(1, all.size() - 1 - limits.size()).join(QLatin1Char('\n')));
    m_limits->setText(limits.join(QLatin1Char('\n')));
}

void ThresholdWindow::plot() {
    // Removes every graph, the threshold lines included, so each refresh draws from scratch.
    m_plot->clearGraphs();
    const QList<ChartRow> rows = rowsOf(m_crossings, m_seen);
    // Uses the same tests as rowsOf, so each crossing lands on the row that was created for its
    // point and kind.
    const auto rowOfCrossing = [&rows](const CrossingFall& c) {
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].cause.isEmpty() && rows[i].point == c.point && rows[i].kind == c.kind)
                return i;
        return -1;
    };
    const auto rowOfCause = [&rows](const QString& cause) {
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].cause == cause)
                return i;
        return -1;
    };
    auto* detected = scatter(m_plot, QStringLiteral("пересечение обнаружено"), DetectedColour,
                             QCPScatterStyle::ssDisc);
    auto* missed = scatter(m_plot, QStringLiteral("пересечение пропущено"), MissedColour,
                           QCPScatterStyle::ssCross);
    auto* nuisance = scatter(m_plot, QStringLiteral("ложное возмущение"), NuisanceColour,
                             QCPScatterStyle::ssTriangle);
    // Tracks the largest x drawn, so the axis fits every point and line.
    double highest = 0;
    for (const CrossingFall& c : m_crossings.crossings) {
        (c.detected ? detected : missed)->addData(c.fallPercent, rowOfCrossing(c));
        highest = std::max(highest, c.fallPercent);
    }
    for (const NuisanceFall& n : m_seen.nuisances) {
        nuisance->addData(n.fallPercent, rowOfCause(n.cause));
        highest = std::max(highest, n.fallPercent);
    }
    const double height = double(rows.size());
    // Today's lines are drawn only when today's БП code indexes the scale; otherwise the chart
    // shows the БП the crossings were judged at, if the file gives it.
    if (m_today && m_today->bp < m_scale.codes()) {
        verticalLine(m_plot, m_scale.mp.value(m_today->mp), height, QStringLiteral("МП сейчас"),
                     MpColour, Qt::SolidLine);
        verticalLine(m_plot, m_scale.bp.value(m_today->bp), height, QStringLiteral("БП сейчас"),
                     BpColour, Qt::SolidLine);
        highest = std::max(highest, m_scale.bp.value(m_today->bp));
    } else if (m_crossings.bpPercentAtTest) {
        verticalLine(m_plot, *m_crossings.bpPercentAtTest, height,
                     QStringLiteral("БП при проверке"), BpColour, Qt::SolidLine);
        highest = std::max(highest, *m_crossings.bpPercentAtTest);
    }
    if (m_proposal.bpCode) {
        verticalLine(m_plot, m_proposal.bpPercent, height, QStringLiteral("БП предложенный"),
                     BpColour, Qt::DashLine);
        // Crossings right of this line keep the reserve over the proposed БП.
        const double reserveLine =
            m_proposal.bpPercent * std::pow(10.0, m_proposal.reserveDb / DbPerDecade);
        // The reserve line lies at bpPercent × 10^(reserveDb/20): a proposed БП of 20 % with a 6
        // dB reserve lands near 39.9 %.
        verticalLine(m_plot, reserveLine, height,
                     QStringLiteral("БП предложенный + запас %1").arg(DbText(m_proposal.reserveDb)),
                     ReserveColour, Qt::DotLine);
        highest = std::max(highest, reserveLine);
    }
    // Each row's label sits at its integer index, including rows that hold no points.
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (int i = 0; i < rows.size(); ++i)
        ticker->addTick(i, rows[i].label);
    m_plot->yAxis->setTicker(ticker);
    // The range -1 to rows leaves one unit of space beyond the first and last rows, and reversing
    // the axis puts row 0 at the top.
    m_plot->yAxis->setRange(-1, height);
    m_plot->yAxis->setRangeReversed(true);
    // With a highest value of 97, the axis ends at 100 rather than 102.
    m_plot->xAxis->setRange(0, std::min(100.0, highest + AxisMarginPercent));
    m_plot->replot();
}
