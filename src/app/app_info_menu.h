#pragma once

class QMenu;
class QMenuBar;

namespace kestova {

class AppUpdater;

// Adds the application's "Help" menu: "About Kestova" and "Check for
// Updates…", the latter enabled while `updater` can start a check.
QMenu *addAppInfoMenu(QMenuBar *menuBar, AppUpdater &updater);

} // namespace kestova
