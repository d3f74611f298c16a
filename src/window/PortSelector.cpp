/*
 * Ties the port combo box to the detector session. A drop-down, a user's pick or the session's
 * request to reselect all end in dropDown. It lists the ports, refreshes each entry's details and
 * opens the chosen port, and any failure text goes to the problem label. The two extra entries
 * lead to dialogs: a typed device path is registered and opened, or a chosen capture plays instead
 * of the port. Selections made by code run under a QSignalBlocker, and the replay label follows
 * the session's replayChanged signal.
 */
#include "window/PortSelector.h"

#include "common/Hints.h"
#include "replay/CaptureReplay.h"
#include "serial/PortList.h"
#include "serial/SerialGate.h"
#include "session/DetectorSession.h"
#include "window/ErrorBox.h"
#include "window/PortComboBox.h"
#include "window/WindowFonts.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

// Both roles are set so that labels, which use WindowText, and text widgets, which use Text, take
// the colour.
void setTextColour(QWidget* widget, quint32 rgb) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(QRgb(rgb)));
    palette.setColor(QPalette::Text, QColor::fromRgb(QRgb(rgb)));
    widget->setPalette(palette);
}

constexpr quint32 ProblemRgb = 0xFF0000;
constexpr quint32 ReplayRgb = 0x000080;

} // namespace

PortSelector::PortSelector(PortComboBox& box, QLabel& problem, DetectorSession& session,
                           QWidget& window)
    : QObject(&window), m_box(box), m_problem(problem), m_session(session), m_window(window) {
    m_problem.setFont(window_fonts::interfaceFont());
    setTextColour(&m_problem, ProblemRgb);
    // Under the port list, while a recording plays instead of the port.
    m_replayLabel = new QLabel(m_problem.parentWidget());
    m_replayLabel->setObjectName(QStringLiteral("lReplay"));
    m_replayLabel->setWordWrap(true);
    m_replayLabel->setMargin(2);
    m_replayLabel->setFont(window_fonts::interfaceFont());
    setTextColour(m_replayLabel, ReplayRgb);
    m_replayLabel->hide();
    // The replay label goes right under the problem label only when their parent's layout is a
    // QBoxLayout; otherwise it is a child widget with no place in a layout.
    if (auto* column = qobject_cast<QBoxLayout*>(m_problem.parentWidget()->layout()))
        column->insertWidget(column->indexOf(&m_problem) + 1, m_replayLabel);

    connect(&m_box, &PortComboBox::aboutToDropDown, this, &PortSelector::dropDown);
    // activated fires only on a user's choice, so the selections this class sets by code do not
    // come back into onActivated.
    connect(&m_box, &QComboBox::activated, this, &PortSelector::onActivated);
    connect(&session, &DetectorSession::reselectPortNeeded, this, &PortSelector::change);
    connect(&session, &DetectorSession::replayChanged, this, &PortSelector::showReplay);
}

void PortSelector::onHintShown(int index) {
    // Any other hint ends the port's complaint.
    if (index != hint::PortNotOpened)
        showProblem({});
}

void PortSelector::onActivated(int index) {
    if (m_box.isReplayEntry(index)) {
        chooseReplay();
    } else if (m_box.isOtherPortEntry(index)) {
        chooseOtherPort();
    } else {
        // A port picked while a recording plays ends the playing.
        if (m_session.replaying())
            stopReplay();
        change();
    }
}

void PortSelector::showProblem(const QString& text) {
    // Nothing changes when the text is the same and the label's visibility already matches it; an
    // empty text hides the label.
    if (text == m_problem.text() && m_problem.isHidden() == text.isEmpty())
        return;
    m_problem.setText(text);
    m_problem.setVisible(!text.isEmpty());
}

QString PortSelector::problem() const {
    return m_problem.text();
}

// --- Port list ---------------------------------------------------------------------------

