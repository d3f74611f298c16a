#pragma once

#include <QComboBox>

// The port list: entries "COM<n>" with what each port is written beside the name in the
// dropped-down list, and a last entry "Другой порт…" that asks for a device path. It announces
// that its list is about to drop down (by click or F4) before the list opens, so the entries
// can be refreshed first.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    // The text beside the entry's name in the dropped-down list.
    static constexpr int DetailsRole = Qt::UserRole + 1;
    // Set on the "Другой порт…" entry only.
    static constexpr int OtherPortRole = Qt::UserRole + 2;
    static constexpr char OtherPortText[] = "Другой порт…";

    explicit PortComboBox(QWidget* parent = nullptr);

    // The entries of ports, without "Другой порт…".
    int portCount() const;
    bool isOtherPortEntry(int index) const;
    // Makes "Другой порт…" the last entry (again).
    void addOtherPortEntry();

    void showPopup() override;

Q_SIGNALS:
    void aboutToDropDown();
};
