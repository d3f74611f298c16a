#include "window/PageNavigation.h"

#include "session/DetectorSession.h"

#include <QSignalBlocker>
#include <QTabWidget>

using namespace page_rules;

PageNavigation::PageNavigation(QTabWidget& tabs, const std::array<QWidget*, PageCount>& pages,
                               DetectorSession& session, QObject* parent)
    : QObject(parent), m_tabs(tabs), m_pages(pages), m_session(session) {
    connect(&m_tabs, &QTabWidget::currentChanged, this, &PageNavigation::onTabChanged);
    connect(&session, &DetectorSession::linkReset, this, [this] {
        if (activePage() != DisplayPage::TuneUp)
            setActivePage(DisplayPage::About);
    });
    connect(&session, &DetectorSession::linkStateChanged, this,
            [this](DeviceState state) { updateTabs(state > EDevNone); });
    connect(&session, &DetectorSession::alignmentEntered, this,
            [this] { setActivePage(DisplayPage::TuneUp); });
    // Back from an alarm into alignment: the Range tab returns while the detector is there.
    connect(&session, &DetectorSession::averageJudged, this,
            [this](const SignalVerdict&, unsigned mode, unsigned previous) {
                if (activePage() != DisplayPage::TuneUp || previous != ModeAlarm ||
                    mode != ModeAlignment)
                    return;
                Offered offered = m_offered;
                offered[std::size_t(DisplayPage::Range)] = m_session.connected();
                applyOfferedTabs(offered);
            });
}

DisplayPage PageNavigation::activePage() const {
    return m_session.page();
}

DisplayPage PageNavigation::pageOfIndex(int index) const {
    for (int i = 0; i < PageCount; ++i)
        if (m_tabs.widget(index) == m_pages[std::size_t(i)])
            return DisplayPage(i);
    return DisplayPage::About;
}

void PageNavigation::onTabChanged(int index) {
    if (!m_switchingPages && index >= 0)
        setActivePage(pageOfIndex(index));
}

void PageNavigation::setActivePage(DisplayPage page) {
    {
        const QSignalBlocker blocker(m_tabs);
        m_tabs.setCurrentWidget(m_pages[std::size_t(page)]);
    }
    m_session.showPage(page);
}

void PageNavigation::setAccess(Access access) {
    m_access = access;
}

void PageNavigation::updateTabs() {
    updateTabs(m_session.connected());
}

void PageNavigation::updateTabs(bool connected) {
    const Offered offered = offeredTabs(connected, m_access);
    applyOfferedTabs(offered);
    if (const auto page = pageForLinkState(offered, m_access))
        setActivePage(*page);
}

// Shows and hides tabs; the active page follows the rules when its tab goes.
void PageNavigation::applyOfferedTabs(const Offered& offered) {
    const Offered before = m_offered;
    m_offered = offered;
    {
        m_switchingPages = true;
        const QSignalBlocker blocker(m_tabs);
        // Only a tab whose visibility changes: the tab widget lays itself out and repaints
        // the page shown at every call, and the tabs are offered anew at every retry of
        // the port while no detector answers.
        for (int i = 0; i < PageCount; ++i) {
            const int index = m_tabs.indexOf(m_pages[std::size_t(i)]);
            if (m_tabs.isTabVisible(index) != offered[std::size_t(i)])
                m_tabs.setTabVisible(index, offered[std::size_t(i)]);
        }
        m_switchingPages = false;
    }
    // The tab bar may have moved on its own.
    setActivePage(pageAfterTabsChange(before, offered, activePage()));
}
