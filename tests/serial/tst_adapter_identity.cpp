// An adapter pulled out while its port was open is found again by its own identity, whatever
// name the system gives it when it comes back; no other port is ever taken for it.
#include "serial/AdapterIdentity.h"
#include "serial/PortList.h"

#include <QtTest>

namespace {

// The serial number also appears inside FtdiById.
const QString FtdiSerial = QStringLiteral("A10KXYZ1");
const QString FtdiById = QStringLiteral("usb-FTDI_FT232R_USB_UART_A10KXYZ1-if00-port0");
// By-path names of two sockets on one controller.
const QString SocketTwo = QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0-port0");
const QString SocketThree = QStringLiteral("pci-0000:00:14.0-usb-0:3:1.0-port0");
// Two cheap adapters without serial numbers share one by-id name.
const QString Ch340ById = QStringLiteral("usb-1a86_USB_Serial-if00-port0");

// Fields in order: serial number, by-id link, socket path.
AdapterIdentity ftdi() {
    return {FtdiSerial, FtdiById, SocketTwo};
}
// A CH340 has no serial number; the socket alone tells twins apart.
AdapterIdentity ch340(const QString& socket) {
    return {{}, Ch340ById, socket};
}
// The second port of a two-port adapter: the same serial number, another interface.
AdapterIdentity ftdiSecondPort() {
    return {FtdiSerial, QStringLiteral("usb-FTDI_Dual_RS232_A10KXYZ1-if01-port0"),
            QStringLiteral("pci-0000:00:14.0-usb-0:2:1.1-port0")};
}
// Another adapter of the same model.
AdapterIdentity otherFtdi() {
    return {QStringLiteral("B77QWE02"),
            QStringLiteral("usb-FTDI_FT232R_USB_UART_B77QWE02-if00-port0"), SocketThree};
}

// A present port; its identity is empty unless given.
ComPortEntry port(int number, const AdapterIdentity& adapter = {}, bool configured = false) {
    ComPortEntry entry;
    entry.Number = number;
    entry.Present = true;
    entry.configured = configured;
    entry.adapter = adapter;
    return entry;
}

} // namespace

// Lets data rows carry these types.
Q_DECLARE_METATYPE(AdapterIdentity)
Q_DECLARE_METATYPE(ComPortEntry)

class AdapterIdentityTest : public QObject {
    Q_OBJECT
private slots:
    void sameAdapter_data();
    void sameAdapter();
    void portOfLostAdapter_data();
    void portOfLostAdapter();
};

void AdapterIdentityTest::sameAdapter_data() {
    QTest::addColumn<AdapterIdentity>("lost");
    QTest::addColumn<AdapterIdentity>("candidate");
    QTest::addColumn<bool>("same");
    // Same serial number and by-id link: still the same adapter after moving sockets.
    QTest::newRow("its serial number and link, in another socket")
        << ftdi() << AdapterIdentity{FtdiSerial, FtdiById, SocketThree} << true;
    QTest::newRow("its serial number, no links at all (Windows)")
        << AdapterIdentity{FtdiSerial, {}, {}} << AdapterIdentity{FtdiSerial, {}, {}} << true;
    // A shared serial number with a different by-id link means another interface.
    QTest::newRow("the same adapter's other port") << ftdi() << ftdiSecondPort() << false;
    // The lost identity had a by-id link and the candidate has none yet, so it is not taken.
    QTest::newRow("its node made, its link not yet")
        << ftdi() << AdapterIdentity{FtdiSerial, {}, SocketTwo} << false;
    QTest::newRow("another adapter of the model, in its socket")
        << ftdi() << AdapterIdentity{otherFtdi().serialNumber, otherFtdi().byId, SocketTwo}
        << false;
    QTest::newRow("no serial number: its socket") << ch340(SocketTwo) << ch340(SocketTwo) << true;
    QTest::newRow("no serial number: the twin in another socket")
        << ch340(SocketTwo) << ch340(SocketThree) << false;
    QTest::newRow("no serial number: an adapter with one in its socket")
        << ch340(SocketTwo) << AdapterIdentity{FtdiSerial, FtdiById, SocketTwo} << false;
    // Without a serial number the by-id link is shared by twins, so it alone never matches.
    QTest::newRow("a by-id link alone")
        << AdapterIdentity{{}, Ch340ById, {}} << AdapterIdentity{{}, Ch340ById, {}} << false;
    // Two empty identities never match.
    QTest::newRow("nothing known") << AdapterIdentity{} << AdapterIdentity{} << false;
}

