// The PDF report of a recording (pages, text, a file that cannot be written) and the recording
// box's view of where the recording is.

#include "RecordingRig.h"

#include "common/Clock.h"
#include "protocol/Scales.h"
#include "protocol/Telemetry.h"
#include "recording/PdfPages.h"
#include "recording/PdfReport.h"
#include "recording/RecordingBox.h"
#include "recording/RecordingFiles.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

constexpr qint64 StartMs = 1714559696789;

// A detector as identified: a "Ведрис-100" (dev 4, band 1) with thresholds of code 10.
TelemetryTable identifiedDetector() {
    TelemetryTable t;
    t.StoreFrame(6, 4, 6 << 5 | 1 << 4);    // dev 4, cs 1
    t.StoreFrame(7, 0x40, 7 << 5 | 1 << 4); // freq 1
    t.StoreFrame(3, 10, 3 << 5 | 10);
    t.StoreFrame(4, 0x02, 4 << 5 | 10);
    t.StoreFrame(2, 0x55, 2 << 5 | 1);
    return t;
}

// A recording's data with `events` events, each with its snapshot except the second, and a
// minute of signal at 100 messages a second with an alarm in the middle.
RecordingReportData recordingIn(const QString& folder, int events) {
    const TelemetryTable t = identifiedDetector();
    const ScaleTables tables;
    RecordingReportData d;
    d.folderPath = folder;
    d.start = QDateTime::fromMSecsSinceEpoch(StartMs);
    d.stop = d.start.addSecs(60);
    d.durationMs = 60'000;
    d.atStart = DescribeDetector(true, t, tables, nullptr);
    d.atEnd = d.atStart;
    d.counters.AlarmCount = 1;
    d.reportPath = folder + QStringLiteral("/report.pdf");
    PlotDataBuilder plot(RecordingFiles::ReportChartSlices);
    for (int i = 0; i < 6000; ++i) {
        SignalRow row;
        row.ms = i * 10;
        row.signalPercent = (i / 50 % 2 ? 3.0 : -3.0) + (i >= 3000 && i < 3200 ? 60.0 : 0.0);
        row.ppPercent = 26.56;
        row.mpPercent = -26.56;
        row.bpPercent = -39.06;
        row.alarm = i >= 3000 && i < 3200;
        row.mode = row.alarm ? 1 : 0;
        plot.add(row);
    }
    d.signalRows = plot.rows();
    d.plot = plot.result();
    QImage snapshot(820, 455, QImage::Format_RGB32);
    snapshot.fill(Qt::darkCyan);
    for (int i = 0; i < events; ++i) {
        const QString path = folder + QStringLiteral("/event %1.png").arg(i);
        if (i != 1)
            snapshot.save(path);
        d.events.append(
            {i * 5000, d.start.addMSecs(i * 5000),
             i == 0 ? QStringLiteral("Начало записи") : QStringLiteral("Тревога %1").arg(i), path});
    }
    return d;
}

} // namespace

class RecordingReportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportPages_data();
    void reportPages();
    void reportThatCannotBeWrittenSaysWhy();
    void boxShowsWhereTheRecordingIs();
    void reportCarriesTheOpenPassport();
    void documentPagesBreakAndCountThemselves();
};

void RecordingReportTest::reportPages_data() {
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("pages");
    QTest::newRow("no events") << 0 << 1;
    QTest::newRow("one page of events") << 7 << 2;
    QTest::newRow("two pages of events") << 9 << 3;
}

