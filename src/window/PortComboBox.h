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
    // Set on the "Воспроизвести запись…" entry only.
    static constexpr int ReplayRole = Qt::UserRole + 3;
    static constexpr char ReplayText[] = "Воспроизвести запись…";
    static constexpr char OtherPortText[] = "Другой порт…";
    // What the path of another port starts with, and an example of one.
#ifdef Q_OS_WIN
    static constexpr char OtherPortStart[] = "COM";
    static constexpr char OtherPortExample[] = "COM10";
#else
    static constexpr char OtherPortStart[] = "/dev/serial/by-id/";
    static constexpr char OtherPortExample[] = "/dev/serial/by-id/...";
#endif

    explicit PortComboBox(QWidget* parent = nullptr);

    // What the dropped-down list shows for an entry: its name, then its details after a gap.
    // A screen reader reads the same as the entry's accessible text.
    static QString shownText(const QString& name, const QString& details);

    // The entries of ports, without "Воспроизвести запись…" and "Другой порт…".
    int portCount() const;
    bool isOtherPortEntry(int index) const;
    bool isReplayEntry(int index) const;
    int replayEntry() const;
    // Puts "Воспроизвести запись…" and, last, "Другой порт…" after the ports (again).
    void addOtherPortEntry();

    void showPopup() override;

Q_SIGNALS:
    void aboutToDropDown();
};