void PortSelector::fill(const QList<int>& numbers, int selected, const ComPortTable& table) {
    PortComboBox* box = &m_box;
    // The blocker keeps clearing and refilling from emitting the box's change signals.
    const QSignalBlocker blocker(box);
    // Entries are rebuilt only when the listed numbers differ, in order, from the port entries;
    // otherwise the items stay and only their details change. addOtherPortEntry adds the two extra
    // entries only if clear removed them.
    bool same = box->portCount() == numbers.size();
    for (int i = 0; same && i < numbers.size(); ++i)
        same = portNumberOfEntry(box->itemText(i)) == numbers[i];
    if (!same) {
        box->clear();
        for (const int n : numbers)
            box->addItem(portEntryText(n));
    }
    box->addOtherPortEntry();
    for (int i = 0; i < numbers.size(); ++i) {
        // For a number the table lacks, the entry is not present and the catalog's device path
        // serves as both paths.
        ComPortEntry shown{
            numbers[i], false, m_session.serialGate().catalog().devicePathFor(numbers[i]),
            {},         false, {},
            {},         {},    {}};
        shown.stablePath = shown.devicePath;
        // When several table entries carry this number, the last one wins.
        for (const ComPortEntry& entry : table) {
            if (entry.Number == numbers[i])
                shown = entry;
        }
        QString details = portDetailsText(shown);
        if (details.isEmpty())
            details = QStringLiteral("нет устройства");
        if (!shown.Present)
            details += QStringLiteral(" (отсутствует)");
        // The tool tip holds the details, then the device path and the stable path, each only when
        // it adds a different text.
        QString tip = details;
        if (shown.devicePath != details)
            tip += QLatin1Char('\n') + shown.devicePath;
        if (!shown.stablePath.isEmpty() && shown.stablePath != shown.devicePath &&
            shown.stablePath != details)
            tip += QLatin1Char('\n') + shown.stablePath;
        box->setItemData(i, details, PortComboBox::DetailsRole);
        box->setItemData(i, tip, Qt::ToolTipRole);
    }
    // selected may be -1, which leaves no entry current and gives the box no tool tip.
    box->setCurrentIndex(selected);
    box->setToolTip(selected >= 0 ? box->itemData(selected, Qt::ToolTipRole).toString()
                                  : QString());
}

void PortSelector::dropDown() {
    // While a recording plays the port stays closed; the list keeps the ports last seen.
    if (m_session.replaying())
        return;
    const DetectorSession::HintBatch oneHint(m_session);
    const ComPortTable table = m_session.listPorts();
    QList<int> present;
    for (const ComPortEntry& entry : table)
        present << entry.Number;
    PortListState list;
    for (int i = 0; i < m_box.portCount(); ++i)
        list.numbers << portNumberOfEntry(m_box.itemText(i));
    // A current index on one of the extra entries past the ports counts as no selection.
    list.selected = m_box.currentIndex() >= m_box.portCount() ? -1 : m_box.currentIndex();
    const PortListState merged = MergePortList(list, present, m_session.portNumber());
    fill(merged.numbers, merged.selected, table);
    // openPort gets the merged choice. Only a non-empty failure text is shown; after a success
    // this method leaves the label as it is.
    const QString failure = m_session.openPort(merged.selectedNumber());
    if (!failure.isEmpty())
        showProblem(failure);
}

// "Другой порт…": a device path typed by the engineer becomes a port of [Ports] under a free
// number and is opened at once.
void PortSelector::chooseOtherPort() {
    bool accepted = false;
    const QString path =
        QInputDialog::getText(&m_window, QString::fromUtf8(PortComboBox::OtherPortText),
                              QStringLiteral("Путь к устройству порта:"), QLineEdit::Normal,
                              QString::fromLatin1(PortComboBox::OtherPortStart), &accepted)
            .trimmed();
    // A cancelled dialog, an empty path, or a path ending in '/' (such as the untouched start text
    // off Windows) never reaches addPortDevice. All of these give 0, and so does a full set of
    // numbers.
    const int number = accepted && !path.isEmpty() && !path.endsWith(QLatin1Char('/'))
                           ? m_session.addPortDevice(path)
                           : 0;
    if (number == 0) {
        // This is the same test as above, so the error box appears only when addPortDevice itself
        // returned 0.
        if (accepted && !path.isEmpty() && !path.endsWith(QLatin1Char('/')))
            ShowErrorBox(
                QStringLiteral("Для порта %1 не осталось свободного номера COM.").arg(path),
                &m_window);
        // Back to the port in use.
        const QSignalBlocker blocker(&m_box);
        // findText gives -1 when the port in use has no entry, which leaves nothing current.
        m_box.setCurrentIndex(m_box.findText(portEntryText(m_session.portNumber())));
        return;
    }
    // The link is reset before the new number is chosen, and dropDown then lists the ports and
    // opens that number.
    m_session.resetLink();
    m_session.choosePort(number);
    dropDown();
    m_session.supervisionChanged();
}

