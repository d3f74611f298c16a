/*
 * Draws an observation's PDF report through pdfpages. Write computes the figures once, then a
 * drawing lambda lays out, top to bottom: the period and gaps, the summary and nuisance rate, the
 * detector settings, bar charts by hour and by day, the alarm table with causes, the other
 * disturbances and faults, the file digests and the signature lines. The helpers are called in
 * page order and share the page's cursor, page.y. The digests of the log, causes file and journal
 * are taken as those files stand when the report is written.
 */
#include "review/ObservationReport.h"

#include "log/Version.h"
#include "recording/PdfPages.h"
#include "recording/ProposedThresholds.h"
#include "review/ObservationTexts.h"

#include <qcustomplot.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

using pdfpages::Font;
using pdfpages::Page;

// Chart geometry in page units: a chart takes ChartHeight, its label strip included, then ChartGap
// below it.
constexpr qreal ChartHeight = 150;
constexpr qreal ChartGap = 18;
constexpr qreal AxisWidth = 26;
constexpr qreal LabelHeight = 14;
// Each bar takes 0.4 of its slot, so the two bars side by side fill 0.8 and leave a gap between
// slots.
constexpr double BarShare = 0.4;
// A SHA-256 digest in hex is 64 characters; the printed digest is cut to that.
constexpr int DigestChars = 64;
const QColor AlarmColour(128, 0, 0);
const QColor DisturbanceColour(90, 120, 200);

QString dateTimeText(const QDateTime& t) {
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// Hashes the file as it is now; a file that cannot be opened shows a placeholder text instead of a
// digest.
QString fileDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("нет файла");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// Disturbances and alarms side by side for each label, with the count's scale on the left.
void drawBars(Page& page, const QString& title, const QStringList& labels, const QList<int>& all,
              const QList<int>& alarms) {
    // Asks for the whole chart's height first, so the title, bars and labels stay on one page.
    page.need(ChartHeight + ChartGap + LabelHeight);
    page.line(title, Font(9, true));
    QCPPainter& painter = page.painter();
    const QRectF box(page.left() + AxisWidth, page.y, page.width() - AxisWidth,
                     ChartHeight - LabelHeight);
    // The scale's top is the largest disturbance count, and at least 1 so an all-zero chart does
    // not divide by zero. Alarm bars share this scale; FiguresOf counts every alarm as a
    // disturbance too, so in its figures they stay inside the box.
    int top = 1;
    for (int v : all)
        top = std::max(top, v);
    painter.setPen(QPen(Qt::gray, 0.5));
    painter.drawRect(box);
    painter.setFont(Font(6));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(page.left(), box.top() - 4, AxisWidth - 3, 10),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(top));
    painter.drawText(QRectF(page.left(), box.bottom() - 6, AxisWidth - 3, 10),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
    // Each label gets an equal slot; with no labels the divisor is 1 and no bars are drawn.
    const qreal slot = box.width() / std::max<qsizetype>(labels.size(), 1);
    const qreal bar = slot * BarShare;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // x is the slot's centre: the disturbance bar ends there and the alarm bar starts there.
        // For 24 hours on a 400-unit box, a slot is about 16.7 units and a bar about 6.7.
        const qreal x = box.left() + slot * qreal(i) + slot / 2;
        const auto drawBar = [&](int value, qreal left, const QColor& colour) {
            if (value <= 0)
                return;
            // In proportion to top: a value of 5 with top 10 fills half the box.
            const qreal h = box.height() * value / top;
            painter.fillRect(QRectF(left, box.bottom() - h, bar, h), colour);
        };
        drawBar(all.value(i), x - bar, DisturbanceColour);
        drawBar(alarms.value(i), x, AlarmColour);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x - slot / 2, box.bottom() + 1, slot, LabelHeight - 2),
                         Qt::AlignHCenter | Qt::AlignTop, labels[i]);
    }
    // The key.
    const qreal keyY = box.top() + 4;
    // The key sits at the box's top right, at fixed offsets from its right edge.
    painter.fillRect(QRectF(box.right() - 150, keyY, 8, 8), DisturbanceColour);
    painter.drawText(QPointF(box.right() - 138, keyY + 8), QStringLiteral("возмущения"));
    painter.fillRect(QRectF(box.right() - 70, keyY, 8, 8), AlarmColour);
    painter.drawText(QPointF(box.right() - 58, keyY + 8), QStringLiteral("тревоги"));
    // Moves the page cursor past the box, the label strip and the gap, since the painter calls
    // above did not advance it.
    page.y = box.bottom() + LabelHeight + ChartGap;
}

