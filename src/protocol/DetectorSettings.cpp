#include "protocol/DetectorSettings.h"

#include "protocol/DevicePanel.h"
#include "protocol/Telemetry.h"

#include <QCryptographicHash>
#include <QStringList>

DetectorIdentity IdentityOf(const TelemetryTable& t) {
    return {t.dev(), t.freq(), t.cs(), t.prog(), t.out()};
}

DetectorSettings SettingsOf(const TelemetryTable& t) {
    DetectorSettings s;
    s.reg = t.reg();
    s.ctrl_pp_mp = t.ctrl_pp_mp();
    s.dist = t.dist();
    s.senspp = t.senspp();
    s.sensmp = t.sensmp();
    s.sensbp = t.sensbp();
    s.vel_min = t.vel_min();
    s.vel_max = t.vel_max();
    s.adr = t.adr();
    s.letter = t.letter();
    s.symbol = t.symbol();
    s.number = t.number();
    return s;
}

namespace fingerprint {

namespace {

// The first line names the text's layout: a later layout gets a new name, so that no two
// layouts ever share a fingerprint by chance.
constexpr char Layout[] = "VelmoraTuner settings fingerprint 1";

} // namespace

QString Of(const DetectorIdentity& id, const DetectorSettings& s) {
    // A unit without a network address (relay or radio output, but model 2) reports the field
    // all the same; it sets nothing there, nothing can change it, and it does not count.
    const unsigned adr = panel::showsAddress(id.dev, id.out) ? s.adr : 0;
    const QString text =
        QStringLiteral("%1\ndev=%2 freq=%3 cs=%4 prog=%5 out=%6\n")
            .arg(QLatin1String(Layout))
            .arg(id.dev)
            .arg(id.freq)
            .arg(id.cs)
            .arg(id.prog)
            .arg(id.out) +
        QStringLiteral("reg=%1 ctrl_pp_mp=%2 dist=%3 senspp=%4 sensmp=%5 sensbp=%6\n")
            .arg(s.reg)
            .arg(s.ctrl_pp_mp)
            .arg(s.dist)
            .arg(s.senspp)
            .arg(s.sensmp)
            .arg(s.sensbp) +
        QStringLiteral("vel_min=%1 vel_max=%2 adr=%3 letter=%4 symbol=%5 number=%6")
            .arg(s.vel_min)
            .arg(s.vel_max)
            .arg(adr)
            .arg(s.letter)
            .arg(s.symbol)
            .arg(s.number);
    const QByteArray hex = QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256)
                               .toHex()
                               .toUpper()
                               .left(Digits);
    QStringList groups;
    for (int i = 0; i < Digits; i += GroupDigits)
        groups << QString::fromLatin1(hex.mid(i, GroupDigits));
    return groups.join(QLatin1Char('-'));
}

} // namespace fingerprint
