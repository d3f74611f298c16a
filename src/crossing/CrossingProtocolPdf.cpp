#include "crossing/CrossingProtocolPdf.h"

#include "log/Version.h"
#include "recording/OrderedFileWriter.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

// The page in units of 1/96 inch, as the recording's report.
constexpr int Resolution = 96;
constexpr qreal Margin = 48;
constexpr qreal LineGap = 3;
constexpr qreal RowHeight = 15;
constexpr qreal MarginChartHeight = 210;
constexpr int PlotColumns = 4;
constexpr qreal PlotHeight = 92;
constexpr qreal PlotGap = 8;
constexpr double MarginAxisStepDb = 3;

QFont font(qreal points, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QString number(double value, int decimals) {
    return QLocale(QLocale::Russian).toString(value, 'f', decimals);
}

class Page {
public:
    Page(QPdfWriter& writer, QPainter& painter) : m_writer(writer), m_painter(painter) {}

    qreal width() const { return m_writer.width() - 2 * Margin; }
    qreal bottom() const { return m_writer.height() - Margin - 24; }
    qreal y = Margin;

    qreal text(const QString& s, const QFont& f, qreal x = 0, qreal w = -1,
               Qt::Alignment align = Qt::AlignLeft) {
        m_painter.setFont(f);
        const qreal h = QFontMetricsF(f, &m_writer).height();
        m_painter.drawText(QRectF(Margin + x, y, w < 0 ? width() - x : w, h),
                           align | Qt::AlignVCenter, s);
        return h;
    }
    // Text wrapped over as many lines as it needs.
    void paragraph(const QString& s, const QFont& f) {
        m_painter.setFont(f);
        const QRectF box = m_painter.boundingRect(QRectF(Margin, y, width(), 1000),
                                                  Qt::TextWordWrap | Qt::AlignLeft, s);
        need(box.height());
        m_painter.drawText(QRectF(Margin, y, width(), box.height()),
                           Qt::TextWordWrap | Qt::AlignLeft, s);
        y += box.height() + LineGap;
    }
    void line(const QString& s, const QFont& f) {
        need(QFontMetricsF(f, &m_writer).height());
        y += text(s, f) + LineGap;
    }
    void heading(const QString& s) {
        need(4 * RowHeight);
        y += LineGap * 2;
        line(s, font(11, true));
    }
    void rule() {
        m_painter.setPen(QPen(Qt::gray, 1));
        m_painter.drawLine(QPointF(Margin, y), QPointF(Margin + width(), y));
        m_painter.setPen(Qt::black);
        y += LineGap * 2;
    }
    // A new page when `height` does not fit on this one.
    void need(qreal height) {
        if (y + height > bottom())
            next();
    }
    void next() {
        m_writer.newPage();
        ++m_pages;
        y = Margin;
    }
    int pages() const { return m_pages; }

private:
    QPdfWriter& m_writer;
    QPainter& m_painter;
    int m_pages = 1;
};

// A table row: the cells at the given column widths.
void row(Page& page, const QStringList& cells, const QList<qreal>& widths, const QFont& f,
         QPainter& painter, const QColor& colour = Qt::black) {
    page.need(RowHeight);
    painter.setPen(colour);
    qreal x = 0;
    for (int i = 0; i < cells.size() && i < widths.size(); ++i) {
        page.text(cells[i], f, x, widths[i] - 4);
        x += widths[i];
    }
    painter.setPen(Qt::black);
    page.y += RowHeight;
}

QString marginText(const std::optional<double>& db) {
    return db ? number(*db, 1) + QStringLiteral(" дБ") : QStringLiteral("—");
}

void drawHeader(Page& page, QPainter& painter, const CrossingProtocolData& d) {
    page.line(QStringLiteral("Протокол проверки участка"), font(16, true));
    page.line(
        QStringLiteral("Объект: %1").arg(d.plan.site.isEmpty() ? QStringLiteral("—") : d.plan.site),
        font(10));
    page.line(QStringLiteral("Участок: %1    Длина: %2")
                  .arg(d.plan.section.isEmpty() ? QStringLiteral("—") : d.plan.section,
                       MetresText(d.plan.sectionLengthM)),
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
    const qreal colW = page.width() / 2;
    for (int i = 0; i < d.detector.fields.size(); i += 2) {
        for (int c = 0; c < 2 && i + c < d.detector.fields.size(); ++c) {
            const auto& f = d.detector.fields[i + c];
            page.text(f.first + QStringLiteral(": ") + f.second, font(8), c * colW, colW);
        }
        page.y += RowHeight - 2;
    }
    page.line(QStringLiteral("Отпечаток настроек: %1").arg(d.digest), font(9, true));
    Q_UNUSED(painter);
    page.heading(QStringLiteral("Условия"));
    page.line(QStringLiteral("Испытатель: рост %1 см, вес %2 кг    Погода: %3")
                  .arg(d.plan.person.heightCm)
                  .arg(d.plan.person.weightKg)
                  .arg(d.plan.weather.isEmpty() ? QStringLiteral("—") : d.plan.weather),
              font(9));
    page.line(QStringLiteral("Пауза перед пересечением %1 с, окно обнаружения %2 с, требуемый "
                             "запас %3 дБ")
                  .arg(number(d.plan.restMs / 1000.0, 1), number(d.plan.windowMs / 1000.0, 1),
                       number(d.plan.reserveDb, 1)),
              font(9));
}

void drawPlan(Page& page, QPainter& painter, const CrossingProtocolData& d) {
    page.heading(QStringLiteral("План пересечений"));
    const QList<qreal> w{45, 75, 110, page.width() - 230};
    row(page,
        {QStringLiteral("Точка"), QStringLiteral("Расстояние"), QStringLiteral("Примечание"),
         QStringLiteral("Виды пересечения (проходов)")},
        w, font(8, true), painter);
    for (int p = 0; p < d.plan.points.size(); ++p) {
        const PlanPoint& pt = d.plan.points[p];
        QStringList kinds;
        for (const KindCount& k : pt.kinds)
            kinds << QStringLiteral("%1 ×%2").arg(kindText(k.kind)).arg(k.count);
        row(page,
            {QString::number(p + 1), MetresText(pt.distanceM), pt.note,
             kinds.join(QStringLiteral("; "))},
            w, font(8), painter);
    }
}

void drawStatistics(Page& page, QPainter& painter, const CrossingProtocolData& d) {
    const CrossingStatistics& s = d.statistics;
    page.heading(QStringLiteral("Статистика обнаружения"));
    page.paragraph(QStringLiteral("Участок в целом: обнаружено %1 из %2; нижняя граница "
                                  "вероятности обнаружения при доверии 95 %: %3")
                       .arg(s.whole.detected)
                       .arg(s.whole.crossed)
                       .arg(BoundText(s.whole)),
                   font(10, true));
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
    const QList<qreal> w{220, 90, 150, 100, page.width() - 560};
    row(page,
        {QStringLiteral("Точка, вид"), QStringLiteral("Обнаружено"),
         QStringLiteral("Вероятность ≥ (95 %)"), QStringLiteral("Наим. запас"),
         QStringLiteral("Оценка")},
        w, font(7, true), painter);
    for (const PointTally& p : s.perPoint) {
        row(page,
            {PointTitle(d.plan, p.point),
             QStringLiteral("%1 из %2").arg(p.tally.detected).arg(p.tally.crossed),
             BoundText(p.tally), marginText(p.tally.smallestMarginDb),
             p.tally.underReserve ? QStringLiteral("мал запас") : QStringLiteral("")},
            w, font(8, true), painter, p.tally.underReserve ? Qt::darkRed : Qt::black);
        for (const KindTally& k : s.perKind) {
            if (k.point != p.point)
                continue;
            row(page,
                {QStringLiteral("    ") + kindText(k.kind),
                 QStringLiteral("%1 из %2").arg(k.tally.detected).arg(k.tally.crossed),
                 BoundText(k.tally), marginText(k.tally.smallestMarginDb),
                 k.tally.underReserve ? QStringLiteral("мал запас") : QString()},
                w, font(8), painter, k.tally.underReserve ? Qt::darkRed : Qt::black);
        }
    }
}

// The smallest margin of each point along the section, with the reserve and the threshold:
// the section's weak places at a glance.
void drawMarginChart(Page& page, QPainter& painter, const CrossingProtocolData& d) {
    page.heading(QStringLiteral("Наименьший запас по точкам участка"));
    page.need(MarginChartHeight);
    const QRectF area(Margin + 40, page.y + 6, page.width() - 50, MarginChartHeight - 40);
    double low = -MarginAxisStepDb, high = d.plan.reserveDb + MarginAxisStepDb;
    for (const PointTally& p : d.statistics.perPoint)
        if (p.tally.smallestMarginDb) {
            low = std::min(low, *p.tally.smallestMarginDb);
            high = std::max(high, *p.tally.smallestMarginDb);
        }
    low = std::floor(low / MarginAxisStepDb) * MarginAxisStepDb;
    high = std::ceil(high / MarginAxisStepDb) * MarginAxisStepDb;
    const double length = std::max(d.plan.sectionLengthM, 1.0);
    const auto xOf = [&](double m) { return area.left() + area.width() * m / length; };
    const auto yOf = [&](double db) {
        return area.bottom() - area.height() * (db - low) / (high - low);
    };
    painter.setFont(font(7));
    painter.setPen(QPen(Qt::lightGray, 0.5));
    for (double db = low; db <= high + 1e-9; db += MarginAxisStepDb) {
        painter.drawLine(QPointF(area.left(), yOf(db)), QPointF(area.right(), yOf(db)));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(area.left() - 40, yOf(db) - 7, 36, 14),
                         Qt::AlignRight | Qt::AlignVCenter, number(db, 0));
        painter.setPen(QPen(Qt::lightGray, 0.5));
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(area);
    painter.drawLine(QPointF(area.left(), yOf(0)), QPointF(area.right(), yOf(0)));
    painter.setPen(QPen(Qt::darkRed, 1, Qt::DashLine));
    painter.drawLine(QPointF(area.left(), yOf(d.plan.reserveDb)),
                     QPointF(area.right(), yOf(d.plan.reserveDb)));
    painter.drawText(QRectF(area.right() - 200, yOf(d.plan.reserveDb) - 14, 190, 12),
                     Qt::AlignRight,
                     QStringLiteral("требуемый запас %1 дБ").arg(number(d.plan.reserveDb, 1)));
    constexpr qreal BarHalf = 6;
    for (const PointTally& p : d.statistics.perPoint) {
        if (!p.tally.smallestMarginDb)
            continue;
        const double db = *p.tally.smallestMarginDb;
        const double x = xOf(d.plan.points[p.point].distanceM);
        const QColor colour = db < 0                 ? QColor(Qt::red)
                              : p.tally.underReserve ? QColor(0xE0, 0x90, 0x00)
                                                     : QColor(0x20, 0x90, 0x40);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRect(
            QRectF(QPointF(x - BarHalf, yOf(std::max(db, low))), QPointF(x + BarHalf, yOf(0))));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x - 40, area.bottom() + 2, 80, 12), Qt::AlignCenter,
                         QStringLiteral("%1 · %2")
                             .arg(p.point + 1)
                             .arg(MetresText(d.plan.points[p.point].distanceM)));
    }
    painter.drawText(QRectF(area.left(), area.bottom() + 16, area.width(), 12), Qt::AlignCenter,
                     QStringLiteral("точка · расстояние от передатчика; запас, дБ"));
    page.y += MarginChartHeight;
}

