#include "window/PortComboBox.h"

#include <QAbstractItemView>
#include <QStandardItemModel>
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
        option->text =
            PortComboBox::shownText(option->text, index.data(PortComboBox::DetailsRole).toString());
    }
};

// The entries' accessible text is derived from the details whenever it is asked for, so it
// cannot fall behind whoever fills the list.
class PortEntryModel : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::AccessibleTextRole)
            return QStandardItemModel::data(index, role);
        const QString details =
            QStandardItemModel::data(index, PortComboBox::DetailsRole).toString();
        if (details.isEmpty())
            return QStandardItemModel::data(index, role);
        return PortComboBox::shownText(QStandardItemModel::data(index, Qt::DisplayRole).toString(),
                                       details);
    }
};

} // namespace

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
    setModel(new PortEntryModel(0, 1, this));
    setItemDelegate(new PortEntryDelegate(this));
}

QString PortComboBox::shownText(const QString& name, const QString& details) {
    return details.isEmpty() ? name : name + QStringLiteral("   ") + details;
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