// A valid PDF: a summary page and the pages its events need, the detector's model, the
// counters and the events in its text, and a missing snapshot said as such.
void RecordingReportTest::reportPages() {
    QFETCH(int, events);
    QFETCH(int, pages);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdfinfo/pdftotext (poppler-utils) not installed: scripts/setup.sh installs them");
    QTemporaryDir dir;
    const RecordingReportData d = recordingIn(dir.path(), events);
    PdfReportWriter writer;
    QString reason;
    QVERIFY2(writer.WriteReport(d, &reason), qPrintable(reason));
    QCOMPARE(PdfReportWriter::EventPages(events) + 1, pages);

    const QString info = runTool(QStringLiteral("pdfinfo"), {d.reportPath});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))),
             qPrintable(info));
    const QString text = runTool(QStringLiteral("pdftotext"), {d.reportPath, QStringLiteral("-")});
    for (const char* expected : {"Отчёт о записи тревог", "Ведрис-100", "Тревог: 1",
                                 "Длительность: 1 мин 00 с", "Сигнал за всю запись"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    // The fingerprint the protocol and the passport show; the designation the detector has not
    // reported is said so, never read as A00.
    QVERIFY(text.contains(QStringLiteral("Отпечаток настроек")));
    QCOMPARE(text.count(d.atStart.fingerprint()), 2);
    QVERIFY(!d.atStart.fingerprint().isEmpty());
    QVERIFY(text.contains(QStringLiteral("не сообщено")));
    QVERIFY(!text.contains(QStringLiteral("A00")));
    if (events > 1) {
        QVERIFY(text.contains(QStringLiteral("Тревога %1").arg(events - 1)));
        QCOMPARE(text.count(QStringLiteral("снимок не сохранён")), 1);
    }
}

void RecordingReportTest::reportThatCannotBeWrittenSaysWhy() {
    QTemporaryDir dir;
    RecordingReportData d = recordingIn(dir.path(), 2);
    d.reportPath = dir.filePath(QStringLiteral("gone/report.pdf"));
    PdfReportWriter writer;
    QString reason;
    QVERIFY(!writer.WriteReport(d, &reason));
    QVERIFY(!reason.isEmpty());
    QVERIFY(!QFileInfo::exists(d.reportPath));
}

// While recording the box shows the folder (its full path as tool tip), the snapshots and the
// time; its button opens the folder. After the stop the folder holds the report.
void RecordingReportTest::boxShowsWhereTheRecordingIs() {
    QTemporaryDir dir;
    ManualClock clock(StartMs);
    const TelemetryTable detector = identifiedDetector();
    const ScaleTables tables;
    QWidget window;
    window.resize(820, 455);
    auto* layout = new QVBoxLayout(&window);
    RecordingState state;
    auto* box = new RecordingBox(clock, state, nullptr, &window, false);
    layout->addWidget(box);
    box->recorder().setBaseDirectory(dir.path());
    box->recorder().files().setDetector(&detector, &tables, nullptr, [] { return true; });
    QStringList problems;
    box->setProblemReporter([&](const QString& message) { problems << message; });
    QList<QUrl> opened;
    box->setFolderOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!box->openFolderButton()->isEnabled());

    box->saveBox()->click();
    const QString folder = box->folderPath();
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(box->folderLabel()->toolTip(), folder);
    QVERIFY(box->folderLabel()->text().startsWith(QStringLiteral("Папка: ")));
    QVERIFY(box->folderLabel()->fontMetrics().horizontalAdvance(box->folderLabel()->text()) <=
            box->contentsRect().width());
    QCOMPARE(box->snapshotsLabel()->text(), QStringLiteral("Снимков: 1"));
    box->RecordEvent(QStringLiteral("Тревога 1"));
    QCOMPARE(box->snapshotsLabel()->text(), QStringLiteral("Снимков: 2"));
    clock.advance(65'000);
    QTRY_COMPARE_WITH_TIMEOUT(box->elapsedLabel()->text(), QStringLiteral("Время: 00:01:05"), 5000);

    box->openFolderButton()->click();
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(folder)});

    box->saveBox()->click();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    QCOMPARE(box->folderPath(), folder); // the last recording stays in view
    QCOMPARE(box->snapshotsLabel()->text(), QStringLiteral("Снимков: 3"));
    QCOMPARE(box->elapsedLabel()->text(), QStringLiteral("Время: 00:01:05"));
    QVERIFY(QFileInfo::exists(box->recorder().lastReport().reportPath));
    QCOMPARE(filesIn(folder, QStringLiteral("*.pdf")).size(), 1);
    QCOMPARE(filesIn(folder, QStringLiteral("*.csv")).size(), 1);
}

