// The review window over an observation made by a detector driven frame by frame: the rows,
// the plot cut from the capture, a cause given and kept in its file, the rate.
#include "ObservationDriver.h"
#include "review/ObservationReport.h"
#include "review/ReviewWindow.h"

#include <QProcess>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

class ReviewWindowTest : public QObject {
    Q_OBJECT
private slots:
    void reviewsAnObservation();
};

void ReviewWindowTest::reviewsAnObservation() {
    SessionRig rig;
    ObservedDetector d(rig);
    d.identify();
    d.startObservation();
    d.run(3000, 0);
    const auto excess = d.run(300, -(d.mp() + 3));
    d.run(3000, 0);
    const auto alarm = d.run(1500, -(d.bp() + 8), ModeAlarm);
    d.run(3000, 0);
    d.run(1200, -(d.bp() + 5), ModeAlarm);
    d.run(3000, 0);
    const QString journal = d.recording().recorder().observation()->journalPath();
    d.recording().stop();

    ReviewWindow review(rig.session->scaleTables());
    QStringList problems;
    review.setProblemReporter([&](const QString& m) { problems << m; });
    QVERIFY(review.open(journal));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    QTableWidget* table = review.table();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("Тревога"));
    QCOMPARE(table->item(1, 7)->text(), QStringLiteral("не указана"));

    // The alarm's plot is its own signal, cut from the capture: from 5 s before to 5 s after,
    // its deepest point where the detector fell.
    review.select(2);
    const QList<QPointF>& plotted = review.plotted();
    QVERIFY(plotted.size() > 900);
    QVERIFY(plotted.first().x() >= -5.0 && plotted.first().x() < -4.9);
    double deepest = 0;
    for (const QPointF& p : plotted)
        deepest = std::min(deepest, p.y());
    QVERIFY2(std::abs(deepest + d.bp() + 8) < 0.5, qPrintable(QString::number(deepest)));
    QVERIFY(review.rateLabel()->text().contains(QStringLiteral("Ложных тревог: 2")));

    // The engineer: the first alarm was the test person, the second the wind in the fence.
    review.setCause(Cause::TestPerson, {}, QStringLiteral("проход 1"));
    review.select(3);
    review.causeBox()->setCurrentIndex(review.causeBox()->findData(int(Cause::Other)));
    emit review.causeBox()->activated(review.causeBox()->currentIndex());
    review.ownCauseEdit()->setText(QStringLiteral("сетка забора"));
    emit review.ownCauseEdit()->editingFinished();
    QCOMPARE(table->item(2, 7)->text(), QStringLiteral("сетка забора"));
    QVERIFY(review.rateLabel()->text().contains(QStringLiteral("Ложных тревог: 1")));
    QVERIFY(review.summaryLabel()->text().contains(QStringLiteral("проход человека 1")));

    // Kept in the causes file beside the capture; the log is left as it was.
    const QByteArray logBefore = readFile(d.file(disturbancelog::FileSuffix));
    ReviewWindow again(rig.session->scaleTables());
    QVERIFY(again.open(journal));
    QCOMPARE(again.record().causeOf(2).cause, Cause::TestPerson);
    QCOMPARE(again.record().causeOf(2).note, QStringLiteral("проход 1"));
    QCOMPARE(again.record().causeOf(3).shown(), QStringLiteral("сетка забора"));
    QCOMPARE(readFile(d.file(disturbancelog::FileSuffix)), logBefore);

    // "Воспроизвести" asks for the capture from 10 s before the row.
    QSignalSpy play(&again, &ReviewWindow::playRequested);
    again.select(2);
    again.findChild<QPushButton*>(QStringLiteral("btnReviewPlay"))->click();
    QCOMPARE(play.count(), 1);
    QCOMPARE(play.first().at(1).toLongLong(), std::max<qint64>(0, alarm.first - 10000));
    Q_UNUSED(excess);
    // "Следующая тревога" goes from alarm to alarm, past the rows that are none, then stops.
    auto* next = again.findChild<QPushButton*>(QStringLiteral("btnReviewNextAlarm"));
    again.select(1);
    QVERIFY(next->isEnabled());
    next->click();
    QCOMPARE(again.selectedNumber(), 2);
    next->click();
    QCOMPARE(again.selectedNumber(), 3);
    QCOMPARE(play.count(), 3);
    QVERIFY(!next->isEnabled());

    // "Только тревоги" hides the excess selected: a cause then goes to the first alarm shown,
    // never to the hidden row.
    again.select(1);
    again.findChild<QCheckBox*>(QStringLiteral("chbReviewAlarmsOnly"))->setChecked(true);
    QCOMPARE(again.table()->rowCount(), 2);
    QCOMPARE(again.selectedNumber(), 2);
    QCOMPARE(again.table()->currentRow(), 0);
    again.findChild<QCheckBox*>(QStringLiteral("chbReviewAlarmsOnly"))->setChecked(false);
    QCOMPARE(again.selectedNumber(), 2);

    // The report states what the folder holds: the rate against the target, each alarm with
    // its cause, and the digest of the capture's chunk as the journal noted it.
    QString reason;
    QVERIFY2(observationreport::Write(again.record(), 1.0, &reason), qPrintable(reason));
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), observationreport::PathOf(again.record()),
                QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30'000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    for (const QString& expected :
         {QStringLiteral("Отчёт о наблюдении участка"), QStringLiteral("Ложных тревог: 1"),
          QStringLiteral("проход человека"), QStringLiteral("сетка забора"),
          QStringLiteral("не подтверждено"), again.record().journal.chunks.first().sha256,
          QStringLiteral("Кадры 0001.cap.gz")})
        QVERIFY2(pdf.contains(expected), qPrintable(expected + QStringLiteral("\n") + pdf));

    if (!qEnvironmentVariableIsEmpty("VELMORA_REVIEW_PICTURE")) {
        again.resize(1000, 760);
        again.show();
        QTest::qWait(50);
        again.grab().save(qEnvironmentVariable("VELMORA_REVIEW_PICTURE"));
    }
}

QTEST_MAIN(ReviewWindowTest)
#include "tst_review_window.moc"