void drawCrossings(Page& page, QPainter& painter, const CrossingProtocolData& d) {
    page.heading(QStringLiteral("Пересечения"));
    const QList<qreal> w{30, 55, 70, 120, 45, 80, 80, 55, 60, 60};
    const QStringList head{QStringLiteral("№"),
                           QStringLiteral("Время"),
                           QStringLiteral("Точка"),
                           QStringLiteral("Вид"),
                           QStringLiteral("Проход"),
                           QStringLiteral("Результат"),
                           QStringLiteral("До тревоги, с"),
                           QStringLiteral("Пик, %"),
                           QStringLiteral("Запас, %"),
                           QStringLiteral("Запас, дБ")};
    row(page, head, w, font(7, true), painter);
    for (int i = 0; i < d.records.size(); ++i) {
        const CrossingRecord& r = d.records[i];
        const CrossingStep& step = d.steps[r.step];
        const PlanPoint& pt = d.plan.points[step.point];
        const QColor colour = r.result == CrossingResult::Missed   ? QColor(Qt::red)
                              : r.result == CrossingResult::Voided ? QColor(Qt::gray)
                                                                   : QColor(Qt::black);
        row(page,
            {QString::number(i + 1), r.armedAt.toString(QStringLiteral("HH:mm:ss")),
             QStringLiteral("%1 · %2").arg(step.point + 1).arg(MetresText(pt.distanceM)),
             kindText(step.kind), QStringLiteral("%1/%2").arg(step.pass).arg(step.passes),
             resultText(r.result),
             r.toAlarmMs ? number(*r.toAlarmMs / 1000.0, 1) : QStringLiteral("—"),
             number(r.peakPercent, 1), number(r.margin.percent, 0), number(r.margin.db, 1)},
            w, font(7), painter, colour);
    }
}

