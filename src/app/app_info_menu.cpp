/*
 * Builds the Help menu: About opens the about panel, and the update item starts from the updater's
 * current state and then follows each change it reports.
 */
#include "app_info_menu.h"

#include "app/about_dialog.h"
#include "app/app_updater.h"

#include <QCoreApplication>
#include <QMenuBar>

namespace kestova {

QMenu *addAppInfoMenu(QMenuBar *menuBar, AppUpdater &updater)
{
    QMenu *help = menuBar->addMenu(QCoreApplication::translate("AppInfoMenu", "&Help"));
    QAction *about = help->addAction(QCoreApplication::translate("AppInfoMenu", "About Kestova"),
                                     help, [] { showAboutPanel(); });
    about->setMenuRole(QAction::AboutRole);
    QAction *check =
        help->addAction(QCoreApplication::translate("AppInfoMenu", "Check for Updates…"), &updater,
                        &AppUpdater::requestUpdateCheck);
    check->setMenuRole(QAction::ApplicationSpecificRole);
    // Set before connecting, because the signal fires only on a change and would not fix a stale
    // starting state.
    check->setEnabled(updater.canCheckForUpdates());
    QObject::connect(&updater, &AppUpdater::canCheckForUpdatesChanged, check, &QAction::setEnabled);
    return help;
}

} // namespace kestova
