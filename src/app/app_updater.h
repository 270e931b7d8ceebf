#pragma once

#include "app/updater_controller.h"

#include <QObject>

namespace kestova {

// The application's one door to the updater: whether a check may start now,
// the automatic-check setting, and the check the user asks for from the menu
// or the settings window.
class AppUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool checksAutomatically READ checksAutomatically WRITE setChecksAutomatically NOTIFY
                   checksAutomaticallyChanged)

public:
    // Test runners set this variable; the updater is then never started.
    static inline const char *const testEnvironmentVariable = "XCTestConfigurationFilePath";

    // The application's updater on the build's feed and the application's
    // settings, made on first use and kept until the application object goes.
    static AppUpdater &shared();

    explicit AppUpdater(Updater::Configuration configuration, QObject *parent = nullptr);

    // Follows the updater one event-loop turn late, so it reads false until
    // the first report has arrived.
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }

    // Passed straight through to the updater, which keeps the setting.
    bool checksAutomatically() const;
    void setChecksAutomatically(bool on);

    UpdaterController *controller() const { return m_controller; }

    // Brings the update window to the front with a new check in it.
    void requestUpdateCheck();

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void checksAutomaticallyChanged();

private:
    void setCanCheckForUpdates(bool canCheck);

    bool m_canCheckForUpdates = false;
    UpdaterController *m_controller;
};

} // namespace kestova
