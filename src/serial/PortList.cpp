/*
 * Builds the window's port list: entry texts and their numbers back, the detail text, the merge
 * with the present ports, and which port to reopen for a lost adapter.
 */
#include "serial/PortList.h"

QString portEntryText(int number) {
    return QStringLiteral("COM%1").arg(number);
}

int portNumberOfEntry(const QString& text) {
    bool ok = false;
    // mid(3) skips the first three characters without checking them: "COM12" gives 12, while "COM"
    // or "COMX" give 0.
    const int number = text.mid(3).toInt(&ok, 10);
    return ok ? number : 0;
}

QString portDetailsText(const ComPortEntry& entry) {
    QStringList parts;
    if (!entry.description.isEmpty())
        parts << entry.description;
    // Several chips report the maker as their description too.
    if (!entry.manufacturer.isEmpty() && entry.manufacturer != entry.description)
        parts << entry.manufacturer;
    if (!entry.serialNumber.isEmpty())
        parts << QStringLiteral("№ ") + entry.serialNumber;
    if (parts.isEmpty())
        return entry.stablePath;
    return parts.join(QStringLiteral(", "));
}

PortListState MergePortList(const PortListState& list, const QList<int>& present, int portNumber) {
    PortListState result = list;
    QList<int>& entries = result.numbers;
    int& selected = result.selected;
    // A selection past the end is dropped first, so the index shifts below start from a valid
    // position.
    if (selected >= entries.size())
        selected = -1;

    // j walks the list beside `present`, and both are taken as ascending. For example, with list
    // {1,3,5} and present {3,4}, 1 is removed, 3 kept, 4 inserted before 5, and 5 stays after
    // every present port.
    int j = 0;
    for (const int n : present) {
        for (;;) {
            if (j == entries.size()) {
                entries.append(n);
                if (n == portNumber)
                    selected = j;
                ++j;
                break;
            }
            const int m = entries.at(j);
            if (n > m) {
                // The port of entry j is gone.
                entries.removeAt(j);
                if (selected == j)
                    selected = -1;
                else if (selected > j)
                    --selected;
                continue;
            }
            if (n < m) {
                entries.insert(j, n);
                if (selected >= j)
                    ++selected;
            }
            if (n == portNumber)
                selected = j;
            ++j;
            break;
        }
    }
    if (selected < 0 && !entries.isEmpty())
        selected = int(entries.size()) - 1;
    return result;
}

int PortOfLostAdapter(const ComPortEntry& lost, const ComPortTable& ports) {
    if (lost.adapter.isEmpty())
        return lost.Number;
    QList<int> configured, listed;
    for (const ComPortEntry& entry : ports) {
        if (!entry.Present || !SameAdapter(lost.adapter, entry.adapter))
            continue;
        // The adapter still under its own number wins over any other match.
        if (entry.Number == lost.Number)
            return lost.Number;
        (entry.configured ? configured : listed) << entry.Number;
    }
    // A [Ports] entry leading to the adapter is the number the engineer gave it.
    if (configured.size() == 1)
        return configured.first();
    // Listed ports count only when no configured entry matches: two configured matches keep the
    // old number even with one listed match.
    if (configured.isEmpty() && listed.size() == 1)
        return listed.first();
    return lost.Number;
}
