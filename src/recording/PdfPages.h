#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class QCPPainter;
class QPdfWriter;

// The pages of the program's PDF documents (the recording's report, the crossing protocol, and
// whatever report comes next), so that they look alike and break alike: A4 laid out in units of
// 1/96 inch as on a screen (text and lines stay vectors), the same fonts, a footer on every
// page with the program, the document and "Стр. N из M", text that moves to the next page when
// it does not fit, table rows, and small plots of a signal.
namespace pdfpages {

inline constexpr int Resolution = 96;
inline constexpr qreal Margin = 48;
inline constexpr qreal LineGap = 4;
inline constexpr qreal RowHeight = 15;
// Below the last line of text, above the footer.
inline constexpr qreal FooterSpace = 24;

// The fonts of every document: DejaVu Sans (Cyrillic everywhere), at `points`.
QFont Font(qreal points, bool bold = false);

// One document being drawn: the current page and the height reached on it.
class Page {
public:
    // `totalPages` 0: the pages are being counted, nothing of this drawing is kept.
    Page(QPdfWriter& writer, QCPPainter& painter, QString footer, int totalPages);

    QCPPainter& painter() { return m_painter; }
    qreal left() const { return Margin; }
    qreal width() const;
    // The lowest height text may reach on a page.
    qreal bottom() const;
    int number() const { return m_number; }
    // This drawing only counts the pages: what costs time and takes no room may be left out.
    bool counting() const { return m_total == 0; }
    qreal y = Margin;

    // One line of text at the current height, `x` from the left margin, `w` wide (the rest of
    // the line when negative); returns its height. The height reached stays.
    qreal text(const QString& s, const QFont& f, qreal x = 0, qreal w = -1,
               Qt::Alignment align = Qt::AlignLeft);
    // One line, then the height moves below it (to the next page first when it does not fit).
    void line(const QString& s, const QFont& f);
    // Text wrapped over as many lines as it needs.
    void paragraph(const QString& s, const QFont& f);
    // A section's title, kept on one page with `keep` of what follows (a few rows by default).
    void heading(const QString& s, qreal keep = -1);
    void rule();
    // A table row: the cells at the given column widths, in `colour`.
    void row(const QStringList& cells, const QList<qreal>& widths, const QFont& f,
             const QColor& colour = Qt::black);
    // A new page when `height` does not fit on this one.
    void need(qreal height);
    // The next page, with this one's footer drawn.
    void next();
    // The last page's footer.
    void end();

private:
    void footer();

    QPdfWriter& m_writer;
    QCPPainter& m_painter;
    QString m_footer;
    int m_total;
    int m_number = 1;
};

// Draws a document with `draw` and writes it to `path` as a whole or not at all (a reader never
// sees half a document; the file is not touched on failure). The footers need the number of
// pages: the document is laid out once to count them, then drawn. False with the Russian
// reason when the file could not be written.
bool Write(const QString& path, const QString& title, const QString& footer,
           const std::function<void(Page&)>& draw, QString* reason);

// A small plot of a signal in `box`: a caption on top, the points joined, horizontal guides
// (a threshold, zero) and vertical marks (an alarm's start), the value range fitted to all.
struct SmallPlot {
    struct Guide {
        double value = 0;
        QPen pen;
    };
    QString caption;
    QList<QPointF> points;
    QList<Guide> guides;      // across at a value
    QList<Guide> marks;       // upright at a time
    double low = 0, high = 0; // at least this range of values
    double xEnd = 1;          // at least this end of time
    QColor line = Qt::blue;
};
void DrawSmallPlot(QCPPainter& painter, const QRectF& box, const SmallPlot& plot);

} // namespace pdfpages
