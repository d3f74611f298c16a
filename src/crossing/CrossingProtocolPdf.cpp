/*
 * Builds the Russian PDF protocol of a crossing test by running a series of section drawers over
 * one pdfpages::Page. protocolpdf::Write makes the title and footer from the run's start time and
 * section name. It then passes pdfpages::Write a lambda that draws the sections in a fixed order:
 * header, the optional passport and proposal, conditions, plan, statistics, margin chart,
 * crossings table, signal plots, and the remarks with signature lines. Each drawer moves page.y
 * itself and calls page.need before rows that must stay on one page. The painter's pen is shared,
 * so a drawer that colours text sets the pen back to black afterwards.
 */
#include "crossing/CrossingProtocolPdf.h"

#include "log/Version.h"
#include "recording/PdfPages.h"

#include <qcustomplot.h>

#include <QFontMetricsF>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

using pdfpages::Font;
using pdfpages::LineGap;
using pdfpages::Page;
using pdfpages::RowHeight;

// Height reserved for the whole margin chart; the plot area inside it is 40 points shorter, which
// leaves room for the labels under the axis.
constexpr qreal MarginChartHeight = 210;
// The signal plots are laid out four to a row, each PlotHeight tall with PlotGap between plots and
// between rows.
constexpr int PlotColumns = 4;
constexpr qreal PlotHeight = 92;
constexpr qreal PlotGap = 8;
// Grid step of the margin chart's dB axis, and also the padding added around the reserve and zero
// when the axis range is chosen.
constexpr double MarginAxisStepDb = 3;
constexpr double MsPerSecond = 1000.0;

QFont font(qreal points, bool bold = false) {
    return Font(points, bold);
}

QString number(double value, int decimals) {
    // The Russian locale writes a decimal comma, so 2.5 with one decimal becomes "2,5".
    return QLocale(QLocale::Russian).toString(value, 'f', decimals);
}

QString dateTimeText(const QDateTime& t) {
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString marginText(const std::optional<double>& db) {
    // A crossing or point with no measured margin prints a dash instead of a dB value.
    return db ? DbText(*db) : QStringLiteral("—");
}

QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("—") : text;
}

void drawHeader(Page& page, const CrossingProtocolData& d) {
    QCPPainter& painter = page.painter();
    page.line(QStringLiteral("Протокол проверки участка"), font(16, true));
    // An interrupted run gets a dark red line comparing the crossings done (whole.crossed) with
    // the number the plan called for.
    if (d.interrupted()) {
        painter.setPen(Qt::darkRed);
        page.line(QStringLiteral("Проверка прервана: выполнено %1 из %2 пересечений по плану "
                                 "(см. замечания)")
                      .arg(d.statistics.whole.crossed)
                      .arg(CrossingCount(d.plan)),
                  font(11, true));
        // The pen goes back to black so the lines after it are not red.
        painter.setPen(Qt::black);
    }
    page.line(QStringLiteral("Объект: %1").arg(orDash(d.plan.site)), font(10));
    page.line(QStringLiteral("Участок: %1    Длина: %2")
                  .arg(orDash(d.plan.section), MetresText(d.plan.sectionLengthM)),
              font(10));
    page.line(QStringLiteral("Дата: %1    Начало: %2    Окончание: %3")
                  .arg(d.start.toString(QStringLiteral("dd.MM.yyyy")),
                       d.start.toString(QStringLiteral("HH:mm:ss")),
                       d.end.toString(QStringLiteral("HH:mm:ss"))),
              font(10));
    page.rule();
    page.heading(QStringLiteral("Извещатель"));
    page.line(d.detector.identified ? d.detector.model : QStringLiteral("Извещатель не опознан"),
              font(10, true));
    // Detector fields go two to a row, each in a half-width column; five fields give three rows,
    // the last with only a left cell.
    const qreal colW = page.width() / 2;
    for (int i = 0; i < d.detector.fields.size(); i += 2) {
        // need is called before each pair so that both cells of a row land on the same page.
        page.need(RowHeight);
        for (int c = 0; c < 2 && i + c < d.detector.fields.size(); ++c) {
            const auto& f = d.detector.fields[i + c];
            page.text(f.first + QStringLiteral(": ") + f.second, font(8), c * colW, colW);
        }
        // Rows advance by two points less than RowHeight, which packs the field list tighter than
        // a normal row.
        page.y += RowHeight - 2;
    }
    page.y += LineGap;
    // Both fingerprints, always: the protocol shows that the settings were checked at the end.
    page.line(QStringLiteral("Отпечаток настроек в начале проверки: %1").arg(orDash(d.digest)),
              font(9, true));
    // The end fingerprint turns dark red whenever its string differs from the start one.
    if (d.digestAtEnd != d.digest)
        painter.setPen(Qt::darkRed);
    page.line(
        QStringLiteral("Отпечаток настроек в конце проверки: %1").arg(protocol::DigestAtEndText(d)),
        font(9, true));
    // The pen is reset whether or not the red was used.
    painter.setPen(Qt::black);
}

