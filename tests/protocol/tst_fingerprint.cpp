// The settings fingerprint and what the telemetry table knows of a unit's settings: every
// field of the detector's report is an identity, a setting or a condition, and only the first
// two move the fingerprint.

#include "DetectorFrames.h"
#include "protocol/DetectorSettings.h"
#include "protocol/Telemetry.h"

#include <QtTest>

#include <functional>

namespace {

void feed(TelemetryTable& t, const QByteArray& frames) {
    for (qsizetype i = 0; i + 3 < frames.size(); i += 4)
        t.StoreFrame(quint8(frames[i + 1]) >> 5, quint8(frames[i + 2]), quint8(frames[i + 1]));
}

// The table after a whole cycle and the Position message, as a detector reports itself.
TelemetryTable reported(const DetectorReport& r) {
    TelemetryTable t;
    feed(t, telemetryCycle(r) + frameOf(r, 0) + frameOf(r, 1));
    return t;
}

QString fingerprintOf(const TelemetryTable& t) {
    return fingerprint::Of(IdentityOf(t), SettingsOf(t));
}

} // namespace

using Change = std::function<void(DetectorReport&)>;
Q_DECLARE_METATYPE(Change)

class FingerprintTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layoutIsFixed();
    void followsSettingsNotConditions_data();
    void followsSettingsNotConditions();
    void positionComesAfterTheIdentifyingCycle();
};

// Protocols and passports already signed carry fingerprints: the text they are computed from
// never changes, or the same settings would read as others.
void FingerprintTest::layoutIsFixed() {
    DetectorIdentity id{4, 1, 1, 3, 1};
    DetectorSettings s{1, 0, 9, 10, 11, 12, 1, 2, 3, 2, 2, 15};
    const QString fp = fingerprint::Of(id, s);
    QVERIFY(
        QRegularExpression(QStringLiteral("^[0-9A-F]{4}(-[0-9A-F]{4}){3}$")).match(fp).hasMatch());
    QCOMPARE(fp, QStringLiteral("A416-131B-C5C9-E101"));
}

void FingerprintTest::followsSettingsNotConditions_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("counts");
    const auto row = [](const char* name, Change change, bool counts) {
        QTest::newRow(name) << change << counts;
    };
    // Conditions: what the unit measures or decides by itself while it guards.
    row(
        "mode: alarm", [](DetectorReport& r) { r.state = 1; }, false);
    row(
        "mode: settings changed", [](DetectorReport& r) { r.state = 4; }, false);
    row(
        "averaged level", [](DetectorReport& r) { r.aver = 512; }, false);
    row(
        "signal", [](DetectorReport& r) { r.sig = 100; }, false);
    row(
        "amplification of automatic regulation", [](DetectorReport& r) { r.amplif = 3; }, false);
    row(
        "reference", [](DetectorReport& r) { r.ref = 1; }, false);
    row(
        "level diagnosis", [](DetectorReport& r) { r.dis = 2; }, false);
    row(
        "supply", [](DetectorReport& r) { r.pwr = 230; }, false);
    row(
        "address of a relay unit", [](DetectorReport& r) { r.adr = 9; }, false);
    // Settings.
    row(
        "method", [](DetectorReport& r) { r.reg = 2; }, true);
    row(
        "automatic variant 3", [](DetectorReport& r) { r.reg = 3; }, true);
    row(
        "special-2 flag", [](DetectorReport& r) { r.ctrl_pp_mp = 1; }, true);
    row(
        "length", [](DetectorReport& r) { r.dist = 6; }, true);
    row(
        "ПП", [](DetectorReport& r) { r.senspp = 11; }, true);
    row(
        "МП", [](DetectorReport& r) { r.sensmp = 12; }, true);
    row(
        "БП", [](DetectorReport& r) { r.sensbp = 13; }, true);
    row(
        "lowest speed", [](DetectorReport& r) { r.vel_min = 0; }, true);
    row(
        "highest speed", [](DetectorReport& r) { r.vel_max = 0; }, true);
    row(
        "letter", [](DetectorReport& r) { r.letter = 2; }, true);
    row(
        "designation letter", [](DetectorReport& r) { r.symbol = 3; }, true);
    row(
        "designation number", [](DetectorReport& r) { r.number = 16; }, true);
    row(
        "address of an OFDM unit", [](DetectorReport& r) { r.out = 1, r.adr = 9; }, true);
    // Identity.
    row(
        "model", [](DetectorReport& r) { r.dev = 6; }, true);
    row(
        "band", [](DetectorReport& r) { r.freq = 0; }, true);
    row(
        "command format", [](DetectorReport& r) { r.cs = 0; }, true);
    row(
        "firmware", [](DetectorReport& r) { r.prog = 4; }, true);
    row(
        "output", [](DetectorReport& r) { r.out = 2; }, true);
}

// The fingerprint noted at a run's start against the one at its end, the detector's telemetry
// changing one field in between.
void FingerprintTest::followsSettingsNotConditions() {
    QFETCH(Change, change);
    QFETCH(bool, counts);
    DetectorReport r; // a relay unit: its address is no setting
    const QString atStart = fingerprintOf(reported(r));
    change(r);
    TelemetryTable t = reported(r);
    QCOMPARE(fingerprintOf(t) != atStart, counts);
}

// Position is no part of the identifying cycle: until it has come the designation is unknown
// (the table reads A00, which no detector can send), and a note of the settings must wait; a
// unit that sends none is known after a whole cycle more.
void FingerprintTest::positionComesAfterTheIdentifyingCycle() {
    const DetectorReport r;
    TelemetryTable t;
    feed(t, telemetryCycle(r));
    QVERIFY(!t.positionReported());
    QVERIFY(!t.settingsReported());
    QCOMPARE(t.symbol() + t.number(), 0u);
    feed(t, frameOf(r, 0));
    QVERIFY(t.positionReported() && t.settingsReported());
    QCOMPARE(fingerprintOf(t), fingerprintOf(reported(r)));
    t.Reset();
    QVERIFY(!t.positionReported() && !t.settingsReported());

    TelemetryTable withoutPosition;
    feed(withoutPosition, frameOf(r, 7) + telemetryCycle(r)); // a Power before the first cycle
    QVERIFY(!withoutPosition.settingsReported());
    feed(withoutPosition, telemetryCycle(r));
    QVERIFY(withoutPosition.settingsReported());
    QVERIFY(!withoutPosition.positionReported());
}

QTEST_GUILESS_MAIN(FingerprintTest)
#include "tst_fingerprint.moc"
