/*
 * Ties an Updater to one UpdateDialog. The dialog is made when first needed and shows "checking"
 * before a check the user asked for starts. It shows the results that finish, and closing it
 * during a check cancels that check.
 */
#include "updater_controller.h"

#include "app/update_dialog.h"

namespace kestova {

UpdaterController::UpdaterController(bool startingUpdater, Updater::Configuration configuration,
                                     QObject *parent)
    : QObject(parent), m_currentVersion(configuration.currentVersion),
      m_updater(new Updater(std::move(configuration), this))
{
    connect(m_updater, &Updater::checkFinished, this, &UpdaterController::showResult);
    if (startingUpdater)
        m_updater->start();
}

UpdaterController::~UpdaterController() = default;

UpdateDialog &UpdaterController::ensureDialog()
{
    if (!m_dialog) {
        // The dialog has no parent; the unique_ptr alone owns it.
        m_dialog = std::make_unique<UpdateDialog>(m_currentVersion);
        connect(m_dialog.get(), &UpdateDialog::checkCancelled, m_updater, &Updater::cancelCheck);
    }
    return *m_dialog;
}

void UpdaterController::checkForUpdates()
{
    // This is tested first, so the dialog never shows "checking" for a check that would not start.
    if (!m_updater->canCheckForUpdates())
        return;
    ensureDialog().showChecking();
    m_updater->checkForUpdates();
}

void UpdaterController::showResult(const UpdateCheckResult &result, bool userInitiated)
{
    // Automatic checks speak up only when there is something new.
    if (userInitiated || result.outcome == UpdateCheckResult::Outcome::updateAvailable)
        ensureDialog().showResult(result);
}

} // namespace kestova
