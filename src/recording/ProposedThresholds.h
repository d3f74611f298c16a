#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

struct DetectorDescription;

// A threshold proposal the engineer put into the Range page ("В настройки") as an edit, as the
// next crossing protocol and the next recording's report carry it: what was proposed, on which
// evidence, from which files. It is a proposal, not a setting: whether the detector took it is
// decided by each document from the detector it saw at its own start.
struct ProposedThresholds {
    int serial = 0;   // which proposal: a newer one has a higher number
    QDateTime loaded; // when it went into the Range page (local time)
    // Codes as the Range page's lists number them. `bpOnly`: the detector was in "Спец.2 БП",
    // which takes БП alone, and only БП was loaded; otherwise all three, in "Спец.1 ПП,МП,БП".
    bool bpOnly = false;
    unsigned pp = 0;
    unsigned mp = 0;
    unsigned bp = 0;
    double mpPercent = 0;
    double bpPercent = 0;
    // The evidence as the window summed it up.
    double reserveDb = 0;
    double smallestMarginDb = 0;
    QString weakestCrossing; // "№ 3 (точка 2, ползком, обнаружено, падение 64,0 %)"
    int nuisancesReaching = 0;
    std::optional<double> nuisancesPerDay; // none without observed time
    int crossed = 0;
    double boundIfFallsDecide = 0; // the detection bound those crossings support
    bool overlap = false;          // no threshold separated crossings and nuisance falls
    QString repeatFirst; // the window's "Повторить прежде всего: …", or empty
    QString crossingsFile; // file names, without folders
    QString observationFile;
};

// Whether the detector seen at a document's start works with the proposed thresholds.
enum class ProposalState {
    Applied,         // it reported the proposed codes in the proposal's regulation
    NotApplied,      // it reported other codes, or another regulation
    DetectorUnknown, // no detector was identified then
};
ProposalState ProposalStateAt(const ProposedThresholds& p, const DetectorDescription& atStart);

// The proposal waiting for its documents, in memory only (a restart of the program forgets it):
// owed to the next crossing protocol and to the next recording's report (an observation's
// journal counts: its report is made from it), each until one of them is written with it. A
// newer proposal replaces it, owed to both again.
class PendingProposal {
public:
    void put(ProposedThresholds p);
    std::optional<ProposedThresholds> forProtocol() const;
    std::optional<ProposedThresholds> forRecording() const;
    // A document carrying the proposal numbered `serial` was written: an older one written
    // late leaves a newer proposal owed.
    void writtenInProtocol(int serial);
    void writtenInRecording(int serial);
    int nextSerial() const { return m_lastSerial + 1; }

private:
    std::optional<ProposedThresholds> m_proposal;
    bool m_protocolOwed = false;
    bool m_recordingOwed = false;
    int m_lastSerial = 0;
};

namespace proposedthresholds {

inline constexpr char Caption[] = "Пороги по доказательствам";

// The section's lines (Russian). `startOf` names the document's run in the genitive: "проверки",
// "записи", "наблюдения".
QStringList Lines(const ProposedThresholds& p, const DetectorDescription& atStart,
                  const QString& startOf);
// The last line alone: whether the proposal was applied at the start.
QString StateLine(const ProposedThresholds& p, const DetectorDescription& atStart,
                  const QString& startOf);

} // namespace proposedthresholds
