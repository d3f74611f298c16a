/*
 * Pure functions over plain Offered arrays: which tabs a link state and access level allow, where
 * the active page moves when those tabs change, and which page a change of link leads to.
 */
#include "window/PageRules.h"

namespace page_rules {

Offered offeredTabs(bool connected, Access access) {
    // Tab 0 is always offered, the next two only with a link, and the last one starts off.
    Offered offered{true, connected, connected, false};
    if (access == Access::Developer)
        offered[std::size_t(DisplayPage::Params)] = connected;
    return offered;
}

DisplayPage pageAfterTabsChange(const Offered& before, const Offered& offered, DisplayPage active) {
    const auto index = std::size_t(active);
    if (offered[index])
        return active;
    // position is the active tab's place among the tabs offered before. The loop takes the offered
    // tab at that place, or else the last offered one. With tabs 0 to 2 before, active 2, and only
    // tab 0 now, position is 2; only tab 0 passes, so tab 0 is chosen.
    int position = 0;
    for (std::size_t i = 0; i < index; ++i)
        position += before[i] ? 1 : 0;
    DisplayPage target = DisplayPage::About;
    int seen = 0;
    for (int i = 0; i < PageCount; ++i) {
        if (!offered[std::size_t(i)])
            continue;
        target = DisplayPage(i);
        if (seen++ == position)
            break;
    }
    return target;
}

std::optional<DisplayPage> pageForLinkState(const Offered& offered, Access access) {
    if (access == Access::Developer && offered[std::size_t(DisplayPage::Params)])
        return DisplayPage::Params;
    if (access != Access::Developer && offered[std::size_t(DisplayPage::Range)])
        return DisplayPage::Range;
    return std::nullopt;
}

} // namespace page_rules