void drawSettings(Page& page, const ObservationRecord& r) {
    const auto& start = r.journal.settingsAtStart;
    const auto& end = r.journal.settingsAtEnd;
    // No settings at the start means the detector was not identified, and the table is left out.
    if (start.isEmpty()) {
        page.line(QStringLiteral("Извещатель не был опознан в начале наблюдения."), Font(9));
        return;
    }
    // A 130-unit label column, then two equal columns for the start and end values.
    const QList<qreal> widths{130, (page.width() - 130) / 2, (page.width() - 130) / 2};
    page.row({QString(), QStringLiteral("в начале"), QStringLiteral("в конце")}, widths,
             Font(8, true));
    for (const auto& [label, value] : start) {
        QString atEnd = QStringLiteral("—");
        // Looks the label up among the end settings; a label missing there shows a dash, and among
        // duplicates the last one wins.
        for (const auto& [l, v] : end)
            if (l == label)
                atEnd = v;
        // Marked as changed only when end settings exist, so a missing end snapshot is not shown
        // as a change.
        const bool changed = !end.isEmpty() && atEnd != value;
        page.row({label + QLatin1Char(':'), value, atEnd}, widths, Font(8),
                 changed ? QColor(Qt::darkRed) : QColor(Qt::black));
    }
}

void drawAlarms(Page& page, const ObservationRecord& r) {
    // The fixed widths sum to 460; the note column takes the rest of the page width.
    const QList<qreal> widths{25, 125, 60, 65, 75, 110, page.width() - 460};
    page.heading(QStringLiteral("Тревоги и их причины"));
    page.row({QStringLiteral("№"), QStringLiteral("Начало"), QStringLiteral("Длит., с"),
              QStringLiteral("Падение, %"), QStringLiteral("Пороги"), QStringLiteral("Причина"),
              QStringLiteral("Примечание")},
             widths, Font(8, true));
    // The Russian locale writes numbers with its own decimal separator, so 1.5 seconds prints as
    // 1,5.
    const QLocale ru(QLocale::Russian);
    int count = 0;
    for (const DisturbanceRow& row : r.rows) {
        if (row.d.kind != DisturbanceKind::Alarm)
            continue;
        ++count;
        const CauseEntry cause = r.causeOf(row.d.number);
        // An alarm with no given cause is printed as not stated, in dark red.
        const bool unexplained = cause.cause == Cause::Unset;
        page.row({QString::number(row.d.number), dateTimeText(row.start),
                  ru.toString(double(row.d.durationMs()) / 1000.0, 'f', 1),
                  ru.toString(row.d.deepestFall, 'f', 1), disturbancelog::ThresholdsText(row.d),
                  unexplained ? QStringLiteral("не указана") : cause.shown(), cause.note},
                 widths, Font(8), unexplained ? QColor(Qt::darkRed) : QColor(Qt::black));
    }
    if (count == 0)
        page.line(QStringLiteral("Тревог не было."), Font(9));
}

void drawOtherRows(Page& page, const ObservationRecord& r) {
    QMap<DisturbanceKind, int> byKind;
    QStringList faults;
    for (const DisturbanceRow& row : r.rows) {
        // Faults are listed one by one with their start, end and length; other non-alarm rows are
        // only counted per kind.
        if (row.d.kind == DisturbanceKind::Fault)
            faults << QStringLiteral("%1 – %2 (%3)")
                          .arg(dateTimeText(row.start), dateTimeText(row.end),
                               observationtext::Length(row.d.durationMs()));
        else if (row.d.kind != DisturbanceKind::Alarm)
            ++byKind[row.d.kind];
    }
    page.heading(QStringLiteral("Возмущения без тревоги"));
    QStringList kinds;
    // QMap iterates the kinds in their enum order, so the list keeps the same order between
    // reports.
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        kinds << QStringLiteral("%1: %2").arg(kindText(it.key())).arg(it.value());
    page.paragraph(kinds.isEmpty()
                       ? QStringLiteral("Не было.")
                       : kinds.join(QStringLiteral("; ")) +
                             QStringLiteral(". Каждое — строка журнала возмущений «%1».")
                                 .arg(QFileInfo(r.disturbanceLogPath()).fileName()),
                   Font(9));
    page.heading(QStringLiteral("Неисправности"));
    page.paragraph(
        faults.isEmpty() ? QStringLiteral("Не было.") : faults.join(QStringLiteral("; ")), Font(9));
}

