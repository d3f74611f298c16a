// The disturbance log's rows from judged messages, as tables: each case is what the detector
// sent, message by message, and the rows that must come out of it.
#include "analysis/DisturbanceTracker.h"

#include <QtTest>

namespace {

// One message: a Signal message at `percent` of the level (past МП when below −MpPercent,
// past БП below −BpPercent), or an Average message reporting `mode`.
struct Message {
    qint64 ms;
    bool signal;
    double percent; // Signal messages
    unsigned mode;  // the mode reported, or the last one for a Signal message
};

constexpr double MpPercent = 20;
constexpr double BpPercent = 40;

Message sig(qint64 ms, double percent, unsigned mode = ModeNormal) {
    return {ms, true, percent, mode};
}
Message aver(qint64 ms, unsigned mode) {
    return {ms, false, 0, mode};
}

DisturbanceInput inputOf(const Message& m) {
    DisturbanceInput in;
    in.ms = m.ms;
    in.signal = m.signal;
    in.mode = m.mode;
    if (m.signal) {
        in.signalPercent = m.percent;
        in.mpExceeded = m.percent <= -MpPercent;
        in.bpExceeded = m.percent <= -BpPercent;
    }
    return in;
}

struct Row {
    DisturbanceKind kind;
    qint64 startMs, endMs;
    double fall, rise;
    bool cut = false;
};

} // namespace

Q_DECLARE_METATYPE(QList<Message>)
Q_DECLARE_METATYPE(QList<Row>)

class DisturbanceTrackerTest : public QObject {
    Q_OBJECT
private slots:
    void rowsAsTheDetectorSentThem_data();
    void rowsAsTheDetectorSentThem();
};

void DisturbanceTrackerTest::rowsAsTheDetectorSentThem_data() {
    QTest::addColumn<QList<Message>>("messages");
    QTest::addColumn<bool>("pauseAtEnd");
    QTest::addColumn<QList<Row>>("rows");

    // The rise between two falls belongs to the row; what comes after its last excess does not.
    QTest::newRow("fall and rise over the whole row")
        << QList<Message>{sig(0, -25), sig(100, 15), sig(200, -22), sig(300, 30), sig(2000, 0)}
        << false << QList<Row>{{DisturbanceKind::MpExcess, 0, 200, 25, 15}};
    // The hold: 999 ms keeps the row open, 1000 ms begins a new one.
    QTest::newRow("the hold's edge")
        << QList<Message>{sig(0, -25), sig(999, -25), sig(1999, -21), sig(4000, 0)} << false
        << QList<Row>{{DisturbanceKind::MpExcess, 0, 999, 25, 0},
                      {DisturbanceKind::MpExcess, 1999, 1999, 21, 0}};
    // The alarm is reported by Average messages only: the Signal messages after the last of
    // them (the mode still remembered as alarm) do not stretch the row.
    QTest::newRow("the alarm ends at its last report")
        << QList<Message>{sig(0, -45),
                          aver(100, ModeAlarm),
                          sig(110, -10, ModeAlarm),
                          aver(500, ModeAlarm),
                          sig(510, -5, ModeAlarm),
                          sig(900, -2, ModeAlarm),
                          aver(1200, ModeNormal),
                          sig(3000, 0)}
        << false << QList<Row>{{DisturbanceKind::Alarm, 0, 500, 45, 0}};
    // A second onset inside the row splits it there; the first row's signal counts up to it.
    QTest::newRow("a second alarm has a row of its own")
        << QList<Message>{aver(0, ModeAlarm),    sig(10, -42, ModeAlarm),
                          aver(300, ModeNormal), sig(400, 12),
                          aver(600, ModeAlarm),  sig(610, -48, ModeAlarm),
                          aver(900, ModeNormal), sig(3000, 0)}
        << false
        << QList<Row>{{DisturbanceKind::Alarm, 0, 10, 42, 12},
                      {DisturbanceKind::Alarm, 600, 610, 48, 0}};
    QTest::newRow("a pause cuts the row at its last message")
        << QList<Message>{sig(0, -25), sig(100, -30), sig(200, 5)} << true
        << QList<Row>{{DisturbanceKind::MpExcess, 0, 100, 30, 0, true}};
    QTest::newRow("a malfunction runs until a message says otherwise")
        << QList<Message>{aver(0, ModeFault), sig(10, 0, ModeFault), aver(400, ModeNormal),
                          sig(410, 0)}
        << false << QList<Row>{{DisturbanceKind::Fault, 0, 400, 0, 0}};
}

void DisturbanceTrackerTest::rowsAsTheDetectorSentThem() {
    QFETCH(QList<Message>, messages);
    QFETCH(bool, pauseAtEnd);
    QFETCH(QList<Row>, rows);

    DisturbanceTracker tracker;
    std::vector<Disturbance> got;
    for (const Message& m : messages)
        for (const Disturbance& d : tracker.feed(inputOf(m)))
            got.push_back(d);
    for (const Disturbance& d : pauseAtEnd ? tracker.linkPaused() : tracker.finish())
        got.push_back(d);

    QCOMPARE(qsizetype(got.size()), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Disturbance& d = got[size_t(i)];
        const Row& want = rows[i];
        QCOMPARE(d.number, int(i + 1));
        QCOMPARE(d.kind, want.kind);
        QCOMPARE(d.startMs, want.startMs);
        QCOMPARE(d.endMs, want.endMs);
        QCOMPARE(d.deepestFall, want.fall);
        QCOMPARE(d.highestRise, want.rise);
        QCOMPARE(d.cutByPause, want.cut);
    }
}

QTEST_GUILESS_MAIN(DisturbanceTrackerTest)
#include "tst_disturbancetracker.moc"