// The section passport open at the end: which one, and the settings that differ from it.
// The threshold proposal the run took at its start, and whether the detector had it then.
void drawProposal(Page& page, const ProposedThresholds& p, const DetectorDescription& atStart) {
    page.heading(QString::fromUtf8(proposedthresholds::Caption));
    // The lines come from proposedthresholds::Lines, which receives the detector description at
    // the start and the context word for this document.
    for (const QString& line : proposedthresholds::Lines(p, atStart, QStringLiteral("проверки")))
        page.paragraph(line, font(9));
}

void drawPassport(Page& page, const ReportPassport& p) {
    QCPPainter& painter = page.painter();
    page.heading(QStringLiteral("Паспорт участка"));
    page.paragraph(
        QStringLiteral("Файл: %1    Сохранён: %2").arg(p.fileName, dateTimeText(p.saved)), font(9));
    page.line(QStringLiteral("Отпечаток настроек: %1").arg(orDash(p.fingerprint)), font(9));
    // A 160-point label column, then two equal columns for the passport value and the live value.
    const qreal labelW = 160, colW = (page.width() - labelW) / 2;
    int differing = 0;
    for (const ReportPassport::Row& row : p.rows) {
        if (!row.differs)
            continue;
        // The column header is drawn only before the first differing row, and need(2 * RowHeight)
        // keeps it on the same page as that row.
        if (differing++ == 0) {
            page.need(2 * RowHeight);
            page.text(QStringLiteral("в паспорте"), font(8, true), labelW, colW);
            page.text(QStringLiteral("у извещателя в конце проверки"), font(8, true), labelW + colW,
                      colW);
            page.y += RowHeight;
        }
        page.need(RowHeight);
        page.text(row.name + QLatin1Char(':'), font(8));
        page.text(row.inFile, font(8), labelW, colW);
        // The live value is bold dark red, so every printed row is a setting that differs from the
        // passport.
        painter.setPen(Qt::darkRed);
        page.text(row.live, font(8, true), labelW + colW, colW);
        painter.setPen(Qt::black);
        page.y += RowHeight;
    }
    // If no row differs, only one sentence is printed instead of a table.
    if (differing == 0)
        page.line(QStringLiteral("Настройки извещателя совпадают с паспортом"), font(9));
    if (!p.drift.isEmpty())
        page.line(QStringLiteral("Фон участка: %1").arg(p.drift), font(9));
}

void drawConditions(Page& page, const CrossingProtocolData& d) {
    page.heading(QStringLiteral("Условия"));
    page.line(QStringLiteral("Испытатель: рост %1 см, вес %2 кг    Погода: %3")
                  .arg(d.plan.person.heightCm)
                  .arg(d.plan.person.weightKg)
                  .arg(orDash(d.plan.weather)),
              font(9));
    // Rest and window are converted from milliseconds to seconds with one decimal, so restMs 2500
    // prints as "2,5".
    page.line(QStringLiteral("Пауза перед пересечением %1 с, окно обнаружения %2 с, требуемый "
                             "запас %3")
                  .arg(number(double(d.plan.restMs) / MsPerSecond, 1),
                       number(double(d.plan.windowMs) / MsPerSecond, 1), DbText(d.plan.reserveDb)),
              font(9));
}

