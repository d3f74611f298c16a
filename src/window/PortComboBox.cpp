#include "window/PortComboBox.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>

namespace {

// The dropped-down list shows the name and, after a gap, what the port is; the closed box
// keeps the name alone, which fits the narrow panel.
class PortEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString details = index.data(PortComboBox::DetailsRole).toString();
        if (!details.isEmpty())
            option->text += QStringLiteral("   ") + details;
    }
};

} // namespace

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new PortEntryDelegate(this));
}

bool PortComboBox::isOtherPortEntry(int index) const {
    return index >= 0 && itemData(index, OtherPortRole).toBool();
}

bool PortComboBox::isReplayEntry(int index) const {
    return index >= 0 && itemData(index, ReplayRole).toBool();
}

int PortComboBox::replayEntry() const {
    for (int i = count() - 1; i >= 0; --i)
        if (isReplayEntry(i))
            return i;
    return -1;
}

int PortComboBox::portCount() const {
    int n = count();
    while (n > 0 && (isOtherPortEntry(n - 1) || isReplayEntry(n - 1)))
        --n;
    return n;
}

void PortComboBox::addOtherPortEntry() {
    if (portCount() < count())
        return;
    addItem(QString::fromUtf8(ReplayText));
    setItemData(count() - 1, true, ReplayRole);
    setItemData(count() - 1,
                QStringLiteral("Воспроизвести файл кадров записи («... Кадры.txt») вместо порта; "
                               "команды извещателю при этом не отправляются"),
                Qt::ToolTipRole);
    addItem(QString::fromUtf8(OtherPortText));
    setItemData(count() - 1, true, OtherPortRole);
    setItemData(count() - 1,
                QStringLiteral("Путь к устройству порта, например ") +
                    QString::fromLatin1(OtherPortExample),
                Qt::ToolTipRole);
}

void PortComboBox::showPopup() {
    Q_EMIT aboutToDropDown();
    // Wide enough for the longest description; the panel itself stays narrow.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth());
    QComboBox::showPopup();
}
