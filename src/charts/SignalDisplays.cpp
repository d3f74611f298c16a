/*
 * Creates and owns the two signal pages: the Range oscillogram, a child of this object, and the
 * alignment page, which uses the oscillogram, the link and the host.
 */
#include "charts/SignalDisplays.h"

#include "charts/RangeOscillogram.h"
#include "charts/TuneUpPage.h"
#include "connection/PollCycle.h"

SignalDisplays::SignalDisplays(PollCycle& link, const ScaleTables& tables, const Clock& clock,
                               EventLog* log, SignalDisplayHost& host, QObject* parent)
    : QObject(parent), m_range(new RangeOscillogram(link.telemetry(), tables, clock, log, this)),
      m_tuneUp(new TuneUpPage(link, *m_range, host)) {}

SignalDisplays::~SignalDisplays() {
    // The alignment page is created without a parent; it is deleted here only if the window never
    // placed it.
    if (m_tuneUp && !m_tuneUp->parent())
        delete m_tuneUp;
}

TuneUpPage* SignalDisplays::tuneUp() const {
    return m_tuneUp;
}
