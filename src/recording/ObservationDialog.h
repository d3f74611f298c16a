#pragma once

#include "recording/ObservationFiles.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

// Asks how long an observation should run, and says how long the disk lasts it. "Начать
// наблюдение" accepts.
class ObservationDialog : public QDialog {
    Q_OBJECT
public:
    // `folder`: where the observation will be written (its disk's free space is shown).
    explicit ObservationDialog(const QString& folder, QWidget* parent = nullptr);

    ObservationPlan plan() const;

    QSpinBox* lengthBox() const { return m_length; }
    QComboBox* unitBox() const { return m_unit; }
    QCheckBox* untilStoppedBox() const { return m_untilStopped; }
    QLabel* diskLabel() const { return m_disk; }

    static constexpr int DefaultDays = 7;

private:
    QSpinBox* m_length = nullptr;
    QComboBox* m_unit = nullptr;
    QCheckBox* m_untilStopped = nullptr;
    QLabel* m_disk = nullptr;
};
