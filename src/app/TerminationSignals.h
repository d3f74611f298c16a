#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM (logout, shutdown, kill), SIGINT (Ctrl-C) and SIGHUP (the terminal went away) turned
// into a Qt signal on the window's thread, so the program ends through the same orderly close
// as the window's close button: the detector back to normal mode, the recording stopped with
// its snapshot and summary, the port closed.
//
// The handler itself only writes the signal's number into a socket pair (async-signal-safe);
// a socket notifier reads it in the event loop. One object per program; it restores the
// previous handlers when it goes.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the handlers could not be installed (the program then ends as before).
    bool installed() const { return m_installed; }

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};
