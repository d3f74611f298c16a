/*
 * Tests the serial port list helpers and the port combo box through table-driven cases. Each _data
 * function fills rows that QFETCH reads in the slot of the same name. The cases cover the round
 * trip between a COM entry's text and its number, and how MergePortList updates an old list and
 * selection against the ports present now and a remembered port number. They also cover how the
 * details text is built from system strings, and whether a screen reader reads the drop-down
 * entries as they are drawn.
 */
#include "serial/PortList.h"
#include "window/PortComboBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QtTest>

class PortListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entryText_data();
    void entryText();
    void merge_data();
    void merge();
    void details_data();
    void details();
    void entriesReadAsShown();
};

void PortListTest::entryText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("COM1") << "COM1" << 1;
    QTest::newRow("COM12") << "COM12" << 12;
    QTest::newRow("COM255") << "COM255" << 255;
    // Anything other than COM followed only by digits maps to 0, so 0 means "not a numbered
    // entry".
    QTest::newRow("no number") << "COM" << 0;
    QTest::newRow("letters") << "COMX" << 0;
    QTest::newRow("trailing junk") << "COM3a" << 0;
}

void PortListTest::entryText() {
    QFETCH(QString, text);
    QFETCH(int, number);
    QCOMPARE(portNumberOfEntry(text), number);
    // The reverse text check only runs for real numbers, since 0 has no entry text to rebuild.
    if (number > 0)
        QCOMPARE(portEntryText(number), text);
}

using Numbers = QList<int>;

void PortListTest::merge_data() {
    QTest::addColumn<Numbers>("list");
    QTest::addColumn<int>("selected");
    QTest::addColumn<Numbers>("present");
    QTest::addColumn<int>("portNumber");
    QTest::addColumn<Numbers>("expected");
    QTest::addColumn<int>("expectedSelected");

    // With an empty old list the result is simply the present ports. The selection lands on the
    // remembered port (3 at index 1) or, when that is missing or 0, on the last entry.
    QTest::newRow("empty list, remembered port present")
        << Numbers{} << -1 << Numbers{1, 3, 7} << 3 << Numbers{1, 3, 7} << 1;
    QTest::newRow("remembered port missing: the last entry")
        << Numbers{} << -1 << Numbers{1, 3, 7} << 9 << Numbers{1, 3, 7} << 2;
    QTest::newRow("no remembered port: the last entry")
        << Numbers{} << -1 << Numbers{2, 4} << 0 << Numbers{2, 4} << 1;
    // Old {3,7} with 7 selected at index 1 becomes {3,5,7}, and the selection moves to index 2 so
    // it still points at 7.
    QTest::newRow("new port inserted, selection follows its entry")
        << Numbers{3, 7} << 1 << Numbers{3, 5, 7} << 7 << Numbers{3, 5, 7} << 2;
    QTest::newRow("new port inserted after the selected one")
        << Numbers{1, 7} << 0 << Numbers{1, 5, 7} << 1 << Numbers{1, 5, 7} << 0;
    QTest::newRow("gone port removed, selection before it stays")
        << Numbers{1, 3, 7} << 0 << Numbers{1, 7} << 1 << Numbers{1, 7} << 0;
    // Port 9 is absent from {1}, yet the selected 9 is kept at the end and stays selected.
    QTest::newRow("selected entry after every present port stays")
        << Numbers{1, 9} << 1 << Numbers{1} << 9 << Numbers{1, 9} << 1;
    QTest::newRow("selected port gone: the last entry")
        << Numbers{1, 3, 7} << 1 << Numbers{1, 7} << 3 << Numbers{1, 7} << 1;
    // Removing 1 from {1,3,7} shifts the selected 7 from index 2 to index 1.
    QTest::newRow("selection moves with an entry removed before it")
        << Numbers{1, 3, 7} << 2 << Numbers{3, 7} << 0 << Numbers{3, 7} << 1;
    QTest::newRow("remembered port wins over the old selection")
        << Numbers{1, 3, 7} << 0 << Numbers{1, 3, 7} << 7 << Numbers{1, 3, 7} << 2;
    // With no ports and an empty list, the selection is -1.
    QTest::newRow("no ports at all") << Numbers{} << -1 << Numbers{} << 4 << Numbers{} << -1;
    QTest::newRow("every port gone but one after them")
        << Numbers{2, 5} << 0 << Numbers{} << 2 << Numbers{2, 5} << 0;
}

