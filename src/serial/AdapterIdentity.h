#pragma once

#include <QString>

// What tells one serial adapter from another whatever name the system gives its port this
// time: its serial number, and the links udev makes for it, /dev/serial/by-id (maker, model,
// serial number and interface) and /dev/serial/by-path (the USB socket it is plugged into).
// Empty for a port that is not an adapter (a built-in UART, a pseudo-terminal).
struct AdapterIdentity {
    QString serialNumber;
    QString byId;   // the link's file name, empty when there is none
    QString byPath; // likewise

    bool isEmpty() const { return serialNumber.isEmpty() && byId.isEmpty() && byPath.isEmpty(); }
    bool operator==(const AdapterIdentity&) const = default;
};

// Whether `candidate` is the adapter `lost` was:
//  - with a serial number: the same number and, where either has a by-id link, the same link
//    (one number may serve several ports of a multi-port adapter: the interface in the link
//    tells them apart; a port whose link udev has not made yet waits for it);
//  - without one: the same by-path link (the same socket) and no serial number either. A
//    by-id link alone proves nothing there: identical adapters without serial numbers share
//    one link name, and it leads to whichever was plugged in last.
bool SameAdapter(const AdapterIdentity& lost, const AdapterIdentity& candidate);