void drawTrace(QPainter& painter, const QRectF& box, const CrossingRecord& r,
               const QString& caption) {
    painter.setPen(QPen(Qt::gray, 0.5));
    painter.drawRect(box);
    painter.setFont(font(6));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(box.left() + 2, box.top(), box.width() - 4, 12),
                     Qt::AlignLeft | Qt::AlignVCenter, caption);
    const QRectF plot = box.adjusted(2, 13, -2, -2);
    double tEnd = 1, low = -r.thresholdPercent * 1.5, high = r.thresholdPercent * 0.5;
    for (const QPointF& p : r.trace) {
        tEnd = std::max(tEnd, p.x());
        low = std::min(low, p.y());
        high = std::max(high, p.y());
    }
    const auto at = [&](double t, double v) {
        return QPointF(plot.left() + plot.width() * t / tEnd,
                       plot.bottom() - plot.height() * (v - low) / (high - low));
    };
    painter.setPen(QPen(Qt::red, 0.7, Qt::DashLine));
    painter.drawLine(at(0, -r.thresholdPercent), at(tEnd, -r.thresholdPercent));
    painter.setPen(QPen(Qt::lightGray, 0.5));
    painter.drawLine(at(0, 0), at(tEnd, 0));
    if (r.trace.size() > 1) {
        QPainterPath path(at(r.trace[0].x(), r.trace[0].y()));
        for (const QPointF& p : r.trace)
            path.lineTo(at(p.x(), p.y()));
        painter.setPen(QPen(Qt::blue, 0.8));
        painter.drawPath(path);
    }
    if (r.toAlarmMs) {
        painter.setPen(QPen(QColor(0x80, 0, 0), 0.8));
        const double t = *r.toAlarmMs / 1000.0;
        painter.drawLine(at(t, low), at(t, high));
    }
    painter.setPen(Qt::black);
}