void drawDigests(Page& page, const ObservationRecord& r) {
    page.heading(QStringLiteral("Записи кадров и их контрольные суммы (SHA-256)"));
    page.paragraph(QStringLiteral("Контрольная сумма каждой части записи кадров взята при её "
                                  "закрытии; изменённый позже файл даст другую сумму."),
                   Font(8));
    // The digest on a line of its own under its file: 64 digits do not share a line with a name.
    const QList<qreal> widths{250, 70, page.width() - 320};
    const QList<qreal> digestWidths{20, page.width() - 20};
    page.row(
        {QStringLiteral("Файл / SHA-256"), QStringLiteral("Кадров"), QStringLiteral("Проверка")},
        widths, Font(7, true));
    for (const ClosedChunk& c : r.journal.chunks) {
        page.need(2 * pdfpages::RowHeight); // a name and its digest on one page
        // A chunk not marked checked is shown in dark red as not closed.
        const QColor colour = c.checked ? QColor(Qt::black) : QColor(Qt::darkRed);
        page.row({c.name, QString::number(c.frames),
                  c.checked ? QStringLiteral("верна") : QStringLiteral("не закрыта")},
                 widths, Font(7), colour);
        page.row({QString(), c.sha256.left(DigestChars)}, digestWidths, Font(6), colour);
    }
    if (r.journal.chunks.isEmpty())
        page.line(QStringLiteral("Ни одна часть ещё не закрыта."), Font(8));
    page.y += pdfpages::LineGap;
    // These three files can still change after the observation, so their digests are taken now and
    // labelled as at the time of the report. The causes file may not exist yet, which gives the
    // placeholder.
    for (const QString& path : {r.disturbanceLogPath(), r.causesPath(), r.journalPath}) {
        page.need(2 * pdfpages::RowHeight);
        page.row({QFileInfo(path).fileName(), QString(), QStringLiteral("на момент отчёта")},
                 widths, Font(7));
        page.row({QString(), fileDigest(path)}, digestWidths, Font(6));
    }
}

} // namespace