void PortSelector::change() {
    const DetectorSession::HintBatch oneHint(m_session);
    m_session.resetLink();
    // While "Другой порт…" waits for its path the retry keeps the port in use.
    if (m_box.currentIndex() < m_box.portCount())
        m_session.choosePort(portNumberOfEntry(m_box.currentText()));
    dropDown();
    // Picked by the user: the supervision's next deadline starts from the new state.
    m_session.supervisionChanged();
}

// --- Playing a recording -----------------------------------------------------------------

QString PortSelector::startReplay(const QString& capturePath, double speed, qint64 fromMs) {
    return m_session.startReplay(capturePath, speed, fromMs);
}

void PortSelector::stopReplay(bool reopenPort) {
    // Nothing happens when no recording plays, so this can be called in any state.
    if (!m_session.replaying())
        return;
    m_session.stopReplay();
    if (!reopenPort)
        return;
    {
        // The port entry is made current first, so that change reads the port in use from
        // currentText.
        const QSignalBlocker blocker(&m_box);
        m_box.setCurrentIndex(m_box.findText(portEntryText(m_session.portNumber())));
    }
    change();
}

// The window says that a recording plays, in its caption and under the port list, for as
// long as it does.
void PortSelector::showReplay() {
    const ReplayChannel* replay = m_session.replay();
    // No replay object means nothing plays: the label is hidden and the box is left as it is.
    if (!replay) {
        m_replayLabel->hide();
        return;
    }
    {
        const QSignalBlocker blocker(&m_box);
        m_box.setCurrentIndex(m_box.replayEntry());
    }
    const QString name = m_session.replayName();
    // Nothing is added at normal speed; otherwise arg formats the factor, so 4.0 reads as 4.
    const QString speed = replay->speed() == 1.0
                              ? QString()
                              : QStringLiteral(", быстрее в %1 раза").arg(replay->speed());
    // A damaged capture ends the playing where it is damaged; the engineer reads why.
    const QString damaged = replay->atEnd() ? replay->error() : QString();
    // The three states are checked in this order: stopped by damage, played to the end, still
    // playing.
    const QString state =
        !damaged.isEmpty() ? QStringLiteral("Воспроизведение прервано: %1\nЗапись повреждена: %2")
                                 .arg(name, damaged)
        : replay->atEnd() ? QStringLiteral("Воспроизведение окончено: %1").arg(name)
                          : QStringLiteral("Воспроизводится запись: %1%2").arg(name, speed);
    m_replayLabel->setText(state + QStringLiteral("\nКоманды извещателю не отправляются"));
    m_replayLabel->setToolTip(name);
    m_replayLabel->show();
}

// "Воспроизвести запись…": a capture chosen in a file dialog, played at the chosen speed.
void PortSelector::chooseReplay() {
    const auto backToLink = [this] {
        const QSignalBlocker blocker(&m_box);
        // After a cancel or a refusal the box shows what really feeds the window: the replay entry
        // while a recording still plays, otherwise the entry of the port in use.
        m_box.setCurrentIndex(m_session.replaying()
                                  ? m_box.replayEntry()
                                  : m_box.findText(portEntryText(m_session.portNumber())));
    };
    const QString path = QFileDialog::getOpenFileName(
        &m_window, QString::fromUtf8(PortComboBox::ReplayText), QDir::currentPath(),
        QStringLiteral("Кадры записи (*Кадры.txt *.cap.gz);;Все файлы (*)"));
    if (path.isEmpty()) {
        backToLink();
        return;
    }
    const QStringList speeds{QStringLiteral("как записано"), QStringLiteral("в 2 раза быстрее"),
                             QStringLiteral("в 4 раза быстрее"), QStringLiteral("в 10 раз быстрее"),
                             QStringLiteral("в 64 раза быстрее")};
    bool accepted = false;
    const QString speed = QInputDialog::getItem(
        &m_window, QString::fromUtf8(PortComboBox::ReplayText),
        QStringLiteral("Скорость воспроизведения:"), speeds, 0, false, &accepted);
    if (!accepted) {
        backToLink();
        return;
    }
    // factors runs parallel to speeds, so the fourth choice gives 10.0. An index of -1 would be
    // clamped to 0, which is normal speed.
    const double factors[] = {1.0, 2.0, 4.0, 10.0, 64.0};
    const QString refusal = startReplay(path, factors[std::max(0, int(speeds.indexOf(speed)))]);
    // On a refusal the box is restored before the error box opens.
    if (!refusal.isEmpty()) {
        backToLink();
        ShowErrorBox(refusal, &m_window);
    }
}