void AdapterIdentityTest::sameAdapter() {
    QFETCH(AdapterIdentity, lost);
    QFETCH(AdapterIdentity, candidate);
    QFETCH(bool, same);
    QCOMPARE(SameAdapter(lost, candidate), same);
}

void AdapterIdentityTest::portOfLostAdapter_data() {
    QTest::addColumn<ComPortEntry>("lost");
    QTest::addColumn<ComPortTable>("listed");
    QTest::addColumn<int>("chosen");
    const ComPortEntry usb0 = port(101, ftdi());
    // No candidate matches, so the lost port's own number is kept.
    QTest::newRow("not back yet, another adapter there")
        << usb0 << ComPortTable{port(1), port(201, otherFtdi())} << 101;
    QTest::newRow("back under its name") << usb0 << ComPortTable{port(1), port(101, ftdi())} << 101;
    QTest::newRow("back as ttyUSB1") << usb0 << ComPortTable{port(1), port(102, ftdi())} << 102;
    QTest::newRow("its name taken by another adapter, itself back as ttyUSB2")
        << usb0 << ComPortTable{port(101, otherFtdi()), port(103, ftdi())} << 103;
    // The link is not made yet, so the lost port keeps 101 instead of moving to 102.
    QTest::newRow("back as ttyUSB1, its link not made yet")
        << usb0 << ComPortTable{port(102, {FtdiSerial, {}, SocketTwo})} << 101;
    QTest::newRow("of a two-port adapter: its own interface")
        << usb0 << ComPortTable{port(102, ftdiSecondPort()), port(103, ftdi())} << 103;
    QTest::newRow("no serial number: back in its socket under another name")
        << port(101, ch340(SocketTwo))
        << ComPortTable{port(101, ch340(SocketThree)), port(102, ch340(SocketTwo))} << 102;
    // Two ports match the same serial number, so neither is chosen and the number 3 stays.
    QTest::newRow("two ports claim it (a two-port adapter on Windows)")
        << port(3, {FtdiSerial, {}, {}})
        << ComPortTable{port(4, {FtdiSerial, {}, {}}), port(5, {FtdiSerial, {}, {}})} << 3;
    QTest::newRow("a [Ports] link that follows it keeps its number")
        << port(5, ftdi(), true) << ComPortTable{port(5, ftdi(), true), port(102, ftdi())} << 5;
    // The configured entry 5 that leads to the adapter is chosen over its new name 102.
    QTest::newRow("the [Ports] entry that leads to it, rather than its new name")
        << usb0 << ComPortTable{port(5, ftdi(), true), port(102, ftdi())} << 5;
    // An empty identity matches nothing, so the number 7 stays.
    QTest::newRow("identity unknown (a pseudo-terminal): its number")
        << port(7) << ComPortTable{port(1), port(102, ftdi())} << 7;
}

void AdapterIdentityTest::portOfLostAdapter() {
    QFETCH(ComPortEntry, lost);
    QFETCH(ComPortTable, listed);
    QFETCH(int, chosen);
    // The lost port is marked absent, as when its device went away.
    lost.Present = false;
    QCOMPARE(PortOfLostAdapter(lost, listed), chosen);
}

QTEST_GUILESS_MAIN(AdapterIdentityTest)
#include "tst_adapter_identity.moc"