namespace observationreport {

QString PathOf(const ObservationRecord& record) {
    // The report sits beside the journal, named by the observation's start stamp and the report
    // suffix.
    return QDir(record.folder).filePath(record.journal.startStamp + QString::fromUtf8(FileSuffix));
}

bool Write(const ObservationRecord& r, double target, QString* reason) {
    // Computed once and shared by the summary, the rate line and the charts inside the drawing
    // lambda.
    const ObservationFigures f = FiguresOf(r, target);
    const QString footer =
        QStringLiteral("%1 · наблюдение %2")
            .arg(QString::fromLatin1(ProgramBaseName) + QLatin1Char(' ') + VersionString(),
                 dateTimeText(r.journal.start));
    // The lambda is handed to pdfpages::Write together with the path, title and footer.
    const auto draw = [&](Page& page) {
        page.line(QStringLiteral("Отчёт о наблюдении участка"), Font(16, true));
        page.line(QStringLiteral("Извещатель: %1").arg(r.journal.detector), Font(11));
        page.rule();
        page.paragraph(QStringLiteral("Наблюдение %1.").arg(observationtext::Period(r)), Font(9));
        // A report on an unfinished observation says so and names the last recorded time.
        page.paragraph(r.journal.stopped
                           ? QStringLiteral("Завершено: %1.").arg(r.journal.stopReason)
                           : QStringLiteral("Наблюдение не завершено: отчёт составлен по записи "
                                            "на %1.")
                                 .arg(dateTimeText(r.journal.lastAt)),
                       Font(9));
        page.paragraph(QStringLiteral("Папка: %1").arg(QDir::toNativeSeparators(r.folder)),
                       Font(8));
        const QStringList gaps = observationtext::Gaps(r);
        page.paragraph(gaps.isEmpty() ? QStringLiteral("Пропусков наблюдения не было.")
                                      : QStringLiteral("Пропуски наблюдения (в счёт времени не "
                                                       "входят): %1.")
                                            .arg(gaps.join(QStringLiteral("; "))),
                       Font(9));
        page.heading(QStringLiteral("Итог"));
        page.paragraph(observationtext::Counts(f), Font(10));
        // The rate line is coloured by whether the upper bound meets the target, then the pen goes
        // back to black for what follows.
        page.painter().setPen(f.rate.meetsTarget ? QColor(Qt::darkGreen) : QColor(Qt::darkRed));
        page.paragraph(observationtext::Rate(f.rate, target), Font(10, true));
        page.painter().setPen(Qt::black);
        page.paragraph(QStringLiteral("Тревоги от проходов испытателя ложными не считаются; "
                                      "тревога без указанной причины считается ложной. Граница — "
                                      "односторонняя, по распределению Пуассона."),
                       Font(8));
        page.heading(QStringLiteral("Извещатель и его настройки"));
        drawSettings(page, r);
        // A missing start fingerprint shows a dash, and a missing end one says the observation is
        // not finished. The emphasised font marks a change, but only once the end fingerprint is
        // known.
        page.paragraph(QStringLiteral("Отпечаток настроек в начале: %1; в конце: %2.")
                           .arg(r.journal.fingerprintAtStart.isEmpty()
                                    ? QStringLiteral("—")
                                    : r.journal.fingerprintAtStart,
                                r.journal.fingerprintAtEnd.isEmpty()
                                    ? QStringLiteral("наблюдение не завершено")
                                    : r.journal.fingerprintAtEnd),
                       Font(9, r.journal.fingerprintAtStart != r.journal.fingerprintAtEnd &&
                                   !r.journal.fingerprintAtEnd.isEmpty()));
        if (!r.journal.passportFile.isEmpty())
            page.paragraph(QStringLiteral("Паспорт участка: %1, отпечаток настроек %2.")
                               .arg(r.journal.passportFile, r.journal.passportDigest),
                           Font(9));
        if (!r.journal.proposalLines.isEmpty()) {
            page.heading(QString::fromUtf8(proposedthresholds::Caption));
            for (const QString& line : r.journal.proposalLines)
                page.paragraph(line, Font(9));
        }
        // Builds the 24 hour labels and their counts in order for the hour chart.
        QStringList hours;
        QList<int> hourAll, hourAlarms;
        for (int h = 0; h < ObservationFigures::Hours; ++h) {
            hours << QString::number(h);
            hourAll << f.disturbancesByHour[std::size_t(h)];
            hourAlarms << f.alarmsByHour[std::size_t(h)];
        }
        drawBars(page, QStringLiteral("Возмущения и тревоги по часам суток"), hours, hourAll,
                 hourAlarms);
        QStringList days;
        for (const QDate& d : f.days)
            days << d.toString(QStringLiteral("dd.MM"));
        drawBars(page, QStringLiteral("Возмущения и тревоги по дням"), days, f.disturbancesByDay,
                 f.alarmsByDay);
        QStringList causes;
        // Causes come in QMap key order, sorted by their text, each with its count; nothing is
        // printed when there were no alarms.
        for (auto it = f.alarmsByCause.cbegin(); it != f.alarmsByCause.cend(); ++it)
            causes << QStringLiteral("%1 — %2").arg(it.key()).arg(it.value());
        if (!causes.isEmpty())
            page.paragraph(
                QStringLiteral("Тревоги по причинам: %1.").arg(causes.join(QStringLiteral("; "))),
                Font(9));
        drawAlarms(page, r);
        drawOtherRows(page, r);
        drawDigests(page, r);
        page.heading(QStringLiteral("Подписи"));
        page.line(QStringLiteral("Инженер: ____________________    Заказчик: ____________________"),
                  Font(10));
        page.end();
    };
    // Returns what pdfpages::Write reports, with reason passed straight through.
    return pdfpages::Write(PathOf(r), QStringLiteral("Отчёт о наблюдении участка"), footer, draw,
                           reason);
}

} // namespace observationreport
