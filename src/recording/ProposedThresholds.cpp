/*
 * Turns a threshold proposal into the Russian lines that a protocol or report prints, and decides
 * from the detector seen at a document's start whether the proposal was applied. ProposalStateAt
 * compares the reported regulation, variant and codes with the proposal. StateLine words that
 * verdict, and Lines puts it last, after the proposal, its evidence and its files. PendingProposal
 * keeps the latest proposal with two owed flags, one for each kind of document, and only a write
 * carrying the same serial clears a flag.
 */
#include "recording/ProposedThresholds.h"

#include "recording/RecordingReport.h"

#include <QLocale>

namespace {

// The regulation that takes thresholds one by one, and its variant: "Спец.1 ПП,МП,БП" takes
// all three, "Спец.2 БП" only БП.
constexpr unsigned SpecialRegulation = 1;
// Values of ctrl_pp_mp under the special regulation; reportedText names any value other than 1 as
// the all-three variant.
constexpr unsigned AllThreeVariant = 0;
constexpr unsigned BpOnlyVariant = 1;

// Russian locale, so the decimal separator is a comma: 64.0 with one decimal gives "64,0".
QString number(double value, int decimals) {
    return QLocale(QLocale::Russian).toString(value, 'f', decimals);
}

QString percentText(double percent) {
    return number(percent, 1) + QStringLiteral(" %");
}

QString dbText(double db) {
    return number(db, 1) + QStringLiteral(" дБ");
}

// Under bpOnly the МП and ПП codes are left out, as they were not loaded.
QString proposedText(const ProposedThresholds& p) {
    const QString bp = QStringLiteral("БП %1 (код %2)").arg(percentText(p.bpPercent)).arg(p.bp);
    if (p.bpOnly)
        return QStringLiteral("только %1, способ «Спец.2 БП»").arg(bp);
    return QStringLiteral("%1, МП %2 (код %3), ПП код %4, способ «Спец.1 ПП,МП,БП»")
        .arg(bp, percentText(p.mpPercent))
        .arg(p.mp)
        .arg(p.pp);
}

// Names what the detector reported, whatever the proposal's state. A regulation other than the
// special one hides the variant, and within the special one only variant 1 reads as «Спец.2 БП».
QString reportedText(const DetectorSettings& s) {
    const QString variant = s.reg != SpecialRegulation ? QStringLiteral("не специальный способ")
                            : s.ctrl_pp_mp == BpOnlyVariant ? QStringLiteral("«Спец.2 БП»")
                                                            : QStringLiteral("«Спец.1 ПП,МП,БП»");
    return QStringLiteral("ПП код %1, МП код %2, БП код %3, %4")
        .arg(s.senspp)
        .arg(s.sensmp)
        .arg(s.sensbp)
        .arg(variant);
}

} // namespace

// An unidentified detector decides nothing, whatever its settings hold. Otherwise the special
// regulation and the БП code must match. A БП-only proposal then also needs variant 1 and ignores
// ПП and МП: regulation 1, БП 5, variant 1 and any ПП applies a bpOnly proposal with bp 5. An
// all-three proposal needs variant 0 and equal ПП and МП as well.
ProposalState ProposalStateAt(const ProposedThresholds& p, const DetectorDescription& atStart) {
    if (!atStart.identified)
        return ProposalState::DetectorUnknown;
    const DetectorSettings& s = atStart.settings;
    const bool applied =
        s.reg == SpecialRegulation && s.sensbp == p.bp &&
        (p.bpOnly ? s.ctrl_pp_mp == BpOnlyVariant
                  : s.ctrl_pp_mp == AllThreeVariant && s.senspp == p.pp && s.sensmp == p.mp);
    return applied ? ProposalState::Applied : ProposalState::NotApplied;
}

void PendingProposal::put(ProposedThresholds p) {
    // The highest serial seen is kept even when a proposal with a lower number is put, so
    // nextSerial never goes back.
    m_lastSerial = std::max(m_lastSerial, p.serial);
    m_proposal = std::move(p);
    // A new proposal is owed to both documents again, even if the previous one was already written
    // in one of them.
    m_protocolOwed = m_recordingOwed = true;
}

std::optional<ProposedThresholds> PendingProposal::forProtocol() const {
    return m_protocolOwed ? m_proposal : std::nullopt;
}

std::optional<ProposedThresholds> PendingProposal::forRecording() const {
    return m_recordingOwed ? m_proposal : std::nullopt;
}

void PendingProposal::writtenInProtocol(int serial) {
    // A document written with an older serial leaves the newer proposal owed; with no proposal
    // nothing changes.
    if (m_proposal && m_proposal->serial == serial)
        m_protocolOwed = false;
}

void PendingProposal::writtenInRecording(int serial) {
    if (m_proposal && m_proposal->serial == serial)
        m_recordingOwed = false;
}

namespace proposedthresholds {

// The lines keep a fixed order: the load and the proposal, the files, the weakest margin, and the
// nuisances, with a per-day rate only when one was computed. The detection bound follows, then the
// overlap warning and the repeat advice only when present, and the state line last.
QStringList Lines(const ProposedThresholds& p, const DetectorDescription& atStart,
                  const QString& startOf) {
    QStringList lines;
    lines << QStringLiteral("Предложение окна «Пороги по падениям», загруженное в настройки "
                            "кнопкой «В настройки» %1 как правка (извещателю его отправляет "
                            "только «Примен.<F5>»): %2.")
                 .arg(p.loaded.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), proposedText(p));
    lines << QStringLiteral("Основание: проверка «%1», наблюдение «%2».")
                 .arg(p.crossingsFile, p.observationFile);
    lines << QStringLiteral("Наименьший запас пересечений при этом БП: %1 — %2; требуется %3.")
                 .arg(dbText(p.smallestMarginDb), p.weakestCrossing, dbText(p.reserveDb));
    QString nuisances =
        QStringLiteral("Ложных возмущений с падением до этого БП: %1").arg(p.nuisancesReaching);
    if (p.nuisancesPerDay)
        nuisances += QStringLiteral(" (%1 в сутки)").arg(number(*p.nuisancesPerDay, 2));
    lines << nuisances + QLatin1Char('.');
    // %2 appears twice, and both take the crossings count.
    lines << QStringLiteral("Нижняя граница вероятности обнаружения, если решает падение: %1 "
                            "(%2 из %2 с запасом).")
                 .arg(number(p.boundIfFallsDecide, 3))
                 .arg(p.crossed);
    if (p.overlap)
        lines << QStringLiteral("Ни один порог не разделял пересечения и ложные возмущения: "
                                "участку нужна работа, а не порог.");
    if (!p.repeatFirst.isEmpty())
        lines << p.repeatFirst;
    lines << StateLine(p, atStart, startOf);
    return lines;
}

QString StateLine(const ProposedThresholds& p, const DetectorDescription& atStart,
                  const QString& startOf) {
    switch (ProposalStateAt(p, atStart)) {
    case ProposalState::Applied:
        return QStringLiteral("Применено: в начале %1 извещатель сообщал %2 — как в предложении.")
            .arg(startOf, reportedText(atStart.settings));
    case ProposalState::NotApplied:
        return QStringLiteral("Не применено: в начале %1 извещатель сообщал %2 — не как в "
                              "предложении; предложенные пороги здесь не проверены.")
            .arg(startOf, reportedText(atStart.settings));
    // Falls out of the switch to the unknown-detector text below.
    case ProposalState::DetectorUnknown:
        break;
    }
    return QStringLiteral("Применено ли, неизвестно: в начале %1 извещатель не был опознан.")
        .arg(startOf);
}

} // namespace proposedthresholds
