/*
 * Builds the recording report PDF from RecordingReportData. WriteReport gives pdfpages::Write a
 * drawing callback. The first page holds the summary, the event counters, the detector settings at
 * the start and end, the passport differences when there is a passport, the whole-recording signal
 * chart and, when present, the threshold proposal. Events follow on pages of seven, each with a
 * thumbnail. The number of event pages is fixed ahead by EventPages, and each event page is opened
 * explicitly with page.next(). The chart is rendered by a temporary QCustomPlot onto the PDF
 * painter. Thumbnails are read from the snapshot files only when the drawing is not just counting
 * pages.
 */
#include "recording/PdfReport.h"

#include "analysis/RangeSeries.h"
#include "log/Version.h"
#include "recording/PdfPages.h"

#include <qcustomplot.h>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace {

using pdfpages::Font;
using pdfpages::LineGap;
using pdfpages::Page;

constexpr qreal PlotHeight = 330;
constexpr qreal MinPlotHeight = 150;
constexpr int EventsPerPage = 7;
constexpr qreal EventRowHeight = 128;
constexpr qreal ThumbWidth = 200;
constexpr double AlarmSpanAlpha = 0.25;
constexpr double FaultSpanAlpha = 0.35;
constexpr double YMarginPercent = 10;

QColor colourOf(Rgb rgb) {
    // An alpha of 0xFF is ORed in, so the resulting QColor is always opaque.
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

QFont font(qreal points, bool bold = false) {
    return Font(points, bold);
}

QString dateTimeText(const QDateTime& t) {
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString offsetText(qint64 ms) {
    // Example: 3723456 ms gives 01:02:03.456. Hours are not wrapped at 24, and the width of 2 is a
    // minimum, so 100 hours print as 100.
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

void drawDetectors(Page& page, QPainter& painter, const RecordingReportData& d) {
    page.line(QStringLiteral("Извещатель"), font(11, true));
    // The label column is 130 units wide; the rest is split into two equal value columns, one for
    // the start and one for the end.
    const qreal labelW = 130, colW = (page.width() - labelW) / 2;
    page.text(QStringLiteral("в начале записи"), font(8, true), labelW, colW);
    page.text(QStringLiteral("в конце записи"), font(8, true), labelW + colW, colW);
    page.y += 16;
    QStringList labels;
    // Labels follow the start description's order, followed by any that appear only at the end,
    // each listed once.
    for (const auto& f : d.atStart.fields)
        labels << f.first;
    for (const auto& f : d.atEnd.fields)
        if (!labels.contains(f.first))
            labels << f.first;
    auto valueOf = [](const DetectorDescription& det, const QString& label) {
        for (const auto& f : det.fields)
            if (f.first == label)
                return f.second;
        // A label missing on one side shows dashes, which also differs from the other side and so
        // is highlighted.
        return QStringLiteral("---");
    };
    if (labels.isEmpty()) {
        page.line(QStringLiteral("Извещатель не опознан"), font(9));
        return;
    }
    const auto row = [&page, &painter, labelW, colW](const QString& label, const QString& a,
                                                     const QString& b) {
        page.text(label + QLatin1Char(':'), font(8));
        page.text(a, font(8), labelW, colW);
        // A value that changed during the recording stands out.
        painter.setPen(a == b ? Qt::black : Qt::darkRed);
        const qreal h = page.text(b, font(8, a != b), labelW + colW, colW);
        painter.setPen(Qt::black);
        // The row advances by the height of the end value only.
        page.y += h;
    };
    for (const QString& label : labels)
        row(label, valueOf(d.atStart, label), valueOf(d.atEnd, label));
    // The fingerprint the crossing protocol and the passport show for the same settings.
    const auto fingerprintOf = [](const DetectorDescription& det) {
        // An unidentified side shows dashes, so if only one side is identified the row is marked
        // as changed.
        return det.identified ? det.fingerprint() : QStringLiteral("---");
    };
    row(QStringLiteral("Отпечаток настроек"), fingerprintOf(d.atStart), fingerprintOf(d.atEnd));
    page.y += LineGap;
}

// The threshold proposal the recording took at its start, and whether the detector had it.
void drawProposal(Page& page, const ProposedThresholds& p, const DetectorDescription& atStart) {
    page.line(QString::fromUtf8(proposedthresholds::Caption), font(11, true));
    // Each proposal line is wrapped as a paragraph and may move on to the next page.
    for (const QString& line : proposedthresholds::Lines(p, atStart, QStringLiteral("записи")))
        page.paragraph(line, font(8));
    page.y += LineGap;
}

// Only the settings that differ from the passport are listed: the first page keeps its chart.
void drawPassport(Page& page, QPainter& painter, const ReportPassport& p) {
    page.line(QStringLiteral("Паспорт участка"), font(11, true));
    page.line(QStringLiteral("Файл: %1    Сохранён: %2    Отпечаток настроек: %3")
                  .arg(p.fileName, dateTimeText(p.saved), p.fingerprint),
              font(8));
    int differing = 0;
    const qreal labelW = 130, colW = (page.width() - labelW) / 2;
    for (const ReportPassport::Row& row : p.rows) {
        // Matching rows are skipped. Column titles are drawn only before the first differing row,
        // so a passport that matches entirely prints a single line instead of a table.
        if (!row.differs)
            continue;
        if (differing++ == 0) {
            page.text(QStringLiteral("в паспорте"), font(8, true), labelW, colW);
            page.text(QStringLiteral("у извещателя в конце записи"), font(8, true), labelW + colW,
                      colW);
            page.y += 16;
        }
        page.text(row.name + QLatin1Char(':'), font(8));
        page.text(row.inFile, font(8), labelW, colW);
        painter.setPen(Qt::darkRed);
        const qreal h = page.text(row.live, font(8, true), labelW + colW, colW);
        painter.setPen(Qt::black);
        page.y += h;
    }
    if (differing == 0)
        page.line(QStringLiteral("Настройки извещателя совпадают с паспортом"), font(8));
    if (!p.drift.isEmpty())
        page.line(QStringLiteral("Фон участка: %1").arg(p.drift), font(8));
    page.y += LineGap;
}

void drawCounters(Page& page, const RecordingCounters& counters) {
    page.line(QStringLiteral("События"), font(11, true));
    const QStringList lines = recording::CounterLines(counters);
    const int half = int((lines.size() + 1) / 2);
    const qreal colW = page.width() / 2;
    for (int i = 0; i < half; ++i) {
        page.text(lines[i], font(9), 0, colW);
        qreal h = 0;
        if (i + half < lines.size())
            h = page.text(lines[i + half], font(9), colW, colW);
        // A row is at least one line of the 9-point font high, plus 1 unit, even when its right
        // cell is empty.
        page.y += std::max(h, QFontMetricsF(font(9)).height()) + 1;
    }
    page.y += LineGap;
}

void addSpans(QCustomPlot& plot, const QList<ReportPlotData::Span>& spans, const QColor& colour) {
    for (const ReportPlotData::Span& s : spans) {
        auto* rect = new QCPItemRect(&plot);
        rect->topLeft->setTypeX(QCPItemPosition::ptPlotCoords);
        // X is in data seconds and Y is a fraction of the axis rectangle, so a span covers the
        // full height whatever the value range.
        rect->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
        rect->bottomRight->setTypeX(QCPItemPosition::ptPlotCoords);
        rect->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
        rect->topLeft->setCoords(s.from, 0);
        // A span of zero or negative length is widened to 0.05 s so it still shows.
        rect->bottomRight->setCoords(std::max(s.to, s.from + 0.05), 1);
        rect->setPen(Qt::NoPen);
        rect->setBrush(colour);
        // On the background layer the spans sit below the graphs.
        rect->setLayer(QStringLiteral("background"));
    }
}

void drawPlot(QPainter& painter, const QRectF& area, const ReportPlotData& p) {
    QCustomPlot plot;
    plot.setAntialiasedElements(QCP::aeAll);
    QFont tickFont = font(7);
    // The pixel size replaces the point size set by font() just above.
    tickFont.setPixelSize(10);
    plot.xAxis->setTickLabelFont(tickFont);
    plot.yAxis->setTickLabelFont(tickFont);
    plot.xAxis->setLabelFont(tickFont);
    plot.yAxis->setLabelFont(tickFont);
    plot.yAxis->setLabel(QStringLiteral("Сигнал, %"));
    plot.xAxis->setLabel(QStringLiteral("Время от начала записи"));
    auto ticker = QSharedPointer<QCPAxisTickerTime>::create();
    // Tick labels show hours only for recordings of an hour or more.
    ticker->setTimeFormat(p.endSeconds >= 3600 ? QStringLiteral("%h:%m:%s")
                                               : QStringLiteral("%m:%s"));
    plot.xAxis->setTicker(ticker);

    QColor alarm = colourOf(rgb::Maroon);
    alarm.setAlphaF(AlarmSpanAlpha);
    QColor fault = colourOf(rgb::Yellow);
    fault.setAlphaF(FaultSpanAlpha);
    addSpans(plot, p.alarms, alarm);
    addSpans(plot, p.faults, fault);

    auto addGraph = [&](const QList<double>& x, const QList<double>& y, Rgb rgb,
                        const QString& name, bool steps) {
        QCPGraph* g = plot.addGraph();
        // The final `true` tells QCustomPlot the keys are already sorted.
        g->setData(QVector<double>(x.begin(), x.end()), QVector<double>(y.begin(), y.end()), true);
        g->setPen(QPen(colourOf(rgb), steps ? 1.5 : 1));
        g->setName(name);
        if (steps)
            g->setLineStyle(QCPGraph::lsStepLeft);
    };
    addGraph(p.thresholdT, p.pp, lookOf(RangeSeries::PP).colour, QStringLiteral("Порог ПП"), true);
    addGraph(p.thresholdT, p.mp, lookOf(RangeSeries::MP).colour, QStringLiteral("Порог МП"), true);
    addGraph(p.thresholdT, p.bp, lookOf(RangeSeries::BPDown).colour, QStringLiteral("Порог БП"),
             true);
    addGraph(p.t, p.signal, lookOf(RangeSeries::Signal).colour, QStringLiteral("Сигнал"), false);

    // The axis is at least one second wide so a recording with no length still gets a valid range.
    plot.xAxis->setRange(0, std::max(p.endSeconds, 1.0));
    // Starting from 0 keeps zero inside the axis. The result is padded by 10 units each side, so
    // values 0..80 give an axis of -10..90.
    double low = 0, high = 0;
    for (const QList<double>* values : {&p.signal, &p.pp, &p.mp, &p.bp})
        for (double v : *values) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    plot.yAxis->setRange(low - YMarginPercent, high + YMarginPercent);
    plot.legend->setVisible(true);
    plot.legend->setFont(tickFont);
    plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);

    painter.save();
    painter.translate(area.topLeft());
    QCPPainter* qcp = static_cast<QCPPainter*>(&painter);
    // The painter is shifted to the area's corner, and the plot is rendered at the area's size
    // truncated to whole units.
    plot.toPainter(qcp, int(area.width()), int(area.height()));
    painter.restore();
}

QImage thumbnail(const QString& path, const QSize& box) {
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(size.scaled(box * 2, Qt::KeepAspectRatio));
    return reader.read();
}

void drawEvents(Page& page, QPainter& painter, const QList<ReportEvent>& events, int first,
                int count) {
    page.line(first == 0 ? QStringLiteral("События записи")
                         : QStringLiteral("События записи (продолжение)"),
              font(11, true));
    // The number takes 30, the time 150 and the thumbnail 200, with a 10-unit gap; the label takes
    // the rest.
    const qreal numW = 30, timeW = 150, labelW = page.width() - numW - timeW - ThumbWidth - 10;
    page.text(QStringLiteral("№"), font(8, true), 0, numW);
    page.text(QStringLiteral("Время"), font(8, true), numW, timeW);
    page.text(QStringLiteral("Событие"), font(8, true), numW + timeW, labelW);
    page.text(QStringLiteral("Снимок"), font(8, true), page.width() - ThumbWidth, ThumbWidth);
    page.y += 16;
    page.rule();
    // The loop is bounded by events.size() too, so the last page may hold fewer than seven events.
    for (int i = first; i < first + count && i < events.size(); ++i) {
        const ReportEvent& e = events[i];
        const qreal top = page.y;
        page.text(QString::number(i + 1), font(9), 0, numW);
        page.text(e.at.toString(QStringLiteral("HH:mm:ss.zzz")), font(9), numW, timeW);
        page.y += 16;
        // The offset from the recording's start goes under the clock time in a smaller font.
        page.text(QStringLiteral("+") + offsetText(e.ms), font(7), numW, timeW);
        // Back to the row's top to draw the label column beside the time.
        page.y = top;
        page.text(e.label, font(9, true), numW + timeW, labelW);
        page.y += 16;
        page.text(QFileInfo(e.snapshotPath).fileName(), font(6), numW + timeW, labelW);
        const QRectF box(page.left() + page.width() - ThumbWidth, top, ThumbWidth,
                         EventRowHeight - 2 * LineGap);
        // Laid out only to count the pages: the pictures need not be read.
        const QImage image = page.counting() ? QImage(1, 1, QImage::Format_RGB32)
                                             : thumbnail(e.snapshotPath, box.size().toSize());
        // A missing or unreadable snapshot gives a null image, and a text note is drawn in its
        // place.
        if (image.isNull()) {
            page.y = top + 40;
            page.text(QStringLiteral("снимок не сохранён"), font(8), numW + timeW, labelW);
        } else {
            const QSizeF fit = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
            const QRectF target(box.topLeft(), fit);
            painter.drawImage(target, image);
            painter.setPen(QPen(Qt::gray, 0.5));
            painter.drawRect(target);
            painter.setPen(Qt::black);
        }
        // Each row takes a fixed 128 units whatever was drawn, and the rule after it adds two line
        // gaps, so each event uses 136 units of height.
        page.y = top + EventRowHeight;
        page.rule();
    }
}

} // namespace

int PdfReportWriter::EventPages(int eventCount) {
    // Ceiling division: 0 events give 0 pages, 7 give 1, 8 give 2.
    return (eventCount + EventsPerPage - 1) / EventsPerPage;
}

bool PdfReportWriter::WriteReport(const RecordingReportData& d, QString* reason) {
    const qint64 signalRows = d.signalRows;
    const ReportPlotData& plotData = d.plot;
    // One first page plus the event pages. This total only drives the loop below; pdfpages::Write
    // counts the pages itself for the footer.
    const int total = 1 + EventPages(int(d.events.size()));
    const QString footer =
        QStringLiteral("%1 · %2 · запись %3")
            .arg(QString::fromLatin1(ProgramBaseName) + QLatin1Char(' ') + VersionString(),
                 d.atStart.identified ? d.atStart.model : d.atEnd.model, dateTimeText(d.start));
    const auto draw = [&](Page& page) {
        QCPPainter& painter = page.painter();
        page.line(QStringLiteral("Отчёт о записи тревог"), font(16, true));
        page.line(
            QStringLiteral("Извещатель: %1")
                .arg(d.atStart.identified || !d.atEnd.identified ? d.atStart.model : d.atEnd.model),
            font(11));
        page.rule();
        page.line(QStringLiteral("Начало: %1    Окончание: %2    Длительность: %3")
                      .arg(dateTimeText(d.start), dateTimeText(d.stop),
                           report::DurationText(d.durationMs)),
                  font(9));
        page.line(QStringLiteral("Кадров телеметрии: %1    Сообщений сигнала: %2    Снимков: %3")
                      .arg(d.frames)
                      .arg(signalRows)
                      .arg(d.events.size()),
                  font(9));
        page.line(QStringLiteral("Папка: %1")
                      .arg(QDir::toNativeSeparators(QFileInfo(d.folderPath).absoluteFilePath())),
                  font(7));
        page.rule();
        drawCounters(page, d.counters);
        drawDetectors(page, painter, d);
        if (d.passport)
            drawPassport(page, painter, *d.passport);
        // The chart takes what is left of the page, never too little to read.
        page.need(MinPlotHeight);
        page.line(QStringLiteral("Сигнал за всю запись"), font(11, true));
        if (signalRows == 0) {
            page.line(QStringLiteral("Сообщений сигнала нет"), font(9));
        } else {
            // The height is capped at 330 units, otherwise it is whatever remains above bottom();
            // need() above asked for 150 before the title line took its share.
            const qreal h = std::min(PlotHeight, page.bottom() - page.y);
            drawPlot(painter, QRectF(page.left(), page.y, page.width(), h), plotData);
            page.y += h;
        }
        // After the chart, which keeps the first page; the section moves on as it needs.
        if (d.proposal) {
            page.y += LineGap;
            drawProposal(page, *d.proposal, d.atStart);
        }
        // Each event page starts with next(), which draws the previous page's footer; p = 1 covers
        // events 0-6, p = 2 events 7-13.
        for (int p = 1; p < total; ++p) {
            page.next();
            drawEvents(page, painter, d.events, (p - 1) * EventsPerPage, EventsPerPage);
        }
    };
    // The PDF's title carries the recording's start time, and the file at reportPath is replaced
    // only if both drawing passes and the save succeed.
    return pdfpages::Write(d.reportPath,
                           QStringLiteral("Отчёт о записи %1").arg(dateTimeText(d.start)), footer,
                           draw, reason);
}
