// The start of the program up to the shown main window: client identity, cache folder,
// download engine, task pool, device watcher with the window's callbacks, and the window.
#pragma once

#include "app/AppSettings.h"

namespace kit {
class Desktop;
}

class QuilloHelperWnd;

// Runs once per process on the user-interface thread, after the desktop exists. The window
// lives as long as the process, like the watcher that calls back into it. Raises the
// statistics event "&a=Start" once the window is shown.
QuilloHelperWnd& StartApplication(const AppSettings& settings, kit::Desktop& desktop);
