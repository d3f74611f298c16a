#pragma once

#include "window/PageRules.h"

#include <QObject>

class DetectorSession;
class QTabWidget;
class QWidget;

// The page control: which tabs are offered and which page is shown. The page shown is the
// session's (the judging depends on it); this part keeps the tab bar in step with it and
// follows the link: identification, alignment, link reset.
class PageNavigation final : public QObject {
    Q_OBJECT
public:
    // `pages` in tab order: "О нас", "Юстировка", "Настройки", "Свойства".
    PageNavigation(QTabWidget& tabs, const std::array<QWidget*, page_rules::PageCount>& pages,
                   DetectorSession& session, QObject* parent = nullptr);

    DisplayPage activePage() const;
    bool isTabOffered(DisplayPage page) const { return m_offered[std::size_t(page)]; }
    // Makes a page active as a click on its tab does: the page left hides, then the new one
    // shows. A page whose tab is not offered is shown without a tab.
    void setActivePage(DisplayPage page);

    page_rules::Access access() const { return m_access; }
    // The developer's code was entered: the properties page may be offered.
    void setAccess(page_rules::Access access);
    // The tabs for the link state now, and the page it leads to.
    void updateTabs();

private:
    void updateTabs(bool connected);
    void applyOfferedTabs(const page_rules::Offered& offered);
    DisplayPage pageOfIndex(int index) const;
    void onTabChanged(int index);

    QTabWidget& m_tabs;
    std::array<QWidget*, page_rules::PageCount> m_pages;
    DetectorSession& m_session;
    page_rules::Offered m_offered{true, false, false, false};
    page_rules::Access m_access = page_rules::Access::Installer;
    bool m_switchingPages = false;
};
