// The analysis step that judges every message of the link, whatever page is shown and whatever
// the oscillogram draws: (messages, choices) -> (events, counters, hint).
#include "ChartRig.h"
#include "analysis/SignalAnalysis.h"

#include <QtTest>

namespace {

// A message script, one token per message, thresholds ПП 25 %, МП 25 %, БП 50 %, average 400:
//   A<mode>     Average message reporting the mode (0 normal, 1 alarm, 3 malfunction)
//   S<sig>[pmb] Signal message with the level and the detector's ПП, МП, БП flags
//   D<dis>      Speed message with the malfunction code dis (1: signal too low)
//   R           the link asks for the condition to be announced again (pause, identification)
struct Outcome {
    QStringList events;
    QList<int> hints; // of the Signal messages that chose one
};

Outcome run(SignalAnalysis& analysis, RecordingState& rec, TelemetryTable& t,
            const QString& script) {
    Outcome out;
    for (const QString& token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar kind = token.front();
        SignalVerdict v;
        if (kind == QLatin1Char('A')) {
            telemetry::average(t, 400, token.mid(1).toUInt());
            v = analysis.JudgeAverage(t, {});
        } else if (kind == QLatin1Char('S')) {
            const QString flags = token.mid(1).remove(QRegularExpression(QStringLiteral("[0-9]")));
            telemetry::signal(t, token.mid(1).chopped(flags.size()).toUInt(),
                              flags.contains(QLatin1Char('p')), flags.contains(QLatin1Char('m')),
                              flags.contains(QLatin1Char('b')));
            v = analysis.JudgeSignal(t, {});
            if (v.hint)
                out.hints << *v.hint;
        } else if (kind == QLatin1Char('D')) {
            telemetry::speed(t, token.mid(1).toUInt());
        } else if (kind == QLatin1Char('R')) {
            rec.ReannounceRequest = true;
        }
        out.events += v.events;
    }
    return out;
}

} // namespace

class SignalAnalysisTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void judgesEveryMessage_data();
    void judgesEveryMessage();
    void staleRedHintIsCleared();
};

void SignalAnalysisTest::judgesEveryMessage_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QStringList>("events");
    // AlarmCount, PpExcessCount, MpExcessCount, FaultCount
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QList<int>>("hints");

    const int range = int(DisplayPage::Range);
    const int tuneUp = int(DisplayPage::TuneUp);
    const int about = int(DisplayPage::About);
    const QList<int> none;

    QTest::newRow("alarm shorter than the gap between two Signal messages")
        << "S400 A1 A0 S400" << range << 0 << true << QStringList{"Тревога 1", "Норма"}
        << QList<int>{1, 0, 0, 0} << QList<int>{14, 14};
    QTest::newRow("flapping alarm: every onset counted")
        << "A1 A0 A1 A0 A1 A0" << range << 0 << true
        << QStringList{"Тревога 1", "Норма", "Тревога 2", "Норма", "Тревога 3", "Норма"}
        << QList<int>{3, 0, 0, 0} << none;
    QTest::newRow("alarm while the alignment page is shown")
        << "S400 A1 S400 S400 A0 S400" << tuneUp << 0 << true << QStringList{"Тревога 1", "Норма"}
        << QList<int>{1, 0, 0, 0} << none;
    QTest::newRow("excesses on consecutive messages, none thinned out")
        << "S520p S400 S520p S400" << about << 0 << true
        << QStringList{"Превышение ПП 1", "Превышение ПП 2"} << QList<int>{0, 2, 0, 0} << none;
    QTest::newRow("МП by the level only")
        << "S280 S400" << range << int(ThresholdExcessMode::SignalOnly) << true
        << QStringList{"Превышение МП 1"} << QList<int>{0, 0, 1, 0} << QList<int>{14, 14};
    QTest::newRow("no judging mode: no excess")
        << "S520p S400" << range << int(ThresholdExcessMode::None) << true << QStringList{}
        << QList<int>{0, 0, 0, 0} << QList<int>{14, 14};
    QTest::newRow("not recording: counted, nothing recorded")
        << "A1 A0 S520p S400 A3" << range << 0 << false << QStringList{} << QList<int>{1, 0, 0, 1}
        << QList<int>{14, 14};
    QTest::newRow("malfunction, its end records nothing")
        << "A3 S400 A0 S400" << range << 0 << true << QStringList{"Неисправность"}
        << QList<int>{0, 0, 0, 1} << QList<int>{14};
    QTest::newRow("alarm hint on the Range page")
        << "A1 S400" << range << 0 << true << QStringList{"Тревога 1"} << QList<int>{1, 0, 0, 0}
        << QList<int>{17};
    // The Average message leaves the request to its own alignment snapshot; a Signal message
    // that comes first answers it with "Норма".
    QTest::newRow("re-announcement at the next Signal message")
        << "R A0 S400" << range << 0 << true << QStringList{"Норма"} << QList<int>{0, 0, 0, 0}
        << QList<int>{14};
}

void SignalAnalysisTest::judgesEveryMessage() {
    QFETCH(QString, script);
    QFETCH(int, page);
    QFETCH(int, mode);
    QFETCH(bool, recording);
    LinkRig link;
    RecordingState rec;
    SignalAnalysis analysis(rec, link.tables);
    analysis.setChoices({thresholdExcessModeOf(mode), DisplayPage(page)});
    telemetry::thresholds(link.t(), PP25, MP25, BP50);
    telemetry::section(link.t(), 5, 0); // manual regulation
    telemetry::average(link.t(), 400, ModeNormal);
    if (recording)
        rec.Start();

    const Outcome out = run(analysis, rec, link.t(), script);
    QTEST(out.events, "events");
    const RecordingCounters& c = rec.counters;
    QTEST((QList<int>{c.AlarmCount, c.PpExcessCount, c.MpExcessCount, c.FaultCount}), "counts");
    QTEST(out.hints, "hints");
    QCOMPARE(rec.alarmNumber, recording ? c.AlarmCount : 0);
}

// A red warning whose cause is gone does not stay when the condition chooses no hint.
void SignalAnalysisTest::staleRedHintIsCleared() {
    const int signalTooLow = 16; // red
    const int alarm = 17;        // blue
    QCOMPARE(HintToShow(std::nullopt, signalTooLow), std::optional<int>(0));
    QCOMPARE(HintToShow(std::nullopt, alarm), std::nullopt);
    QCOMPARE(HintToShow(alarm, signalTooLow), std::optional<int>(alarm));

    // Through the analysis: too low a signal in malfunction mode, then the signal recovers.
    LinkRig link;
    RecordingState rec;
    SignalAnalysis analysis(rec, link.tables);
    analysis.setPage(DisplayPage::Range);
    telemetry::average(link.t(), 400, ModeFault);
    const Outcome low = run(analysis, rec, link.t(), QStringLiteral("D1 S400"));
    QCOMPARE(low.hints, QList<int>{signalTooLow});
    const Outcome recovered = run(analysis, rec, link.t(), QStringLiteral("D0 S400"));
    QVERIFY(recovered.hints.isEmpty()); // no choice for a malfunction on the Range page ...
    QCOMPARE(HintToShow(std::nullopt, low.hints.last()), std::optional<int>(0)); // ... so cleared
}

QTEST_GUILESS_MAIN(SignalAnalysisTest)
#include "tst_signalanalysis.moc"
