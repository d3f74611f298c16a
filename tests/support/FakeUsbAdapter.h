#pragma once

// A USB serial adapter as Linux shows one, in a test's own /dev and /sys/class/tty (the roots a
// DetectorSession's PortCatalogRoots name): its tty entry, its device node (a link to the
// pseudo-terminal that stands in for it), and the links udev makes for it, /dev/serial/by-id
// with its serial number and /dev/serial/by-path with the socket it is plugged into. Pulled
// out, all of them go; plugged in again it may get another name, as the kernel gives one when
// the old name is still held by a program that has not closed it.

#include "serial/PortCatalog.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <functional>
#include <utility>

struct FakeUsbAdapter {
    FakeUsbAdapter(QString dev, QString sys, QString serial, QString idLink, QString pathLink)
        : devRoot(std::move(dev)), sysRoot(std::move(sys)), serialNumber(std::move(serial)),
          byId(std::move(idLink)), byPath(std::move(pathLink)) {}

    QString devRoot;
    QString sysRoot;
    QString serialNumber;
    QString byId;
    QString byPath;
    QString description = QStringLiteral("FT232R USB UART");
    QString manufacturer = QStringLiteral("FTDI");
    // "ttyUSB0" while plugged in; empty while pulled out.
    QString name;

    // What the system says of it (QSerialPortInfo's part of the catalogue).
    PortDetails details() const { return {name, description, manufacturer, serialNumber}; }
    QString nodePath() const { return devRoot + QLatin1Char('/') + name; }

    // The kernel's entry and node (`placeNode` makes the node lead to the terminal), then
    // udev's links.
    bool plugIn(const QString& tty, const std::function<bool(const QString& node)>& placeNode) {
        if (!QDir(sysRoot).mkpath(tty) || !placeNode(devRoot + QLatin1Char('/') + tty))
            return false;
        name = tty;
        const QString target = QStringLiteral("../../") + tty;
        QDir(devRoot).mkpath(QStringLiteral("serial/by-id"));
        QDir(devRoot).mkpath(QStringLiteral("serial/by-path"));
        return (byId.isEmpty() || QFile::link(target, linkPath("by-id", byId))) &&
               (byPath.isEmpty() || QFile::link(target, linkPath("by-path", byPath)));
    }
    // `hangUp` closes the terminal (and its node); then the kernel's entry and udev's links go.
    void pull(const std::function<void()>& hangUp) {
        hangUp();
        QFile::remove(nodePath());
        QDir(sysRoot + QLatin1Char('/') + name).removeRecursively();
        QFile::remove(linkPath("by-id", byId));
        QFile::remove(linkPath("by-path", byPath));
        name.clear();
    }

private:
    QString linkPath(const char* kind, const QString& link) const {
        return devRoot + QStringLiteral("/serial/") + QLatin1String(kind) + QLatin1Char('/') + link;
    }
};
