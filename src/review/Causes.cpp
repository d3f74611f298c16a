/*
 * Names the causes in Russian and carries the engineer's entries to and from the causes CSV. The
 * CauseNames table serves causeText, OfferedCauses and Parse alike. A cause added there is
 * therefore offered, written and read back by the same text, and any other text in a file is kept
 * as the engineer's own words.
 */
#include "review/Causes.h"

#include "recording/DisturbanceLog.h"

namespace {

struct Named {
    Cause cause;
    const char* text;
};
constexpr Named CauseNames[] = {
    {Cause::Wind, "ветер"},
    {Cause::Vegetation, "растительность"},
    {Cause::Animal, "животное"},
    {Cause::Traffic, "транспорт"},
    {Cause::TestPerson, "проход человека"},
    {Cause::Unknown, "неизвестно"},
};
// A row must split into exactly this many fields, or Parse leaves it out.
constexpr int Columns = 4;
const char* const Header = "№,Начало,Причина,Примечание\n";

} // namespace

QString causeText(Cause cause) {
    for (const Named& n : CauseNames)
        if (n.cause == cause)
            return QString::fromUtf8(n.text);
    return {};
}

QList<Cause> OfferedCauses() {
    QList<Cause> causes;
    for (const Named& n : CauseNames)
        causes << n.cause;
    causes << Cause::Other;
    return causes;
}

bool IsNuisance(Cause cause) {
    return cause != Cause::TestPerson;
}

namespace causesfile {

QByteArray Text(const QMap<int, CauseEntry>& causes, const QMap<int, QString>& starts) {
    QByteArray out = QByteArray("\xEF\xBB\xBF") + Header;
    for (const CauseEntry& c : causes) {
        // A row with neither a cause nor a note says nothing, so it is not written; read back, its
        // number is absent, which causeOf treats as Unset.
        if (c.cause == Cause::Unset && c.note.isEmpty())
            continue;
        out += QByteArray::number(c.number) + ',' +
               disturbancelog::CsvField(starts.value(c.number)) + ',' +
               disturbancelog::CsvField(c.shown()) + ',' + disturbancelog::CsvField(c.note) + '\n';
    }
    return out;
}

QMap<int, CauseEntry> Parse(const QByteArray& bytes, QString* problem) {
    QMap<int, CauseEntry> causes;
    QByteArray text = bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    const QList<QByteArray> lines = text.split('\n');
    // Starts at 1 to skip the header; n + 1 is then the 1-based line number named in a problem.
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString line = QString::fromUtf8(lines[n]).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList f = disturbancelog::SplitCsv(line);
        bool ok = f.size() == Columns;
        const int number = ok ? f[0].toInt(&ok) : 0;
        if (!ok || number < 1) {
            // Only the first bad line is reported; later ones are still skipped.
            if (problem && problem->isEmpty())
                *problem =
                    QStringLiteral("строка %1 не читается: «%2»").arg(n + 1).arg(line.left(60));
            continue;
        }
        CauseEntry c;
        c.number = number;
        c.cause = Cause::Other;
        c.own = f[2];
        for (const Named& named : CauseNames)
            if (f[2] == QString::fromUtf8(named.text)) {
                c.cause = named.cause;
                c.own.clear();
            }
        // An empty cause field reads back as Unset, which is what Text wrote for an entry given
        // only a note.
        if (c.cause == Cause::Other && c.own.isEmpty())
            c.cause = Cause::Unset;
        c.note = f[3];
        // A repeated number keeps the later line.
        causes.insert(number, c);
    }
    return causes;
}

} // namespace causesfile
