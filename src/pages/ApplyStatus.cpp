/*
 * Builds the Apply group's status from the command slots and the detector's report. ApplyStatusOf
 * skips each command that is not awaiting. For the others it asks differingSettings which settings
 * the report does not show yet. A command unconfirmed for NotAcceptedAfterCycles or more goes to
 * the not-accepted lists, falling back to commandSettings when nothing differs; any other goes to
 * the awaiting list. text() then turns the two lists into one line.
 */
#include "pages/ApplyStatus.h"

#include "protocol/CommandSlots.h"

namespace {

// Keeps first-seen order and drops repeats, so "метод", named by both Mode and Section, appears
// once in a merged list.
void addOnce(QStringList& names, const QString& name) {
    if (!names.contains(name))
        names << name;
}

// The settings of one command that the report does not show yet.
QStringList differingSettings(CommandCode code, const CommandSlot& s, const RangeReport& r) {
    QStringList names;
    auto differs = [&names](bool different, const char* name) {
        if (different)
            addOnce(names, QString::fromUtf8(name));
    };
    switch (code) {
    case CommandCode::Mode:
        differs(s.o_senspp() != r.senspp, "ПП");
        differs(s.o_adr() != r.adr, "адрес");
        differs(s.o_ctrl_pp_mp() != r.ctrl_pp_mp, "метод");
        // The report's state is converted with CommandStateOf before it is compared with the
        // slot's command state.
        differs(s.o_state() != CommandStateOf(r.state), "режим");
        break;
    case CommandCode::Threshold:
        differs(s.o_sensmp() != r.sensmp, "МП");
        differs(s.o_sensbp() != r.sensbp, "БП");
        differs(s.o_letter() != r.letter, "литера");
        break;
    case CommandCode::Section:
        differs(s.o_dist() != r.dist, "длина");
        differs(s.o_reg() != r.reg, "метод");
        differs(s.o_vel_min() != r.vel_min, "Vмин");
        differs(s.o_vel_max() != r.vel_max, "Vмакс");
        break;
    case CommandCode::Position:
        // Symbol and number count as one setting: a differing number alone still names "П.обозн.".
        differs(s.o_symbol() != r.symbol || s.o_number() != r.number, "П.обозн.");
        break;
    }
    return names;
}

// What a command carries, for a command not accepted although the report shows its values
// (its confirming frame never came).
QStringList commandSettings(CommandCode code) {
    switch (code) {
    case CommandCode::Mode:
        return {QStringLiteral("режим")};
    case CommandCode::Threshold:
        return {QStringLiteral("МП"), QStringLiteral("БП")};
    case CommandCode::Section:
        return {QStringLiteral("длина"), QStringLiteral("метод")};
    case CommandCode::Position:
        break;
    }
    return {QStringLiteral("П.обозн.")};
}

} // namespace

ApplyStatus ApplyStatusOf(const CommandSlots& commands, const RangeReport& report) {
    ApplyStatus status;
    // This order fixes the order of names in the lists: with Section and Mode both awaiting and
    // differing, "длина" comes before "адрес".
    for (const CommandCode code :
         {CommandCode::Section, CommandCode::Mode, CommandCode::Threshold, CommandCode::Position}) {
        const CommandSlot& slot = commands.slot(code);
        if (!slot.awaiting)
            continue;
        QStringList names = differingSettings(code, slot, report);
        // Example: a Threshold command unconfirmed for five cycles whose values the report already
        // shows is listed as "МП" and "БП".
        if (commands.unconfirmedCycles(code) >= NotAcceptedAfterCycles) {
            if (names.isEmpty())
                names = commandSettings(code);
            status.notAcceptedByCommand[std::size_t(code)] = names;
            for (const QString& name : std::as_const(names))
                addOnce(status.notAccepted, name);
        } else {
            for (const QString& name : std::as_const(names))
                addOnce(status.awaiting, name);
        }
    }
    return status;
}

QString ApplyStatus::text() const {
    // Not accepted outranks awaiting: when both lists hold names, only the not-accepted ones are
    // shown.
    if (!notAccepted.isEmpty())
        return QStringLiteral("Извещатель не принял: ") + notAccepted.join(QStringLiteral(", "));
    if (!awaiting.isEmpty())
        return QStringLiteral("Ожидание подтверждения: ") + awaiting.join(QStringLiteral(", "));
    return {};
}
