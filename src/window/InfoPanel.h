#pragma once

#include <QObject>

namespace Ui {
class TfmMain;
}
class DetectorSession;
struct PanelValues;

// The information panel of the left column: the mode box `lState` and the detector's values,
// drawn from what the session publishes.
class InfoPanel final : public QObject {
    Q_OBJECT
public:
    InfoPanel(Ui::TfmMain& form, DetectorSession& session, QObject* parent = nullptr);

private:
    void showMode(unsigned mode);
    void showValues(const PanelValues& values);

    Ui::TfmMain& m_form;
};
