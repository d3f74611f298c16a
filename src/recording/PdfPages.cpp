/*
 * Lays out the program's PDF pages in units of 1/96 inch. Page keeps the height y reached on the
 * current page, moves to a new page when the next element would pass bottom(), and draws each
 * page's footer as it leaves that page. Write draws the whole document twice through drawInto. The
 * first pass uses a zero total into a throwaway buffer to learn the page count; the second uses
 * that count so the footers can show it, and its buffer is saved in one piece. DrawSmallPlot draws
 * a self-scaling miniature chart into a given box, independently of Page.
 */
#include "recording/PdfPages.h"

#include "log/Version.h"
#include "recording/OrderedFileWriter.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>

namespace pdfpages {

namespace {

constexpr qreal FooterPoints = 7;
constexpr qreal CellPadding = 4;
// Room a heading keeps for the rows after it.
constexpr int RowsKeptWithHeading = 4;
constexpr qreal CaptionHeight = 12;

} // namespace

QFont Font(qreal points, bool bold) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

Page::Page(QPdfWriter& writer, QCPPainter& painter, QString footer, int totalPages)
    : m_writer(writer), m_painter(painter), m_footer(std::move(footer)), m_total(totalPages) {}

qreal Page::width() const {
    // Both side margins are equal. With zero page margins the writer's width is the whole A4
    // sheet, about 794 units at 96 per inch, leaving about 698.
    return m_writer.width() - 2 * Margin;
}

qreal Page::bottom() const {
    // On A4, about 1123 units high, text may reach about 1123 - 48 - 24 = 1051.
    return m_writer.height() - Margin - FooterSpace;
}

qreal Page::text(const QString& s, const QFont& f, qreal x, qreal w, Qt::Alignment align) {
    m_painter.setFont(f);
    // The metrics are taken against the writer so the height is in the page's units, not the
    // screen's.
    const qreal h = QFontMetricsF(f, &m_writer).height();
    // y is left unchanged: callers put several cells on one line and advance y themselves.
    m_painter.drawText(QRectF(Margin + x, y, w < 0 ? width() - x : w, h), align | Qt::AlignVCenter,
                       s);
    return h;
}

void Page::line(const QString& s, const QFont& f) {
    need(QFontMetricsF(f, &m_writer).height());
    y += text(s, f) + LineGap;
}

void Page::paragraph(const QString& s, const QFont& f) {
    m_painter.setFont(f);
    // The wrapped height is measured before drawing so that need() can move the whole paragraph to
    // the next page when it does not fit.
    const QRectF box = m_painter.boundingRect(QRectF(Margin, y, width(), bottom()),
                                              Qt::TextWordWrap | Qt::AlignLeft, s);
    need(box.height());
    m_painter.drawText(QRectF(Margin, y, width(), box.height()), Qt::TextWordWrap | Qt::AlignLeft,
                       s);
    y += box.height() + LineGap;
}

void Page::heading(const QString& s, qreal keep) {
    const QFont f = Font(11, true);
    // Reserves two gaps above, the title, one gap after it and the kept room. By default that is 4
    // rows of 15, or 60 units, beyond the title itself, otherwise the title starts a new page.
    need(LineGap * 3 + QFontMetricsF(f, &m_writer).height() +
         (keep < 0 ? RowsKeptWithHeading * RowHeight : keep));
    // The space above is added after need(), so on a fresh page the title still sits two gaps
    // below the margin.
    y += LineGap * 2;
    line(s, f);
}

void Page::rule() {
    m_painter.setPen(QPen(Qt::gray, 1));
    m_painter.drawLine(QPointF(Margin, y), QPointF(Margin + width(), y));
    m_painter.setPen(Qt::black);
    y += LineGap * 2;
}

void Page::row(const QStringList& cells, const QList<qreal>& widths, const QFont& f,
               const QColor& colour) {
    need(RowHeight);
    m_painter.setPen(colour);
    qreal x = 0;
    // Cells or widths beyond the shorter of the two lists are ignored.
    for (int i = 0; i < cells.size() && i < widths.size(); ++i) {
        // Each cell is narrowed by the padding so its text stops short of the next column.
        text(cells[i], f, x, widths[i] - CellPadding);
        x += widths[i];
    }
    m_painter.setPen(Qt::black);
    y += RowHeight;
}

void Page::need(qreal height) {
    // Only one page break is made; the fresh page is not checked for room.
    if (y + height > bottom())
        next();
}

void Page::next() {
    footer();
    m_writer.newPage();
    // This counts the pages begun so far, so after end() it is the document's total, which
    // drawInto returns.
    ++m_number;
    y = Margin;
}

void Page::end() {
    footer();
}

void Page::footer() {
    // The footer is drawn below the text area while y and the caller's pen are saved and restored,
    // so next() can call it in the middle of a layout.
    const qreal keep = y;
    const QPen pen = m_painter.pen();
    m_painter.setPen(Qt::black);
    y = m_writer.height() - Margin;
    text(m_footer, Font(FooterPoints));
    text(QStringLiteral("Стр. %1 из %2").arg(m_number).arg(m_total), Font(FooterPoints), 0, width(),
         Qt::AlignRight);
    m_painter.setPen(pen);
    y = keep;
}

namespace {

// One drawing of the whole document into `buffer`; the number of its pages, 0 on failure.
int drawInto(QBuffer& buffer, const QString& title, const QString& footer, int total,
             const std::function<void(Page&)>& draw) {
    QPdfWriter writer(&buffer);
    writer.setResolution(Resolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // With zero margins the whole sheet is the coordinate space, and Margin alone sets the white
    // border.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(title);
    writer.setCreator(
        QStringLiteral("%1 %2").arg(QString::fromLatin1(ProgramBaseName), VersionString()));
    QCPPainter painter;
    // Returning 0 tells Write the drawing failed, since a successful drawing has at least one
    // page.
    if (!painter.begin(&writer))
        return 0;
    painter.setRenderHint(QPainter::Antialiasing);
    Page page(writer, painter, footer, total);
    draw(page);
    page.end();
    painter.end();
    return page.number();
}

} // namespace

bool Write(const QString& path, const QString& title, const QString& footer,
           const std::function<void(Page&)>& draw, QString* reason) {
    // First pass: Page gets total 0, so counting() is true and draw callbacks may skip costly
    // work; only the page count is kept.
    QBuffer counting;
    counting.open(QIODevice::WriteOnly);
    const int total = drawInto(counting, title, footer, 0, draw);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The second pass prints the first pass's count in every footer, so `draw` must lay out the
    // same pages both times.
    if (total == 0 || drawInto(buffer, title, footer, total, draw) == 0) {
        if (reason)
            *reason = QStringLiteral("не удалось начать PDF");
        return false;
    }
    QString why;
    // Only the finished second buffer is written, through the same whole-file save used by
    // OrderedFileWriter, so a failed drawing leaves the file untouched.
    if (!OrderedFileWriter::writeWhole(path, buffer.data(), &why)) {
        if (reason)
            *reason = why;
        return false;
    }
    return true;
}

void DrawSmallPlot(QCPPainter& painter, const QRectF& box, const SmallPlot& plot) {
    painter.setPen(QPen(Qt::gray, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    const QFont captionFont = Font(6);
    painter.setFont(captionFont);
    painter.setPen(Qt::black);
    const QRectF caption(box.left() + 2, box.top(), box.width() - 4, CaptionHeight);
    // A caption longer than the box ends in "…" rather than in half a letter.
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(captionFont, painter.device())
                         .elidedText(plot.caption, Qt::ElideRight, caption.width()));
    // The plotting area starts below the caption and is inset 2 units from the frame.
    const QRectF area = box.adjusted(2, CaptionHeight + 1, -2, -2);
    // The ranges start from the plot's minimums and only grow. Example: low 0, high 0, points from
    // -3 to 5 and a guide at 8 give a value range of -3 to 8.
    double tEnd = plot.xEnd, low = plot.low, high = plot.high;
    for (const QPointF& p : plot.points) {
        tEnd = std::max(tEnd, p.x());
        low = std::min(low, p.y());
        high = std::max(high, p.y());
    }
    for (const SmallPlot::Guide& g : plot.guides) {
        low = std::min(low, g.value);
        high = std::max(high, g.value);
    }
    // Keeps the divisor in at() positive: a flat signal at 0 gets the range 0 to 1.
    if (high <= low)
        high = low + 1;
    // With no points and xEnd 0 or less, time still spans 0 to 1.
    if (tEnd <= 0)
        tEnd = 1;
    // Maps time 0..tEnd across the area's width and low..high up its height, with higher values
    // drawn higher.
    const auto at = [&](double t, double v) {
        return QPointF(area.left() + area.width() * t / tEnd,
                       area.bottom() - area.height() * (v - low) / (high - low));
    };
    for (const SmallPlot::Guide& g : plot.guides) {
        painter.setPen(g.pen);
        painter.drawLine(at(0, g.value), at(tEnd, g.value));
    }
    // A single point draws no line.
    if (plot.points.size() > 1) {
        QPainterPath path(at(plot.points[0].x(), plot.points[0].y()));
        for (const QPointF& p : plot.points)
            path.lineTo(at(p.x(), p.y()));
        painter.setPen(QPen(plot.line, 0.8));
        painter.drawPath(path);
    }
    for (const SmallPlot::Guide& m : plot.marks) {
        painter.setPen(m.pen);
        // Marks run across the whole fitted value range.
        painter.drawLine(at(m.value, low), at(m.value, high));
    }
    painter.setPen(Qt::black);
}

} // namespace pdfpages
