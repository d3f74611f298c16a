/*
 * Runs the program's orderly close once. m_running and m_done guard it, because the nested event
 * loops below let another close request arrive mid-run. If the commands say the detector may be
 * aligning, it asks for the close mode, spins until DetectorBackToNormal holds or WaitMs has
 * passed, and may ask the engineer. Then it emits ending while the session is still live, and ends
 * the session.
 */
#include "window/CloseSequence.h"

#include "common/Clock.h"
#include "common/Hints.h"
#include "log/EventLog.h"
#include "session/DetectorCommands.h"
#include "session/DetectorSession.h"
#include "window/CloseWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

CloseSequence::CloseSequence(DetectorSession& session, QWidget& window)
    : QObject(&window), m_session(session), m_window(window) {}

bool CloseSequence::run(IfStillAligned ifStillAligned) {
    if (m_done)
        return true;
    // A call arriving from a nested loop: with Close, clicking the open question's accept button
    // ends that exec and lets the outer run finish the close.
    if (m_running) {
        if (ifStillAligned == IfStillAligned::Close && m_question)
            for (QAbstractButton* button : m_question->buttons())
                if (m_question->buttonRole(button) == QMessageBox::AcceptRole)
                    button->click();
        return false;
    }
    m_running = true;
    DetectorSession& s = m_session;
    // A recording that plays has no detector to bring back to normal guarding.
    s.stopReplay();
    s.chooseHint(hint::Empty);
    if (s.commands().mayBeAligning()) {
        s.commands().want(ModeOccasion::Close);
        waitForNormalMode();
        // Checked again, because the wait also ends on timeout.
        if (!close_wait::DetectorBackToNormal(s.deviceState(), s.telemetry(),
                                              s.commands().commandSlots())) {
            s.eventLog().WriteLog(QStringLiteral("Close: the detector has not reported normal mode "
                                                 "within %1 s; it may still be in alignment mode")
                                      .arg(WaitMs / 1000));
            if (ifStillAligned == IfStillAligned::Ask && !m_terminating && !askCloseAnyway()) {
                s.eventLog().WriteLog("Close: the program stays open");
                m_running = false;
                return false;
            }
        }
    }
    // ending is emitted before endSession, so its handlers can still use the live session.
    emit ending(m_terminating);
    s.endSession();
    m_running = false;
    m_done = true;
    return true;
}

// The poll ticks go on (they send the command right after telemetry and take the detector's
// answer); the engineer's input waits, and the cursor says so.
void CloseSequence::waitForNormalMode() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DetectorSession& s = m_session;
    const qint64 start = s.clock().nowMs();
    QEventLoop waiter;
    while (!close_wait::DetectorBackToNormal(s.deviceState(), s.telemetry(),
                                             s.commands().commandSlots()) &&
           s.clock().nowMs() - start <= WaitMs) {
        // Each pass quits the local loop after 1 ms, so the condition is rechecked about every
        // millisecond while timers, the poll among them, keep firing.
        QTimer::singleShot(1, &waiter, &QEventLoop::quit);
        waiter.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QApplication::restoreOverrideCursor();
}

// While the question is open the link goes on; a detector that reports normal mode meanwhile
// answers it.
bool CloseSequence::askCloseAnyway() {
    constexpr int AnswerCheckMs = 100;
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(close_wait::QuestionTitle),
                    QString::fromUtf8(close_wait::QuestionText), QMessageBox::NoButton, &m_window);
    box.setObjectName(QStringLiteral("msgCloseAnyway"));
    QPushButton* closeButton =
        box.addButton(QString::fromUtf8(close_wait::CloseButton), QMessageBox::AcceptRole);
    QPushButton* keepButton =
        box.addButton(QString::fromUtf8(close_wait::KeepOpenButton), QMessageBox::RejectRole);
    // Enter and Escape both keep the program open, so closing takes a deliberate click.
    box.setDefaultButton(keepButton);
    box.setEscapeButton(keepButton);
    QTimer answer;
    // The detector is checked every 100 ms; once it is back, clicking the close button ends exec
    // as if the engineer had chosen it.
    connect(&answer, &QTimer::timeout, &box, [this, closeButton] {
        DetectorSession& s = m_session;
        if (close_wait::DetectorBackToNormal(s.deviceState(), s.telemetry(),
                                             s.commands().commandSlots())) {
            s.eventLog().WriteLog("Close: the detector reported normal mode while asked");
            closeButton->click();
        }
    });
    answer.start(AnswerCheckMs);
    // m_question points at the box only while exec runs, so a re-entrant run can answer it.
    m_question = &box;
    box.exec();
    m_question = nullptr;
    return box.clickedButton() == closeButton;
}
