/*
 * Pure decisions for the passport box: each function returns a value from what it is given and
 * keeps no state between calls. Two passports count as the same through SameSettingsAndTables,
 * which compares their file digests, and both BaselineToSave and PlaceOfBaseline rest on it.
 * TitleOf and RestoreStatus build the Russian texts the box shows: a short line for the box and a
 * longer one for its tool tip.
 */
#include "passport/PassportRules.h"

#include "passport/PassportFile.h"
#include "protocol/Telemetry.h"

#include <QDir>
#include <QFileInfo>

namespace passport {

bool SameSettingsAndTables(const SectionPassport& a, const SectionPassport& b) {
    return DigestOf(a) == DigestOf(b);
}

std::optional<PassportBaseline> BaselineToSave(const std::optional<PassportBaseline>& unsaved,
                                               const std::optional<SectionPassport>& open,
                                               const SectionPassport& saving) {
    // The order is a precedence: a baseline recorded in this run wins even when `saving` differs
    // from the open passport.
    if (unsaved)
        return unsaved;
    // Only an identical digest carries the open file's baseline over. A save with any changed
    // setting or table gets no baseline.
    if (open && SameSettingsAndTables(*open, saving))
        return open->baseline;
    return std::nullopt;
}

BaselinePlace PlaceOfBaseline(const std::optional<SectionPassport>& open, bool openHasFile,
                              const std::optional<SectionPassport>& detector) {
    // All four conditions must hold. A passport opened from no file, or no identified detector,
    // sends the baseline to the next save.
    if (open && openHasFile && detector && SameSettingsAndTables(*open, *detector))
        return BaselinePlace::OpenFile;
    return BaselinePlace::NextSave;
}

bool QuietMode(unsigned state) {
    // Every other state, any unknown value included, is not quiet.
    return state == ModeNormal;
}

BoxTitle TitleOf(const std::optional<SectionPassport>& open, const QString& path) {
    if (!open)
        return {QStringLiteral("Не открыт"), QStringLiteral("Паспорт участка не открыт")};
    QString name = QFileInfo(path).fileName();
    // The match ignores case, so "Участок 3.PASSPORT.INI" also shows as "Участок 3". A name
    // without the suffix stays whole.
    if (name.endsWith(QLatin1String(FileSuffix), Qt::CaseInsensitive))
        name.chop(qsizetype(qstrlen(FileSuffix)));
    const QString fingerprint = FingerprintOf(*open);
    BoxTitle title;
    title.text = QStringLiteral("%1\nот %2\n%3")
                     .arg(name, open->saved.toString(QStringLiteral("dd.MM.yyyy")), fingerprint);
    title.toolTip = QStringLiteral("%1\nсохранён %2\nотпечаток настроек %3")
                        .arg(QDir::toNativeSeparators(path),
                             open->saved.toString(QStringLiteral("dd.MM.yyyy HH:mm")), fingerprint);
    // With site and section both empty, the arg gives a single space that trimming makes empty, so
    // no blank line is added to the tool tip.
    const QString place = QStringLiteral("%1 %2").arg(open->site, open->section).trimmed();
    if (!place.isEmpty())
        title.toolTip += QLatin1Char('\n') + place;
    return title;
}

// The cases are tried in order: marked fields first, then settings Apply cannot reach, then
// whether anything is sent. The problem flag is set only while some setting stays unreached.
BoxStatus RestoreStatus(int marked, bool sends, const QList<ComparisonRow>& unreached) {
    QStringList names, lines;
    // Each unreached row gives its name to the brief text and a whole "in the passport vs. what
    // stays" line to the detail.
    for (const ComparisonRow& row : unreached) {
        names << row.name;
        lines << QStringLiteral("%1: в паспорте %2, у извещателя останется %3")
                     .arg(row.name, row.inFile, row.live);
    }
    const QString remains = unreached.isEmpty()
                                ? QString()
                                : QStringLiteral(" Программа не отправит этому извещателю: %1.")
                                      .arg(lines.join(QStringLiteral("; ")));
    if (marked > 0)
        return {unreached.isEmpty() ? QStringLiteral("В полях: %1 → Примен.<F5>").arg(marked)
                                    : QStringLiteral("В полях: %1 → Примен.<F5>; не изменятся: %2")
                                          .arg(marked)
                                          .arg(names.join(QStringLiteral(", "))),
                QStringLiteral("Настройки из паспорта в полях страницы; «Примен.<F5>» изменит "
                               "у извещателя отмеченное красным (%1), «Отмен.<Esc>» вернёт его "
                               "настройки.")
                        .arg(marked) +
                    remains,
                !unreached.isEmpty()};
    if (!unreached.isEmpty())
        return {QStringLiteral("Не изменятся: %1").arg(names.join(QStringLiteral(", "))),
                QStringLiteral("Отправлять нечего.") + remains, true};
    if (sends)
        return {QStringLiteral("Совпадает"),
                QStringLiteral("Настройки извещателя совпадают с паспортом; «Примен.<F5>» "
                               "заменит ещё не подтверждённые команды значениями паспорта.")};
    return {QStringLiteral("Совпадает"),
            QStringLiteral("Настройки извещателя совпадают с паспортом.")};
}

} // namespace passport