void PortListTest::merge() {
    QFETCH(Numbers, list);
    QFETCH(int, selected);
    QFETCH(Numbers, present);
    QFETCH(int, portNumber);
    QFETCH(Numbers, expected);
    QFETCH(int, expectedSelected);

    // The old state is passed as {numbers, selected index}, followed by the present port numbers
    // and the remembered port number.
    const PortListState result = MergePortList({list, selected}, present, portNumber);
    QCOMPARE(result.numbers, expected);
    QCOMPARE(result.selected, expectedSelected);
    // selectedNumber must match the number at the selected index, or 0 when the selection is -1.
    QCOMPARE(result.selectedNumber(), expectedSelected >= 0 ? expected[expectedSelected] : 0);
}

void PortListTest::details_data() {
    QTest::addColumn<QStringList>("system"); // description, maker, serial number
    QTest::addColumn<QString>("expected");
    // Parts are joined with ", " and the serial number gets a "№ " prefix. A maker equal to the
    // description appears once, and empty parts are dropped.
    QTest::newRow("USB adapter") << QStringList{"FT232R USB UART", "FTDI", "A50285BI"}
                                 << QStringLiteral("FT232R USB UART, FTDI, № A50285BI");
    QTest::newRow("maker repeated as description")
        << QStringList{"Prolific", "Prolific", ""} << QStringLiteral("Prolific");
    QTest::newRow("serial number only") << QStringList{"", "", "0001"} << QStringLiteral("№ 0001");
    // When all three strings are empty, the text falls back to the entry's by-id path.
    QTest::newRow("nothing known: the stable path")
        << QStringList{"", "", ""} << QStringLiteral("/dev/serial/by-id/usb-X-if00");
}

void PortListTest::details() {
    QFETCH(QStringList, system);
    QFETCH(QString, expected);
    // Every field except the three system strings is the same in all rows, so only those strings
    // vary.
    const ComPortEntry entry{101,
                             true,
                             QStringLiteral("/dev/ttyUSB0"),
                             QStringLiteral("/dev/serial/by-id/usb-X-if00"),
                             false,
                             system[0],
                             system[1],
                             system[2],
                             {}};
    QCOMPARE(portDetailsText(entry), expected);
}

// A screen reader names an entry of the dropped-down list by its accessible text, which must be
// what the list draws: the name and the details beside it, following a change of the details.
void PortListTest::entriesReadAsShown() {
    PortComboBox box;
    box.addItem(QStringLiteral("COM99"));
    box.setItemData(0, QStringLiteral("FT232R USB UART, FTDI"), PortComboBox::DetailsRole);
    box.addItem(QStringLiteral("COM3"));
    // After the other-port entry is added, the view reports four rows, with that entry in the last
    // one.
    box.addOtherPortEntry();

    // The drop-down view, not the closed box, is what a screen reader walks, through its table
    // interface.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box.view());
    QVERIFY(list);
    QAccessibleTableInterface* table = list->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 4);
    const auto read = [table](int row) {
        QAccessibleInterface* cell = table->cellAt(row, 0);
        // A missing cell gives a placeholder text, so the comparison fails instead of
        // dereferencing null.
        return cell ? cell->text(QAccessible::Name) : QStringLiteral("(no cell)");
    };
    QCOMPARE(read(0), QStringLiteral("COM99   FT232R USB UART, FTDI"));
    // The accessible name must equal shownText, which joins the name and the details with three
    // spaces.
    QCOMPARE(read(0), PortComboBox::shownText(QStringLiteral("COM99"),
                                              QStringLiteral("FT232R USB UART, FTDI")));
    QCOMPARE(read(1), QStringLiteral("COM3")); // nothing beside the name
    QCOMPARE(read(3), QString::fromUtf8(PortComboBox::OtherPortText));

    // Changing the details role must change the spoken name too. Non-Latin text checks that it
    // passes through unaltered.
    box.setItemData(0, QStringLiteral("нет устройства (отсутствует)"), PortComboBox::DetailsRole);
    QCOMPARE(read(0), QStringLiteral("COM99   нет устройства (отсутствует)"));
    // The closed box keeps the name alone.
    QCOMPARE(box.itemText(0), QStringLiteral("COM99"));
}

// The combo box is a widget, so this test needs the full application main rather than the GUI-less
// one.
QTEST_MAIN(PortListTest)
#include "tst_portlist.moc"