void drawTraces(Page& page, QPainter& painter, const CrossingProtocolData& d) {
    page.heading(QStringLiteral("Сигнал при пересечениях (пунктир — порог тревоги БП)"));
    const qreal w = (page.width() - (PlotColumns - 1) * PlotGap) / PlotColumns;
    for (int i = 0; i < d.records.size(); i += PlotColumns) {
        page.need(PlotHeight + PlotGap);
        for (int c = 0; c < PlotColumns && i + c < d.records.size(); ++c) {
            const CrossingRecord& r = d.records[i + c];
            const CrossingStep& step = d.steps[r.step];
            drawTrace(painter, QRectF(Margin + c * (w + PlotGap), page.y, w, PlotHeight), r,
                      QStringLiteral("№ %1 · т.%2 · %3 · %4")
                          .arg(i + c + 1)
                          .arg(step.point + 1)
                          .arg(kindText(step.kind), resultText(r.result)));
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
    page.need(5 * RowHeight * 2);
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
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(Resolution);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(QStringLiteral("Протокол проверки участка %1")
                            .arg(d.start.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
        writer.setCreator(
            QStringLiteral("%1 %2").arg(QString::fromLatin1(ProgramBaseName), VersionString()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (reason)
                *reason = QStringLiteral("не удалось начать PDF");
            return false;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        Page page(writer, painter);
        drawHeader(page, painter, d);
        drawPlan(page, painter, d);
        drawStatistics(page, painter, d);
        drawMarginChart(page, painter, d);
        drawCrossings(page, painter, d);
        drawTraces(page, painter, d);
        drawEnd(page, d);
        painter.end();
    }
    QString why;
    if (!OrderedFileWriter::writeWhole(d.pdfPath, buffer.data(), &why)) {
        if (reason)
            *reason = why;
        return false;
    }
    return true;
}

} // namespace protocolpdf
