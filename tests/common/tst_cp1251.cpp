// Windows-1251 through Qt's converter and through the program's own table, which takes over
// where Qt has no ICU: both must give the same bytes and characters.
#include "common/Cp1251.h"

#include <QtTest>

class Cp1251Test : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ownTableMatchesQt();
    void textRoundTrips_data();
    void textRoundTrips();
};

// Every byte decodes to the same character both ways, and that character encodes back to
// the byte. (0x98 has no character; both give U+0098.)
void Cp1251Test::ownTableMatchesQt() {
    Cp1251Codec qt;
    QCOMPARE(qt.engine(), Cp1251Codec::Engine::Qt); // Debian's Qt has ICU
    Cp1251Codec own(Cp1251Codec::Engine::OwnTable);
    QCOMPARE(own.engine(), Cp1251Codec::Engine::OwnTable);
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        const QString fromQt = qt.decode(byte);
        QCOMPARE(own.decode(byte), fromQt);
        if (b == 0x98)
            continue;
        QCOMPARE(own.encode(fromQt), byte);
    }
}

void Cp1251Test::textRoundTrips_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("settings value") << QStringLiteral("Ведрис-100 «Ёлка» №5 — 14,33")
                                    << QByteArray("\xC2\xE5\xE4\xF0\xE8\xF1-100 \xAB\xA8\xEB\xEA"
                                                  "\xE0\xBB \xB9"
                                                  "5 \x97 14,33");
    QTest::newRow("no 1251 byte") << QStringLiteral("a✓b") << QByteArray("a?b");
    QTest::newRow("empty") << QString() << QByteArray();
}

void Cp1251Test::textRoundTrips() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    Cp1251Codec own(Cp1251Codec::Engine::OwnTable);
    QCOMPARE(own.encode(text), bytes);
    if (!text.contains(QChar(0x2713)))
        QCOMPARE(own.decode(bytes), text);
    QCOMPARE(fromCp1251(toCp1251(QStringLiteral("Порог ПП"))), QStringLiteral("Порог ПП"));
}

QTEST_GUILESS_MAIN(Cp1251Test)
#include "tst_cp1251.moc"
