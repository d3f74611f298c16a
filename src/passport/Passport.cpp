/*
 * Carries threshold tables between the live ScaleTables and a passport, and derives a short digest
 * of a passport. From reads the percent cells of all three threshold kinds and one band's length
 * codes. AppliedTo writes them back as cell text into a copy of the live tables, which starts with
 * an empty problem log. DigestOf hashes a fixed text rendering of the identity, the settings and
 * the tables. FingerprintOf covers only the identity and the settings.
 */
#include "passport/Passport.h"

#include <QCryptographicHash>

namespace {

// The tables and the digest share this rendering of a value: 'g' form with up to 15 significant
// digits, so 2.5 gives "2.5".
QString realText(double value) {
    return QString::number(value, 'g', 15);
}

} // namespace

// Index i of lengthCode holds the code FirstLengthCode + i of the given band.
PassportTables PassportTables::From(const ScaleTables& tables, unsigned band) {
    PassportTables t;
    for (int kind = 0; kind < 3; ++kind)
        for (int code = 0; code < ThresholdCodeCount; ++code)
            t.percent[kind][code] = tables.ThresholdPercent(ThresholdKind(kind), code);
    for (int i = 0; i < LengthCodeCount; ++i)
        t.lengthCode[i] = tables.LengthThresholdCode(int(band), FirstLengthCode + i);
    return t;
}

// Only the threshold cells and the given band's length cells are replaced; every other cell keeps
// the live value.
ScaleTables PassportTables::AppliedTo(const ScaleTables& live, unsigned band) const {
    ScaleTables tables = live;
    tables.setProblemLog({});
    for (int kind = 0; kind < 3; ++kind)
        for (int code = 0; code < ThresholdCodeCount; ++code)
            tables.setThresholdCell(ThresholdKind(kind), code, realText(percent[kind][code]));
    for (int i = 0; i < LengthCodeCount; ++i)
        tables.setLengthCell(int(band), FirstLengthCode + i, QString::number(lengthCode[i]));
    return tables;
}

namespace passport {

// The key names, the field order and the line order are all hashed, so any change to this
// rendering changes every digest. The result is the first DigestDigits characters of the
// upper-case hex SHA-256.
QString DigestOf(const SectionPassport& p) {
    QStringList lines;
    const PassportIdentity& id = p.identity;
    lines << QStringLiteral("dev=%1 freq=%2 cs=%3 prog=%4 out=%5")
                 .arg(id.dev)
                 .arg(id.freq)
                 .arg(id.cs)
                 .arg(id.prog)
                 .arg(id.out);
    const PassportSettings& s = p.settings;
    lines << QStringLiteral("reg=%1 ctrl_pp_mp=%2 dist=%3 senspp=%4 sensmp=%5 sensbp=%6")
                 .arg(s.reg)
                 .arg(s.ctrl_pp_mp)
                 .arg(s.dist)
                 .arg(s.senspp)
                 .arg(s.sensmp)
                 .arg(s.sensbp);
    lines << QStringLiteral("vel_min=%1 vel_max=%2 adr=%3 letter=%4 symbol=%5 number=%6")
                 .arg(s.vel_min)
                 .arg(s.vel_max)
                 .arg(s.adr)
                 .arg(s.letter)
                 .arg(s.symbol)
                 .arg(s.number);
    for (const auto& row : p.tables.percent) {
        QStringList cells;
        for (double v : row)
            cells << realText(v);
        lines << cells.join(QLatin1Char(' '));
    }
    QStringList codes;
    for (int c : p.tables.lengthCode)
        codes << QString::number(c);
    lines << codes.join(QLatin1Char(' '));
    const QByteArray hash = QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(),
                                                     QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex().toUpper().left(DigestDigits));
}

QString FingerprintOf(const SectionPassport& p) {
    return fingerprint::Of(p.identity, p.settings);
}

} // namespace passport
