#pragma once

#include <QObject>

class DetectorSession;
class QMessageBox;
class QWidget;

// The orderly close, the one way the program ends (the window's close and a termination
// signal run it): a detector that may be in alignment mode is asked back to normal guarding
// and the close waits, with the poll ticks going on, until its telemetry shows normal mode, at
// most WaitMs; if it does not, the engineer is asked whether to close anyway. Then whatever
// must be written from the live session is written (ending), and the session ends: the poll
// stops, the port closes and a running recording is stopped.
class CloseSequence final : public QObject {
    Q_OBJECT
public:
    // The close waits at most this long for a detector in alignment mode to report normal mode.
    static constexpr qint64 WaitMs = 10000;
    // What to do when the detector has not reported normal mode within WaitMs.
    enum class IfStillAligned { Ask, Close };

    // `window` parents the question.
    CloseSequence(DetectorSession& session, QWidget& window);

    // Returns false when the engineer keeps the program open. Runs once: later calls return
    // true. A call while a close is running returns false; with IfStillAligned::Close it also
    // answers an open question with "close".
    bool run(IfStillAligned ifStillAligned = IfStillAligned::Ask);
    bool done() const { return m_done; }
    bool running() const { return m_running; }
    // A termination signal came: nobody is there to answer a question.
    void setTerminating() { m_terminating = true; }
    bool terminating() const { return m_terminating; }

Q_SIGNALS:
    // The close goes on, the session still runs: the last moment to write what depends on it
    // (a crossing test under way). `terminating`: a termination signal closes the program.
    void ending(bool terminating);

private:
    void waitForNormalMode();
    bool askCloseAnyway();

    DetectorSession& m_session;
    QWidget& m_window;
    bool m_running = false;
    bool m_done = false;
    bool m_terminating = false;
    QMessageBox* m_question = nullptr;
};
