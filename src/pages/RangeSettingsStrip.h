#pragma once

#include "pages/ApplyStatus.h"
#include "pages/RangeSettingsLogic.h"
#include "session/DetectorCommands.h"

#include <QGroupBox>

class DropDownList;
class OutlineFrame;
class QComboBox;
class QLabel;
class QPushButton;
class ScaleTables;
class TelemetryTable;

inline constexpr char PositionA00Refused[] =
    "Позиция A00 не отправлена: извещатель не может её подтвердить. Выберите другую позицию.";

// The settings strip across the top of the Range page (group gbRange): the detector's settings
// in drop-down lists, Apply and Cancel, and the red frame of mismatching thresholds.
//
// The selectors are the edit buffer; the telemetry table is the reference. Every decision is
// made by the functions of RangeSettingsLogic over plain values; this widget only mirrors them.
// A selector's change handler runs only on the user's choice, never when the program moves it.
//
// Its commands go through the session's one door for commands. Beside the buttons the strip
// says which settings wait for the detector's confirmation and which it has not accepted; it
// follows the command slots, whose every change that door announces.
class RangeSettingsStrip : public QGroupBox {
    Q_OBJECT
public:
    RangeSettingsStrip(const TelemetryTable& telemetry, DetectorCommands& commands,
                       const ScaleTables& tables, QWidget* parent = nullptr);

    // The page is shown: letter, position designation, speeds and address from the report, ask
    // the detector for normal mode, then load (Cancel). The window runs its chart steps after it.
    // Settings still awaiting confirmation are shown as they were asked.
    void loadOnShow();
    // Last step of showing the page: an address the list cannot show becomes "2" and only the
    // ModeCommand with that address goes out. Returns whether it did.
    bool repairAddressOnShow();

    // A section passport as an edit: the selectors show `wanted` (loaded through `tables`, the
    // passport's own). Every selector that shows a value Apply would change at the detector is
    // marked, and shown even where the method hides it; nothing goes out until Apply, which sends
    // only what differs. Cancel, Apply and the next show drop the marks. Returns the report as
    // the detector will give it once Apply's commands are confirmed.
    RangeReport loadPassport(const RangeReport& wanted, const ScaleTables& tables) {
        return loadEdit(wanted, tables,
                        QStringLiteral("Из паспорта: «Примен.<F5>» изменит это у извещателя"));
    }
    // The same door for any settings the engineer takes from elsewhere (the thresholds'
    // proposal): `markTip` is the marked selectors' tooltip, saying where the values came from.
    RangeReport loadEdit(const RangeReport& wanted, const ScaleTables& tables,
                         const QString& markTip);
    // Object names of the marked selectors.
    QStringList markedSelectors() const;

    // Visibility decided by the information panel's reactions.
    void setAddressVisible(bool visible);
    void setLetterEnabled(bool enabled);
    // Every Position message: the designation selectors appear for good and follow the report
    // unless the user is editing them.
    void onPositionMessage();
    // The link was given up: the designation selectors lose their selection (they stay shown).
    void clearPositionSelection();

    bool isEdited() const { return m_s.edited; }
    const RangeSelectors& selectors() const { return m_s; }
    bool anyThresholdListDroppedDown() const;
    // Whether the red frame belongs on: thresholds differ from the report while nothing is
    // edited, awaiting confirmation or being chosen.
    bool wrongThresholdsWanted() const;
    void setWrongThresholdsShown(bool shown);
    void UpdateWrongThresholdsMarker() { setWrongThresholdsShown(wrongThresholdsWanted()); }
    // What the Apply group shows now.
    const ApplyStatus& applyStatus() const { return m_status; }

public Q_SLOTS:
    // Identification; the four threshold lists lose their selection.
    void setThresholdLists(const ThresholdLists& lists);
    // A message that may carry other thresholds arrived: the red frame follows the detector at
    // every message, whether or not the oscillogram plots it (paused, thinned, in an alarm).
    void onThresholdsReported() { UpdateWrongThresholdsMarker(); }
    // The threshold table changed (start-up, the properties page's Apply): the lists as
    // identification builds them for the detector the telemetry reports (cs 0 before any
    // reports; identification builds them again), from the new cells.
    void rebuildThresholdLists();

    void btnApplyRangeClick();
    void btnCancelRangeClick();
    void cbRegulRangeChange();
    void cbDistRangeChange();
    void cbRangeSensChange();
    // The lists without dependent fills only mark the page edited.
    void markEdited();

Q_SIGNALS:
    // After every Apply, buttons already disabled: the window rescales the oscillogram and, when
    // commands are pending and recording is on, records "Настройки изменены".
    void applied(bool commandsPending);
    // The address repair queued `sent` for a detector that reported `reportedAdr`.
    void addressRepaired(unsigned reportedAdr, const ModeArgs& sent);
    // A command stayed unconfirmed for NotAcceptedAfterCycles complete cycles; once per fill.
    void commandNotAccepted(CommandCode code, const QStringList& settings);
    // Apply found position A00, which the detector cannot confirm, and did not send it.
    void positionRefused();

private:
    struct Binding {
        QComboBox* combo;
        QLabel* label;
        Selector RangeSelectors::*selector;
        QStringList shownItems; // what mirror() last put into the combo box
        bool marked = false;    // differs from the detector in a loaded passport
        bool shownMarked = false;
    };

    void build();
    DropDownList* addList(const char* name, Selector RangeSelectors::*selector, QLabel* label);
    QLabel* addLabel(const char* name, const QString& text);
    void takeUserChoices();
    void mirror();
    void refreshApplyStatus();
    void clearMarks();
    RangeReport report() const;
    // The report with the values of unconfirmed commands: what the loads show.
    RangeReport shownReport() const;

    const TelemetryTable& m_telemetry;
    DetectorCommands& m_commands;
    const ScaleTables& m_tables;
    RangeSelectors m_s;
    ApplyStatus m_status;

    QList<Binding> m_bindings;
    DropDownList* m_pp = nullptr;
    DropDownList* m_mp = nullptr;
    DropDownList* m_bp = nullptr;
    QLabel* m_newPosLabel = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
    OutlineFrame* m_wrongThresholds = nullptr;
    QString m_markTip;
    QLabel* m_applyState = nullptr;
};
