/*
 * The dialog offers a length in hours or days, or no limit, and shows the free space of the
 * recording folder's disk together with how many days it lasts at diskbudget's daily estimate. The
 * checkbox disables the length fields, and plan turns the choice into milliseconds or leaves the
 * length unset.
 */
#include "recording/ObservationDialog.h"

#include "recording/DiskBudget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QStorageInfo>
#include <QVBoxLayout>

namespace {

constexpr int MaxLength = 999;
constexpr qint64 HourMs = 3'600'000;
constexpr qint64 DayMs = 24 * HourMs;
// The index of the hours item in the unit box; any other index is read as days.
constexpr int HoursItem = 0;
constexpr double BytesPerGigabyte = 1024.0 * 1024.0 * 1024.0;

} // namespace

ObservationDialog::ObservationDialog(const QString& folder, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlgObservation"));
    setWindowTitle(QStringLiteral("Наблюдение за участком"));
    auto* layout = new QVBoxLayout(this);
    auto* about = new QLabel(QStringLiteral(
        "Наблюдение записывает каждый кадр извещателя в сжатом виде, сигнал по секундам и "
        "журнал возмущений: каждое превышение порога, тревогу и неисправность. Снимки окна "
        "делаются при тревогах, неисправностях, событиях связи и изменениях настроек, не "
        "больше 60 в час; превышения ПП и МП записываются в журнал без снимков."));
    about->setWordWrap(true);
    layout->addWidget(about);

    auto* length = new QHBoxLayout;
    length->addWidget(new QLabel(QStringLiteral("Продолжительность:")));
    m_length = new QSpinBox;
    m_length->setObjectName(QStringLiteral("sbObservationLength"));
    m_length->setRange(1, MaxLength);
    m_length->setValue(DefaultDays);
    length->addWidget(m_length);
    m_unit = new QComboBox;
    m_unit->setObjectName(QStringLiteral("cbObservationUnit"));
    m_unit->addItems({QStringLiteral("ч"), QStringLiteral("сут")});
    // Days by default, so with DefaultDays the dialog opens at seven days.
    m_unit->setCurrentIndex(1);
    length->addWidget(m_unit);
    length->addStretch(1);
    layout->addLayout(length);
    m_untilStopped = new QCheckBox(QStringLiteral("без срока, до остановки вручную"));
    m_untilStopped->setObjectName(QStringLiteral("chbObservationUntilStopped"));
    connect(m_untilStopped, &QCheckBox::toggled, this, [this](bool on) {
        m_length->setEnabled(!on);
        m_unit->setEnabled(!on);
    });
    layout->addWidget(m_untilStopped);

    m_disk = new QLabel;
    m_disk->setObjectName(QStringLiteral("lObservationDisk"));
    m_disk->setWordWrap(true);
    const QStorageInfo storage(folder);
    const QLocale ru(QLocale::Russian);
    if (storage.isValid()) {
        const qint64 free = storage.bytesAvailable();
        // Days above the stop reserve: 10 GiB free is 10240 MiB less 64 MiB, divided by 56 MiB a
        // day, about 182 days; free space below the reserve gives 0.
        const auto days = diskbudget::DaysLeft(free, diskbudget::ExpectedBytesPerDay);
        m_disk->setText(
            QStringLiteral("На диске свободно %1 ГБ. При полной скорости линии наблюдение "
                           "занимает около %2 МБ в сутки: места хватит примерно на %3 сут. "
                           "Перед заполнением диска наблюдение остановится само.")
                .arg(ru.toString(double(free) / BytesPerGigabyte, 'f', 1))
                .arg(diskbudget::ExpectedBytesPerDay / (1024 * 1024))
                .arg(ru.toString(days.value_or(0), 'f', 0)));
    } else {
        m_disk->setText(QStringLiteral("Свободное место на диске узнать не удалось."));
    }
    layout->addWidget(m_disk);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Начать наблюдение"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

ObservationPlan ObservationDialog::plan() const {
    ObservationPlan plan;
    if (!m_untilStopped->isChecked())
        plan.plannedMs = m_length->value() * (m_unit->currentIndex() == HoursItem ? HourMs : DayMs);
    return plan;
}
