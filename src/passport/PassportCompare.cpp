/*
 * Builds the side-by-side view of a section passport against a live detector and decides whether
 * the passport may be restored. FromReport captures a passport from a report and the program's
 * tables. Compare lists the identity rows, then the setting rows from settingRows, then one
 * summary row per table with a count of differing cells. Unreached runs settingRows again after a
 * restore and keeps only the rows that still differ. RestoreRefusal is the gate before
 * WantedReport puts the passport's settings over the live report for the Range page.
 */
#include "passport/PassportCompare.h"

#include "protocol/DevicePanel.h"

namespace passport {

namespace {

QString regulationName(unsigned reg, unsigned ctrl_pp_mp) {
    return panel::regulationText(reg, ctrl_pp_mp);
}

QString thresholdText(unsigned code, double percent) {
    return QStringLiteral("%1 (%2 %)").arg(code).arg(FormatRounded(percent));
}

QString speedsText(unsigned vel_min, unsigned vel_max) {
    return panel::speedText(vel_min, vel_max);
}

// The settings, row by row, the passport's beside the detector's; thresholds as codes with the
// percentages of each side's tables.
void settingRows(QList<ComparisonRow>& rows, const PassportSettings& s, const RangeReport& live,
                 const PassportTables& fileTables, const ScaleTables& liveTables) {
    // Rows compare the formatted texts, not the raw codes. When `counts` is false, a mismatch is
    // still shown but the row is not marked as differing.
    const auto add = [&rows](const QString& name, const QString& inFile, const QString& now,
                             bool counts = true) {
        rows << ComparisonRow{name, inFile, now, counts && inFile != now};
    };
    add(QStringLiteral("Метод регулирования"), regulationName(s.reg, s.ctrl_pp_mp),
        regulationName(live.reg, live.ctrl_pp_mp));
    add(QStringLiteral("Длина участка"), panel::sectionLengthText(s.dist),
        panel::sectionLengthText(live.dist));
    const std::array<std::pair<const char*, std::pair<unsigned, unsigned>>, 3> thresholds{{
        {"Порог ПП", {s.senspp, live.senspp}},
        {"Порог МП", {s.sensmp, live.sensmp}},
        {"Порог БП", {s.sensbp, live.sensbp}},
    }};
    // The same index picks the row's name, the file table's row and ThresholdKind(kind), so the
    // three entries must stay in the tables' kind order.
    for (int kind = 0; kind < 3; ++kind) {
        const auto& [name, codes] = thresholds[kind];
        // Each side looks up its code in its own table. Equal codes can still differ: code 5 with
        // 40 % in the file and 42 % live gives "5 (40 %)" against "5 (42 %)".
        add(QString::fromUtf8(name),
            thresholdText(codes.first, fileTables.percent[kind][codes.first]),
            thresholdText(codes.second,
                          liveTables.ThresholdPercent(ThresholdKind(kind), int(codes.second))));
    }
    add(QStringLiteral("Скорость цели"), speedsText(s.vel_min, s.vel_max),
        speedsText(live.vel_min, live.vel_max));
    // A unit without a network address reports one all the same; it sets nothing there.
    add(QStringLiteral("Адрес"), panel::addressText(s.adr), panel::addressText(live.adr),
        AddressOffered(live));
    add(QStringLiteral("Unit ID"), panel::letterText(s.letter), panel::letterText(live.letter));
    add(QStringLiteral("Позиционное обозначение"), panel::positionText(s.symbol, s.number),
        panel::positionText(live.symbol, live.number));
}

} // namespace

SectionPassport FromReport(const RangeReport& r, const ScaleTables& tables) {
    SectionPassport p;
    // Only the DetectorIdentity base part is assigned through the cast; the model text is derived
    // next from dev and freq.
    static_cast<DetectorIdentity&>(p.identity) = IdentityOf(r);
    p.identity.model = panel::modelName(r.dev, r.freq);
    p.settings = SettingsOf(r);
    p.tables = PassportTables::From(tables, r.freq);
    return p;
}

QList<ComparisonRow> Compare(const SectionPassport& p, const RangeReport& live,
                             const ScaleTables& liveTables) {
    QList<ComparisonRow> rows;
    const auto add = [&rows](const QString& name, const QString& inFile, const QString& now) {
        rows << ComparisonRow{name, inFile, now, inFile != now};
    };
    const PassportIdentity& id = p.identity;
    add(QStringLiteral("Извещатель"), panel::modelName(id.dev, id.freq),
        panel::modelName(live.dev, live.freq));
    add(QStringLiteral("Версия"), panel::versionText(id.cs, id.prog),
        panel::versionText(live.cs, live.prog));
    add(QStringLiteral("Тип выхода"), panel::outputTypeText(id.dev, id.out),
        panel::outputTypeText(live.dev, live.out));
    settingRows(rows, p.settings, live, p.tables, liveTables);

    // The live tables are brought into the passport's shape for the live band, so the two can be
    // compared cell by cell.
    const PassportTables now = PassportTables::From(liveTables, live.freq);
    int thresholdCells = 0;
    for (int kind = 0; kind < 3; ++kind)
        for (int c = 0; c < ThresholdCodeCount; ++c)
            thresholdCells += p.tables.percent[kind][c] != now.percent[kind][c];
    int lengthCells = 0;
    for (int i = 0; i < LengthCodeCount; ++i)
        lengthCells += p.tables.lengthCode[i] != now.lengthCode[i];
    // A table takes one row however many of its cells differ. Its live column gives the count, or
    // "matches" when the count is zero.
    const auto tableRow = [&rows](const QString& name, int differing) {
        rows << ComparisonRow{name, QStringLiteral("в паспорте"),
                              differing ? QStringLiteral("отличается в %1 ячейках").arg(differing)
                                        : QStringLiteral("совпадает"),
                              differing > 0};
    };
    tableRow(QStringLiteral("Таблица порогов (%)"), thresholdCells);
    tableRow(QStringLiteral("Таблица длина → порог"), lengthCells);
    return rows;
}

QList<ComparisonRow> Unreached(const SectionPassport& p, const RangeReport& after) {
    QList<ComparisonRow> rows;
    // Both sides through the passport's tables: only the codes count here.
    settingRows(rows, p.settings, after, p.tables, p.tables.AppliedTo(ScaleTables(), after.freq));
    // Only differing rows stay, including an address row that settingRows did not count. An empty
    // list means every setting the passport holds was reached.
    rows.removeIf([](const ComparisonRow& row) { return !row.differs; });
    return rows;
}

// Counts marked rows only. For Compare, each table adds at most one, whatever its cell count.
int DifferenceCount(const QList<ComparisonRow>& rows) {
    return int(std::count_if(rows.begin(), rows.end(),
                             [](const ComparisonRow& row) { return row.differs; }));
}

std::optional<QString> RestoreRefusal(const SectionPassport& p, const RangeReport& live) {
    const PassportIdentity& id = p.identity;
    // Model and band are checked before version, so a file that differs in both is refused for the
    // model alone.
    if (id.dev != live.dev || id.freq != live.freq)
        return QStringLiteral("Паспорт снят с извещателя «%1», а подключён «%2»: настройки "
                              "другой модели не загружаются, у неё другие длины участка, "
                              "пороги и адресация.")
            .arg(panel::modelName(id.dev, id.freq), panel::modelName(live.dev, live.freq));
    if (id.cs != live.cs)
        return QStringLiteral("Паспорт снят с извещателя версии %1, а подключён версии %2: у них "
                              "разное число кодов порогов, настройки не загружаются.")
            .arg(panel::versionText(id.cs, id.prog), panel::versionText(live.cs, live.prog));
    return std::nullopt;
}

RangeReport WantedReport(const SectionPassport& p, const RangeReport& live) {
    return WithSettings(live, p.settings);
}

} // namespace passport
