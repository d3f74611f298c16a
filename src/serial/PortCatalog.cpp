#include "serial/PortCatalog.h"

#include "serial/DeviceFolderWatch.h"
#include "serial/SystemPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include <QSerialPortInfo>

std::optional<int> comNumberFromPortName(const QString& name) {
    if (name.size() < 3 || name.left(3).compare(QLatin1String("com"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Up to three characters after "COM" are read as a number from their leading digits; a
    // ':' ends the name early, and like any other non-digit it ends the number.
    int number = 0;
    for (qsizetype i = 3; i < name.size() && i < 6; ++i) {
        const char16_t c = name.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        number = number * 10 + (c - u'0');
    }
    return number;
}

namespace {

const QDir::Filters kAnyEntry = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;

#ifndef Q_OS_WIN

// The fixed numbering: each device family owns a range of COM numbers that never overlaps
// another, so a number always names the same device.
struct DeviceFamily {
    const char* prefix;
    int firstNumber;
    int count;
    bool usb;
};

constexpr DeviceFamily kFamilies[] = {
    {"ttyS", 1, 100, false},
    {"ttyUSB", 101, 100, true},
    {"ttyACM", 201, kMaxComPorts - 200, true},
};

// cppcheck misses the members' reads through std::optional.
struct DeviceNumber {
    int number; // cppcheck-suppress unusedStructMember
    bool usb;   // cppcheck-suppress unusedStructMember
};

// "ttyUSB3" -> COM104. Names outside the rule ("tty0", "ttySAC0", "ttyUSB07") have no number.
std::optional<DeviceNumber> numberOfDevice(const QString& name) {
    for (const DeviceFamily& family : kFamilies) {
        const QLatin1String prefix(family.prefix);
        if (!name.startsWith(prefix))
            continue;
        const QString index = name.mid(prefix.size());
        bool ok = false;
        const int k = index.toInt(&ok);
        if (!ok || k < 0 || k >= family.count || QString::number(k) != index)
            return std::nullopt;
        return DeviceNumber{family.firstNumber + k, family.usb};
    }
    return std::nullopt;
}

// The kernel creates a ttyS node for every legacy port slot; "type" 0 means no UART behind it.
bool isPhantomUart(const QString& sysDir) {
    QFile typeFile(sysDir + QLatin1String("/type"));
    if (!typeFile.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const int type = typeFile.readAll().trimmed().toInt(&ok);
    return ok && type == 0;
}

// udev's links to one device (by its canonical path). Several links of one kind: the first
// by name, so the choice is stable.
struct DeviceLinks {
    QString byId;   // cppcheck-suppress unusedStructMember
    QString byPath; // cppcheck-suppress unusedStructMember
    // The most stable name: by-id, or by-path for adapters without a serial number.
    QString stablest() const { return byId.isEmpty() ? byPath : byId; }
};

QMap<QString, DeviceLinks> serialLinks(const QString& devRoot) {
    QMap<QString, DeviceLinks> links;
    for (const bool byId : {true, false}) {
        const QDir dir(devRoot +
                       (byId ? QLatin1String("/serial/by-id") : QLatin1String("/serial/by-path")));
        for (const QString& name : dir.entryList(kAnyEntry, QDir::Name)) {
            const QString link = dir.filePath(name);
            const QString target = QFileInfo(link).canonicalFilePath();
            QString& slot = byId ? links[target].byId : links[target].byPath;
            if (!target.isEmpty() && slot.isEmpty())
                slot = link;
        }
    }
    links.remove(QString());
    return links;
}

#endif

} // namespace

namespace {

QList<PortDetails> systemPortDetails() {
    QList<PortDetails> details;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        details.append(PortDetails{info.portName(), info.description().trimmed(),
                                   info.manufacturer().trimmed(), info.serialNumber().trimmed()});
    return details;
}

} // namespace

PortCatalog::PortCatalog(PortCatalogRoots roots, DetailsSource details)
    : m_roots(std::move(roots)),
      m_detailsSource(details ? std::move(details) : DetailsSource(systemPortDetails)) {}

void PortCatalog::addDetails(ComPortTable& ports, const QStringList& usbAdapters) const {
    if (usbAdapters.isEmpty())
        return;
    if (usbAdapters != m_detailsFor) {
        m_details = m_detailsSource();
        m_detailsFor = usbAdapters;
    }
    for (ComPortEntry& entry : ports) {
        const QString name = QFileInfo(entry.devicePath).fileName();
        for (const PortDetails& details : std::as_const(m_details)) {
            if (details.portName == name) {
                entry.description = details.description;
                entry.manufacturer = details.manufacturer;
                entry.serialNumber = details.serialNumber;
                entry.adapter.serialNumber = details.serialNumber;
            }
        }
    }
}

void PortCatalog::setOverrides(const QMap<int, QString>& overrides) {
    m_overrides.clear();
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        if (it.key() >= 1 && it.key() <= kMaxComPorts && !it.value().trimmed().isEmpty())
            m_overrides.insert(it.key(), it.value().trimmed());
    }
}

PortCatalog::SystemListing::SystemListing() = default;
PortCatalog::SystemListing::SystemListing(const SystemListing&) {}
PortCatalog::SystemListing& PortCatalog::SystemListing::operator=(const SystemListing& other) {
    if (this != &other) {
        watch.reset();
        ports.reset();
    }
    return *this;
}
PortCatalog::SystemListing::~SystemListing() = default;

ComPortTable PortCatalog::EnumComPorts() const {
    // Off Linux the watch answers "changed" every time: the system is read at every call.
    if (!m_listing.watch)
        m_listing.watch = std::make_unique<DeviceFolderWatch>(m_roots.dev);
    if (m_listing.watch->changedSinceAsked() || !m_listing.ports)
        m_listing.ports = systemPorts();
    const ComPortTable& system = *m_listing.ports;
    QMap<int, ComPortEntry> byNumber;
    for (const ComPortEntry& entry : system)
        byNumber.insert(entry.Number, entry);
    // A configured path that leads to a listed adapter (a by-id link, its device node) is
    // that adapter: it is found again by the same identity.
    QMap<QString, AdapterIdentity> adapters;
    for (const ComPortEntry& entry : system)
        if (!entry.adapter.isEmpty())
            adapters.insert(QFileInfo(entry.devicePath).canonicalFilePath(), entry.adapter);
    adapters.remove(QString());
    for (auto it = m_overrides.cbegin(); it != m_overrides.cend(); ++it) {
        ComPortEntry entry{it.key(), true, it.value(), it.value(), true, {}, {}, {}, {}};
        if (!adapters.isEmpty())
            entry.adapter = adapters.value(QFileInfo(it.value()).canonicalFilePath());
        byNumber.insert(it.key(), entry);
    }

    ComPortTable table;
    for (const ComPortEntry& entry : std::as_const(byNumber)) {
        if (table.size() == kMaxComPorts)
            break;
        table.append(entry);
    }
    return table;
}

int PortCatalog::numberForDevice(const QString& devicePath, const ComPortTable& listed) const {
    const QString path = devicePath.trimmed();
    for (auto it = m_overrides.cbegin(); it != m_overrides.cend(); ++it) {
        if (it.value() == path)
            return it.key();
    }
    PortCatalog ruleOnly(m_roots, m_detailsSource);
    for (int number = 1; number <= kMaxComPorts; ++number) {
        const bool isListed = std::any_of(listed.cbegin(), listed.cend(),
                                          [number](const auto& e) { return e.Number == number; });
        if (isListed || m_overrides.contains(number))
            continue;
        const QString ruleDevice = ruleOnly.devicePathFor(number);
        if (ruleDevice.isEmpty() || !QFileInfo::exists(ruleDevice))
            return number;
    }
    return 0;
}

#ifndef Q_OS_WIN

QString PortCatalog::devicePathFor(int number) const {
    if (const auto it = m_overrides.constFind(number); it != m_overrides.cend())
        return *it;
    for (const DeviceFamily& family : kFamilies) {
        if (number >= family.firstNumber && number < family.firstNumber + family.count)
            return m_roots.dev + QLatin1Char('/') + QLatin1String(family.prefix) +
                   QString::number(number - family.firstNumber);
    }
    return {};
}

ComPortTable PortCatalog::systemPorts() const {
    ComPortTable ports;
    const QDir sys(m_roots.sysClassTty);
    QMap<QString, DeviceLinks> links;
    bool linksRead = false;
    QStringList usbAdapters; // their names and links
    for (const QString& name : sys.entryList(kAnyEntry)) {
        const std::optional<DeviceNumber> device = numberOfDevice(name);
        if (!device)
            continue;
        const QString devicePath = m_roots.dev + QLatin1Char('/') + name;
        if (!QFileInfo::exists(devicePath))
            continue;
        if (!device->usb && isPhantomUart(sys.filePath(name)))
            continue;
        ComPortEntry entry{device->number, true, devicePath, devicePath, false, {}, {}, {}, {}};
        if (device->usb) {
            if (!linksRead) {
                links = serialLinks(m_roots.dev);
                linksRead = true;
            }
            const DeviceLinks found = links.value(QFileInfo(devicePath).canonicalFilePath());
            // udev makes the links once it knows the adapter: the details are asked again
            // then, since a node just made may not have its serial number known yet.
            usbAdapters << name + QLatin1Char(' ') + found.byId + QLatin1Char(' ') + found.byPath;
            if (!found.stablest().isEmpty())
                entry.stablePath = found.stablest();
            entry.adapter.byId = QFileInfo(found.byId).fileName();
            entry.adapter.byPath = QFileInfo(found.byPath).fileName();
        }
        ports.append(entry);
    }
    addDetails(ports, usbAdapters);
    return ports;
}

#else

// Windows names its ports COM<n> itself; the roots are not used there.
QString PortCatalog::devicePathFor(int number) const {
    if (const auto it = m_overrides.constFind(number); it != m_overrides.cend())
        return *it;
    if (number < 1 || number > kMaxComPorts)
        return {};
    return QStringLiteral("COM%1").arg(number);
}

ComPortTable PortCatalog::systemPorts() const {
    QMap<int, ComPortEntry> byNumber;
    // The system's DOS device names first (every COM port, also virtual ones and Wine's),
    // then what the Plug and Play registry says about the adapters behind them.
    QList<PortDetails> found;
    for (const QString& name : systemport::dosComPortNames())
        found.append(PortDetails{name, {}, {}, {}});
    found.append(m_detailsSource());
    for (const PortDetails& info : std::as_const(found)) {
        const std::optional<int> number = comNumberFromPortName(info.portName);
        if (!number || *number < 1 || *number > kMaxComPorts)
            continue;
        const QString name = QStringLiteral("COM%1").arg(*number);
        ComPortEntry& entry = byNumber[*number];
        entry = ComPortEntry{*number,
                             true,
                             name,
                             name,
                             false,
                             info.description.isEmpty() ? entry.description : info.description,
                             info.manufacturer.isEmpty() ? entry.manufacturer : info.manufacturer,
                             info.serialNumber.isEmpty() ? entry.serialNumber : info.serialNumber,
                             {}};
        // Windows keeps no links: the serial number is all that names the adapter.
        entry.adapter.serialNumber = entry.serialNumber;
    }
    // The device path is the name itself here: say at least what the port is.
    for (ComPortEntry& entry : byNumber)
        if (entry.description.isEmpty() && entry.manufacturer.isEmpty())
            entry.description = QStringLiteral("последовательный порт");
    return byNumber.values();
}

#endif
