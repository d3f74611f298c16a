#pragma once

// The main window with its session and parts, as the window tests reach them.
#include "session/DetectorSession.h"
#include "window/HintLine.h"
#include "window/Main.h"
#include "window/PageNavigation.h"
#include "window/PortSelector.h"
#include "window/ShortcutTable.h"
