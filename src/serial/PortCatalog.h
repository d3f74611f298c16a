#pragma once

#include "serial/AdapterIdentity.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class DeviceFolderWatch;

// Where the catalog looks for serial devices. Tests point both roots at a temporary tree.
struct PortCatalogRoots {
    QString dev = QStringLiteral("/dev");
    QString sysClassTty = QStringLiteral("/sys/class/tty");
};

// What the system says about the adapter behind a port (USB adapters; empty otherwise).
struct PortDetails {
    QString portName; // "ttyUSB0" (Linux), "COM3" (Windows)
    QString description;
    QString manufacturer;
    QString serialNumber;
};

// One COM port as the port list offers it.
struct ComPortEntry {
    int Number = 0;
    bool Present = false;
    // What SerialGate opens: the device node, or the path configured in [Ports].
    QString devicePath;
    // The name to show and to remember: for a USB adapter its /dev/serial/by-id link (by-path
    // when the adapter has no serial number), otherwise the device path itself.
    QString stablePath;
    // True when the entry comes from the [Ports] section of the settings file.
    bool configured = false;
    // The adapter's description, maker and serial number, where the system knows them.
    QString description;
    QString manufacturer;
    QString serialNumber;
    // The adapter behind the port, whatever its name (also for a [Ports] entry whose path
    // leads to a listed adapter): how it is found again when it comes back under another name.
    AdapterIdentity adapter;
};

// Ordered by Number, at most kMaxComPorts entries.
using ComPortTable = QList<ComPortEntry>;

inline constexpr int kMaxComPorts = 255;

// The COM number in a port name: "COM1:" -> 1, "com3" -> 3, "COM1234" -> 123 (at most three
// characters after "COM", up to a ':'), "COM" or "COMX" -> 0; std::nullopt when the name does
// not start with "COM" in any case ("LPT1:", "FILE:").
std::optional<int> comNumberFromPortName(const QString& name);

// Maps COM numbers to serial devices by a fixed rule, stable across runs and re-plugging:
//   /dev/ttyS<k>   -> COM<k+1>    (k 0..99)
//   /dev/ttyUSB<k> -> COM<101+k>  (k 0..99)
//   /dev/ttyACM<k> -> COM<201+k>  (k 0..54)
// and lets the [Ports] section of the settings file add ports or replace the device of a
// number (pseudo-terminals, /dev/serial/by-id links).
class PortCatalog {
public:
    // Where the details of USB adapters come from: QSerialPortInfo by default (it asks udev or
    // sysfs); tests give their own list.
    using DetailsSource = std::function<QList<PortDetails>()>;

    explicit PortCatalog(PortCatalogRoots roots = {}, DetailsSource details = {});

    // COM number -> device path, as read from [Ports]. Numbers outside 1..255 and empty paths
    // are ignored.
    void setOverrides(const QMap<int, QString>& overrides);
    const QMap<int, QString>& overrides() const { return m_overrides; }

    // The ports the system offers, merged with the overrides, ordered by number. Configured
    // ports are listed even while their device is missing, so that a simulator or adapter that
    // appears later is picked up by the next open attempt. On Linux the system is read again
    // only when the device folder changed since the last call (DeviceFolderWatch): a port
    // that appears or goes is seen at the next call all the same, while a UART whose type
    // alone changes (setserial) is seen with the next change of the folder.
    ComPortTable EnumComPorts() const;

    // The device that COM<number> stands for: the override when there is one, else the path
    // given by the fixed rule (whether or not the device exists); empty for numbers outside
    // the rule.
    QString devicePathFor(int number) const;

    // The number under which a device path chosen by hand goes into [Ports]: the number that
    // already names it, else the lowest number that no listed port, override or existing
    // device of the fixed rule uses; 0 when none is left.
    int numberForDevice(const QString& devicePath, const ComPortTable& listed) const;

    const PortCatalogRoots& roots() const { return m_roots; }

private:
    ComPortTable systemPorts() const;
    void addDetails(ComPortTable& ports, const QStringList& usbAdapters) const;

    PortCatalogRoots m_roots;
    DetailsSource m_detailsSource;
    QMap<int, QString> m_overrides;
    // The details are asked for only when the set of USB adapters or their links changes: the
    // list is re-read every 1.2 s while no detector answers, and asking the system costs far
    // more.
    mutable QStringList m_detailsFor;
    mutable QList<PortDetails> m_details;

    // The system's ports as last read, kept while the device folder stays as it was. A copy
    // of the catalogue reads the system afresh.
    struct SystemListing {
        SystemListing();
        SystemListing(const SystemListing&);
        SystemListing& operator=(const SystemListing&);
        ~SystemListing();
        std::unique_ptr<DeviceFolderWatch> watch;
        std::optional<ComPortTable> ports;
    };
    mutable SystemListing m_listing;
};
