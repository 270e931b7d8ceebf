#pragma once

#include "app/updater.h"

#include <memory>

namespace kestova {

class UpdateDialog;

// The updater together with its window: it shows the checks the user asks
// for and the new versions that automatic checks find.
class UpdaterController : public QObject
{
    Q_OBJECT

public:
    // Starts the updater at once when `startingUpdater` is true.
    UpdaterController(bool startingUpdater, Updater::Configuration configuration,
                      QObject *parent = nullptr);
    ~UpdaterController() override;

    Updater *updater() const { return m_updater; }
    // The update window, once something was shown in it.
    UpdateDialog *dialog() const { return m_dialog.get(); }

    // A check the user asked for, shown in the update window from its start.
    void checkForUpdates();

private:
    UpdateDialog &ensureDialog();
    void showResult(const UpdateCheckResult &result, bool userInitiated);

    QString m_currentVersion;
    Updater *m_updater;
    std::unique_ptr<UpdateDialog> m_dialog;
};

} // namespace kestova
