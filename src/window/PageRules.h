#pragma once

#include "analysis/HintChoice.h"

#include <array>
#include <optional>

// Which tabs the window offers and where the tab bar goes: pure rules over plain values.
namespace page_rules {

constexpr int PageCount = 4;
using Offered = std::array<bool, PageCount>;

// Who may open the properties page.
enum class Access { Installer = 1, Developer = 2 };

// The tabs for a link state: "О нас" always; alignment and Range with a detector; the
// properties page with a detector for a developer only.
Offered offeredTabs(bool connected, Access access);

// The page that becomes active after the tabs changed from `before` to `offered`: the active
// page while its tab stays; otherwise the offered tab that now stands where the active one
// stood, or the last offered tab.
DisplayPage pageAfterTabsChange(const Offered& before, const Offered& offered, DisplayPage active);

// The page a change of the link state leads to, if any: the properties page for a developer,
// the Range page for an installer, once offered.
std::optional<DisplayPage> pageForLinkState(const Offered& offered, Access access);

} // namespace page_rules
