#pragma once

#include "serial/PortCatalog.h"

#include <QObject>

class DetectorSession;
class PortComboBox;
class QLabel;
class QWidget;

// The port list `cbComPort` with the reason under it when the chosen port does not open, and
// the line that says a recording plays instead of a port. Listing the ports closes the port
// and opens the chosen one again; "Другой порт…" adds a device path to [Ports]; "Воспроизвести
// запись…" plays a capture through the receive path.
class PortSelector final : public QObject {
    Q_OBJECT
public:
    // `window` parents the dialogs.
    PortSelector(PortComboBox& box, QLabel& problem, DetectorSession& session, QWidget& window);

    // The list drops down: ports listed again, the chosen one opened.
    void dropDown();
    // A port was picked (or nobody answered on the chosen one): the detector is forgotten and
    // the port opened again.
    void change();
    // Why the last open of the port failed; empty after a successful open.
    QString problem() const;

    // Plays a recording's capture instead of the port (DetectorSession::startReplay); the list
    // shows it. Returns why the file cannot be played (empty when it plays).
    QString startReplay(const QString& capturePath, double speed = 1.0, qint64 fromMs = 0);
    // Back to the port (reopened unless `reopenPort` is false).
    void stopReplay(bool reopenPort = true);

public Q_SLOTS:
    // The hint line shows entry `index`.
    void onHintShown(int index);

private:
    void onActivated(int index);
    void showProblem(const QString& text);
    void fill(const QList<int>& numbers, int selected, const ComPortTable& table);
    void chooseOtherPort();
    void chooseReplay();
    void showReplay();

    PortComboBox& m_box;
    QLabel& m_problem;
    QLabel* m_replayLabel = nullptr;
    DetectorSession& m_session;
    QWidget& m_window;
};
