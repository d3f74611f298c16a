/*
 * Decides whether a mode command must go out, and passes the engineer's settings and the
 * identification switch into the shared command slots. facts() gathers the link flag, the
 * telemetry table's mode, the detector's reported mode and the state of a still-awaited mode
 * command into ModeFacts. ModeFrameNeeded turns an occasion plus those facts into a command state
 * or none, and want() then asks the slots for the matching request. The constructor hooks the
 * slots' status callback to statusChanged and the destructor removes it, so the slots must outlive
 * this object.
 */
#include "session/DetectorCommands.h"

#include "protocol/Telemetry.h"

namespace {

constexpr unsigned NormalState = 0;    // a mode command's o_state for normal guarding
constexpr unsigned AlignmentState = 1; // ... and for alignment
// The method "Авто.3" that identification switches to "Авто." (reg 2).
constexpr unsigned AutomaticVariantThree = 3;

} // namespace

// An empty reportedState or askedState compares unequal to any value, so before the first Average
// message and with no awaited command this is false.
bool DetectorMayBeAligning(const ModeFacts& f) {
    return f.reportedState == unsigned(ModeAlignment) || f.askedState == AlignmentState;
}

std::optional<unsigned> ModeFrameNeeded(ModeOccasion occasion, const ModeFacts& f) {
    bool asks = false;
    // Stays NormalState for every occasion except AlignmentPageShown.
    unsigned wanted = NormalState;
    switch (occasion) {
    case ModeOccasion::AlignmentPageShown:
        asks = f.state != ModeAlignment;
        wanted = AlignmentState;
        break;
    case ModeOccasion::AlignmentPageLeft:
        asks = f.connected && f.state == ModeAlignment;
        break;
    case ModeOccasion::RangePageShown:
        asks = true;
        break;
    case ModeOccasion::Close:
        asks = DetectorMayBeAligning(f);
        break;
    }
    // No duplicate is queued: AlignmentPageShown while an unconfirmed command already asks for
    // state 1 gives none, but the same occasion with an awaited command for 0 gives 1.
    if (!asks || f.askedState == wanted)
        return std::nullopt;
    return wanted;
}

DetectorCommands::DetectorCommands(CommandSlots& queue, const TelemetryTable& telemetry,
                                   std::function<bool()> connected, QObject* parent)
    : QObject(parent), m_slots(queue), m_telemetry(telemetry), m_connected(std::move(connected)) {
    m_slots.setOnStatusChange([this] { emit statusChanged(); });
}

DetectorCommands::~DetectorCommands() {
    m_slots.setOnStatusChange({});
}

ModeFacts DetectorCommands::facts() const {
    const TelemetryTable& t = m_telemetry;
    ModeFacts f;
    f.connected = m_connected && m_connected();
    f.state = t.state();
    f.reportedState = t.reportedState();
    // askedState is set only while the mode slot still awaits confirmation.
    if (const CommandSlot& mode = m_slots.slot(CommandCode::Mode); mode.awaiting)
        f.askedState = mode.o_state();
    return f;
}

bool DetectorCommands::mayBeAligning() const {
    return DetectorMayBeAligning(facts());
}

void DetectorCommands::want(ModeOccasion occasion) {
    // The wanted mode is recorded even when no frame goes out.
    m_wanted =
        occasion == ModeOccasion::AlignmentPageShown ? WantedMode::Alignment : WantedMode::Normal;
    const std::optional<unsigned> state = ModeFrameNeeded(occasion, facts());
    if (!state)
        return;
    // The slots keep the address, threshold and variant of a command still awaited, and take
    // the detector's own otherwise.
    if (*state == AlignmentState)
        m_slots.RequestAlignmentMode();
    else
        m_slots.RequestNormalMode();
}

void DetectorCommands::apply(const CommandSet& chosen) {
    m_slots.Queue(chosen);
}

void DetectorCommands::detectorIdentified() {
    if (m_telemetry.reg() == AutomaticVariantThree)
        m_slots.RequestAutomaticRegulation();
}