void drawPlan(Page& page, const CrossingProtocolData& d) {
    page.heading(QStringLiteral("План пересечений"));
    // Fixed widths for the first three columns; the kinds column takes whatever is left after 230
    // points.
    const QList<qreal> w{45, 75, 110, page.width() - 230};
    page.row({QStringLiteral("Точка"), QStringLiteral("Расстояние"), QStringLiteral("Примечание"),
              QStringLiteral("Виды пересечения (проходов)")},
             w, font(8, true));
    for (int p = 0; p < d.plan.points.size(); ++p) {
        const PlanPoint& pt = d.plan.points[p];
        QStringList kinds;
        for (const KindCount& k : pt.kinds)
            kinds << QStringLiteral("%1 ×%2").arg(kindText(k.kind)).arg(k.count);
        // Points are numbered from 1 in the table, while the data indexes them from 0.
        page.row({QString::number(p + 1), MetresText(pt.distanceM), pt.note,
                  kinds.join(QStringLiteral("; "))},
                 w, font(8));
    }
}

void drawStatistics(Page& page, const CrossingProtocolData& d) {
    const CrossingStatistics& s = d.statistics;
    page.heading(QStringLiteral("Статистика обнаружения"));
    page.paragraph(QStringLiteral("Участок в целом: обнаружено %1 из %2; нижняя граница "
                                  "вероятности обнаружения при доверии 95 %: %3")
                       .arg(s.whole.detected)
                       .arg(s.whole.crossed)
                       .arg(BoundText(s.whole)),
                   font(10, true));
    // A negative weakestRecord means there is no weakest crossing. Otherwise it indexes records,
    // and that record's step indexes steps.
    if (s.whole.weakestRecord >= 0) {
        const CrossingRecord& r = d.records[s.whole.weakestRecord];
        const CrossingStep& step = d.steps[r.step];
        page.line(
            QStringLiteral("Самое слабое пересечение: № %1, %2, %3, запас %4")
                .arg(s.whole.weakestRecord + 1)
                .arg(PointTitle(d.plan, step.point), kindText(step.kind), marginText(r.margin.db)),
            font(9));
    }
    page.y += LineGap;
    // Five columns; the last, the verdict, takes the width left after 560 points.
    const QList<qreal> w{220, 90, 150, 100, page.width() - 560};
    page.row({QStringLiteral("Точка, вид"), QStringLiteral("Обнаружено"),
              QStringLiteral("Вероятность ≥ (95 %)"), QStringLiteral("Наим. запас"),
              QStringLiteral("Оценка")},
             w, font(7, true));
    // Each point is a bold row followed by indented rows for its kinds. perKind is scanned in full
    // for every point, so the kinds appear in perKind's order.
    for (const PointTally& p : s.perPoint) {
        page.row({PointTitle(d.plan, p.point),
                  QStringLiteral("%1 из %2").arg(p.tally.detected).arg(p.tally.crossed),
                  BoundText(p.tally), marginText(p.tally.smallestMarginDb),
                  p.tally.underReserve ? QStringLiteral("мал запас") : QString()},
                 w, font(8, true), p.tally.underReserve ? Qt::darkRed : Qt::black);
        for (const KindTally& k : s.perKind) {
            if (k.point != p.point)
                continue;
            page.row({QStringLiteral("    ") + kindText(k.kind),
                      QStringLiteral("%1 из %2").arg(k.tally.detected).arg(k.tally.crossed),
                      BoundText(k.tally), marginText(k.tally.smallestMarginDb),
                      k.tally.underReserve ? QStringLiteral("мал запас") : QString()},
                     w, font(8), k.tally.underReserve ? Qt::darkRed : Qt::black);
        }
    }
}