// The passport open at the stop: its file, fingerprint, the settings that differ and the drift; a
// report without one says nothing about passports.
void RecordingReportTest::reportCarriesTheOpenPassport() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) not installed: scripts/setup.sh installs them");
    QTemporaryDir dir;
    RecordingReportData d = recordingIn(dir.path(), 0);
    PdfReportWriter writer;
    QString reason;
    QVERIFY2(writer.WriteReport(d, &reason), qPrintable(reason));
    QVERIFY(!runTool(QStringLiteral("pdftotext"), {d.reportPath, QStringLiteral("-")})
                 .contains(QStringLiteral("Паспорт")));

    ReportPassport p;
    p.fileName = QStringLiteral("Склад Участок 3.passport.ini");
    p.saved = QDateTime(QDate(2026, 12, 12), QTime(10, 15, 30));
    p.fingerprint = QStringLiteral("3F2A-91C0-77DE-0B14");
    p.rows = {
        {QStringLiteral("Длина участка"), QStringLiteral("100  м"), QStringLiteral("50  м"), true},
        {QStringLiteral("Адрес"), QStringLiteral("3"), QStringLiteral("3"), false}};
    p.drift = QStringLiteral("шум вырос на 4 дБ с 12.12.2026");
    d.passport = p;
    QVERIFY2(writer.WriteReport(d, &reason), qPrintable(reason));
    // pdftotext gives the text's blanks as it likes: compared with single blanks.
    const QString text =
        runTool(QStringLiteral("pdftotext"), {d.reportPath, QStringLiteral("-")}).simplified();
    for (const QString& expected :
         {QStringLiteral("Паспорт участка"), p.fileName,
          QStringLiteral("Отпечаток настроек: ") + p.fingerprint,
          QStringLiteral("12.12.2026 10:15:30"), QStringLiteral("Длина участка"),
          QStringLiteral("50 м"), QStringLiteral("Фон участка: шум вырос на 4 дБ с 12.12.2026")})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    QVERIFY(text.contains(QStringLiteral("у извещателя в конце записи")));
}

// The pages every document is drawn on: rows move to the next page when they do not fit, a
// heading goes with what it keeps, every page's footer counts the pages, and a file that cannot
// be written says why.
void RecordingReportTest::documentPagesBreakAndCountThemselves() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("document.pdf"));
    constexpr int Rows = 150;
    constexpr qreal Kept = 300;
    int headingPage = 0, keptPage = 0, lastPage = 0;
    const auto draw = [&](pdfpages::Page& page) {
        for (int i = 0; i < Rows; ++i)
            page.row({QStringLiteral("строка %1").arg(i + 1), QStringLiteral("значение")},
                     {200, 200}, pdfpages::Font(8));
        // Less room is left on this page than the heading keeps: both go to the next.
        page.y = page.bottom() - Kept / 2;
        page.heading(QStringLiteral("Заголовок"), Kept);
        headingPage = page.number();
        page.need(Kept);
        keptPage = page.number();
        lastPage = page.number();
    };
    QString reason;
    QVERIFY2(
        pdfpages::Write(path, QStringLiteral("Документ"), QStringLiteral("Подвал"), draw, &reason),
        qPrintable(reason));
    QCOMPARE(keptPage, headingPage);
    QVERIFY(lastPage >= 3);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdfinfo/pdftotext (poppler-utils) not installed: scripts/setup.sh installs them");
    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(lastPage))),
             qPrintable(info));
    const QString text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    for (int p = 1; p <= lastPage; ++p)
        QVERIFY2(text.contains(QStringLiteral("Стр. %1 из %2").arg(p).arg(lastPage)),
                 qPrintable(text.right(400)));
    QCOMPARE(text.count(QStringLiteral("Подвал")), lastPage);
    QVERIFY(text.contains(QStringLiteral("строка %1").arg(Rows)));

    const QString nowhere = dir.filePath(QStringLiteral("нет/document.pdf"));
    QVERIFY(!pdfpages::Write(nowhere, QStringLiteral("Документ"), {}, draw, &reason));
    QVERIFY(!reason.isEmpty());
    QVERIFY(!QFileInfo::exists(nowhere));
}

QTEST_MAIN(RecordingReportTest)
#include "tst_recording_report.moc"
