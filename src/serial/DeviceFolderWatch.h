#pragma once

#include <QString>

// Says whether the device folder may have changed since it was last asked: a serial adapter
// plugged in or out (its node in /dev), or udev's stable links to it (/dev/serial/by-id and
// by-path). The port list is read again every 1.2 s while no detector answers; with this it
// lists the system's ports again only after such a change. The kernel queues the changes and
// each question reads the queue at once, so nothing wakes the program for them and a change
// counts from the very next question.
//
// Where nothing can be watched (no inotify, the folder missing, not Linux), every question
// answers "changed", and the caller reads the system each time as before.
class DeviceFolderWatch {
public:
    explicit DeviceFolderWatch(QString devRoot);
    ~DeviceFolderWatch();
    DeviceFolderWatch(const DeviceFolderWatch&) = delete;
    DeviceFolderWatch& operator=(const DeviceFolderWatch&) = delete;

    // True the first time, after any change since the previous question, and whenever the
    // folder is not watched. Call it before listing: the link folders that exist are watched
    // from then on, so whatever is made while the caller lists is seen at the next question.
    bool changedSinceAsked();

private:
    bool watch();

    QString m_devRoot;
    int m_fd = -1;
    bool m_watching = false;
};