// The smallest margin of each point along the section, with the reserve and the threshold:
// the section's weak places at a glance.
void drawMarginChart(Page& page, const CrossingProtocolData& d) {
    QCPPainter& painter = page.painter();
    // The heading is given the chart's height so the chart is reserved together with it.
    page.heading(QStringLiteral("Наименьший запас по точкам участка"), MarginChartHeight);
    // The area leaves 40 points on the left for dB labels, 10 on the right, 6 above, and room
    // below for the point labels and the axis caption.
    const QRectF area(page.left() + 40, page.y + 6, page.width() - 50, MarginChartHeight - 40);
    // The axis covers at least 3 dB below zero up to 3 dB above the reserve, and is widened to
    // take in every point's smallest margin.
    double low = -MarginAxisStepDb, high = d.plan.reserveDb + MarginAxisStepDb;
    for (const PointTally& p : d.statistics.perPoint)
        if (p.tally.smallestMarginDb) {
            low = std::min(low, *p.tally.smallestMarginDb);
            high = std::max(high, *p.tally.smallestMarginDb);
        }
    // Both ends are rounded outward to whole steps. For example, with reserve 6 and a smallest
    // margin of −4.2, low −6.0 becomes −6 and high 9 stays 9.
    low = std::floor(low / MarginAxisStepDb) * MarginAxisStepDb;
    high = std::ceil(high / MarginAxisStepDb) * MarginAxisStepDb;
    // The length is floored at 1 m so xOf never divides by zero when the section length is unset.
    const double length = std::max(d.plan.sectionLengthM, 1.0);
    const auto xOf = [&](double m) { return area.left() + area.width() * m / length; };
    // Maps dB to a vertical position with low at the area's bottom and high at its top.
    const auto yOf = [&](double db) {
        return area.bottom() - area.height() * (db - low) / (high - low);
    };
    painter.setFont(font(7));
    painter.setPen(QPen(Qt::lightGray, 0.5));
    // The small epsilon keeps the top grid line drawn even when repeated additions of the step
    // land just above high.
    for (double db = low; db <= high + 1e-9; db += MarginAxisStepDb) {
        painter.drawLine(QPointF(area.left(), yOf(db)), QPointF(area.right(), yOf(db)));
        // Each label is drawn in black, then the pen returns to light grey for the next grid line.
        painter.setPen(Qt::black);
        painter.drawText(QRectF(area.left() - 40, yOf(db) - 7, 36, 14),
                         Qt::AlignRight | Qt::AlignVCenter, number(db, 0));
        painter.setPen(QPen(Qt::lightGray, 0.5));
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(area);
    // The zero line is solid black, and the bars grow up or down from it.
    painter.drawLine(QPointF(area.left(), yOf(0)), QPointF(area.right(), yOf(0)));
    // The required reserve is a dashed dark red line, labelled at its right end just above it.
    painter.setPen(QPen(Qt::darkRed, 1, Qt::DashLine));
    painter.drawLine(QPointF(area.left(), yOf(d.plan.reserveDb)),
                     QPointF(area.right(), yOf(d.plan.reserveDb)));
    painter.drawText(QRectF(area.right() - 200, yOf(d.plan.reserveDb) - 14, 190, 12),
                     Qt::AlignRight,
                     QStringLiteral("требуемый запас %1").arg(DbText(d.plan.reserveDb)));
    constexpr qreal BarHalf = 6;
    for (const PointTally& p : d.statistics.perPoint) {
        if (!p.tally.smallestMarginDb)
            continue;
        const double db = *p.tally.smallestMarginDb;
        const double x = xOf(d.plan.points[p.point].distanceM);
        // Bar colour: red when the margin is below zero, the second colour when the point is under
        // reserve, otherwise green.
        const QColor colour = db < 0                 ? QColor(Qt::red)
                              : p.tally.underReserve ? QColor(0xE0, 0x90, 0x00)
                                                     : QColor(0x20, 0x90, 0x40);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // The bar spans from the zero line to the margin, so negative margins hang below zero.
        // Points with no margin get no bar and no label.
        painter.drawRect(
            QRectF(QPointF(x - BarHalf, yOf(std::max(db, low))), QPointF(x + BarHalf, yOf(0))));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::black);
        // Under each bar goes the point's number (from 1) and its distance.
        painter.drawText(QRectF(x - 40, area.bottom() + 2, 80, 12), Qt::AlignCenter,
                         QStringLiteral("%1 · %2")
                             .arg(p.point + 1)
                             .arg(MetresText(d.plan.points[p.point].distanceM)));
    }
    painter.drawText(QRectF(area.left(), area.bottom() + 16, area.width(), 12), Qt::AlignCenter,
                     QStringLiteral("точка · расстояние от передатчика; запас, дБ"));
    // The cursor moves past the whole chart height, the labels below the area included.
    page.y += MarginChartHeight;
}

void drawCrossings(Page& page, const CrossingProtocolData& d) {
    page.heading(QStringLiteral("Пересечения"));
    const QList<qreal> w{30, 55, 70, 110, 45, 110, 80, 55, 55, 55};
    page.row({QStringLiteral("№"), QStringLiteral("Время"), QStringLiteral("Точка"),
              QStringLiteral("Вид"), QStringLiteral("Проход"), QStringLiteral("Результат"),
              QStringLiteral("До тревоги, с"), QStringLiteral("Пик, %"), QStringLiteral("Запас, %"),
              QStringLiteral("Запас, дБ")},
             w, font(7, true));
    bool incomplete = false;
    for (int i = 0; i < d.records.size(); ++i) {
        const CrossingRecord& r = d.records[i];
        const CrossingStep& step = d.steps[r.step];
        const PlanPoint& pt = d.plan.points[step.point];
        // Missed crossings are red, voided ones grey, and all others black.
        const QColor colour = r.result == CrossingResult::Missed   ? QColor(Qt::red)
                              : r.result == CrossingResult::Voided ? QColor(Qt::gray)
                                                                   : QColor(Qt::black);
        // A peak the link's pause cut short is marked, and said under the table.
        const QString mark = r.peakIncomplete ? QStringLiteral("*") : QString();
        // The footnote is printed only if at least one row carried the mark.
        incomplete = incomplete || r.peakIncomplete;
        page.row({QString::number(i + 1), r.armedAt.toString(QStringLiteral("HH:mm:ss")),
                  QStringLiteral("%1 · %2").arg(step.point + 1).arg(MetresText(pt.distanceM)),
                  kindText(step.kind), QStringLiteral("%1/%2").arg(step.pass).arg(step.passes),
                  resultText(r.result, r.voidReason),
                  r.toAlarmMs ? number(double(*r.toAlarmMs) / MsPerSecond, 1) : QStringLiteral("—"),
                  number(r.peakPercent, 1) + mark, number(r.margin.percent, 0) + mark,
                  number(ShownDb(r.margin.db), 1) + mark},
                 w, font(7), colour);
    }
    if (incomplete)
        page.line(QStringLiteral("* пик и запас неполные: связь с извещателем прервалась во время "
                                 "прохода"),
                  font(7));
}

void drawTraces(Page& page, const CrossingProtocolData& d) {
    page.heading(QStringLiteral("Сигнал при пересечениях (пунктир — порог тревоги БП)"),
                 PlotHeight + PlotGap);
    // Plot width is the page width minus three gaps, divided by four.
    const qreal w = (page.width() - (PlotColumns - 1) * PlotGap) / PlotColumns;
    // One pass per row of up to four plots; need keeps each row on one page, and the last row may
    // be shorter.
    for (int i = 0; i < d.records.size(); i += PlotColumns) {
        page.need(PlotHeight + PlotGap);
        for (int c = 0; c < PlotColumns && i + c < d.records.size(); ++c) {
            const CrossingRecord& r = d.records[i + c];
            const CrossingStep& step = d.steps[r.step];
            pdfpages::SmallPlot plot;
            plot.caption = QStringLiteral("№ %1 · т.%2 · %3 · %4")
                               .arg(i + c + 1)
                               .arg(step.point + 1)
                               .arg(kindText(step.kind), resultText(r.result, r.voidReason));
            plot.points = r.trace;
            // The vertical range runs from −1.5 to +0.5 times the threshold. With a threshold of
            // 40 that is −60 to 20, with the red dashed guide at −40 and a grey line at zero.
            plot.low = -r.thresholdPercent * 1.5;
            plot.high = r.thresholdPercent * 0.5;
            plot.guides = {{-r.thresholdPercent, QPen(Qt::red, 0.7, Qt::DashLine)},
                           {0, QPen(Qt::lightGray, 0.5)}};
            // When there was an alarm, a vertical mark shows its time in seconds.
            if (r.toAlarmMs)
                plot.marks = {{double(*r.toAlarmMs) / MsPerSecond, QPen(QColor(0x80, 0, 0), 0.8)}};
            pdfpages::DrawSmallPlot(page.painter(),
                                    QRectF(page.left() + c * (w + PlotGap), page.y, w, PlotHeight),
                                    plot);
        }
        page.y += PlotHeight + PlotGap;
    }
}

void drawEnd(Page& page, const CrossingProtocolData& d) {
    page.heading(QStringLiteral("Замечания"));
    if (d.remarks.isEmpty())
        page.line(QStringLiteral("Замечаний нет."), font(9));
    for (const QString& remark : d.remarks)
        page.paragraph(QStringLiteral("• ") + remark, font(9));
    // The signature lines stay together: three lines and the space between them.
    const qreal lineHeight = QFontMetricsF(font(10), page.painter().device()).height() + LineGap;
    // Reserves the 2 + 2 + 1 row heights of spacing plus the three lines, so the whole signature
    // block moves to a new page together.
    page.need(5 * RowHeight + 3 * lineHeight);
    page.y += RowHeight * 2;
    page.line(QStringLiteral("Инженер, проводивший проверку: ______________________ / "
                             "______________________ /"),
              font(10));
    page.y += RowHeight * 2;
    page.line(QStringLiteral("Представитель заказчика: ______________________ / "
                             "______________________ /"),
              font(10));
    page.y += RowHeight;
    page.line(QStringLiteral("Дата: «____» ______________ 20___ г."), font(10));
}

} // namespace

namespace protocolpdf {

bool Write(const CrossingProtocolData& d, QString* reason) {
    // The start time to the minute is used in both the document title and the footer.
    const QString when = d.start.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    // Footer: program name, version, the section in «» only when it has a name, and the start
    // time.
    const QString footer =
        QStringLiteral("%1 %2 · Протокол проверки участка%3 · %4")
            .arg(QString::fromLatin1(ProgramBaseName), VersionString(),
                 d.plan.section.isEmpty() ? QString() : QStringLiteral(" «%1»").arg(d.plan.section),
                 when);
    // The lambda fixes the order of the sections. Passport and proposal are drawn only when the
    // data has them.
    const auto draw = [&d](Page& page) {
        drawHeader(page, d);
        if (d.passport)
            drawPassport(page, *d.passport);
        if (d.proposal)
            drawProposal(page, *d.proposal, d.detector);
        drawConditions(page, d);
        drawPlan(page, d);
        drawStatistics(page, d);
        drawMarginChart(page, d);
        drawCrossings(page, d);
        drawTraces(page, d);
        drawEnd(page, d);
    };
    // Returns pdfpages::Write's result; on failure the reason is left in *reason.
    return pdfpages::Write(d.pdfPath, QStringLiteral("Протокол проверки участка %1").arg(when),
                           footer, draw, reason);
}

} // namespace protocolpdf
