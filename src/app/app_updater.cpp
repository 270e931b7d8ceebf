/*
 * Wraps an UpdaterController in a QObject the UI can read. shared() makes one instance per
 * application object. The constructor relays the updater's can-check reports through a zero-delay
 * timer to setCanCheckForUpdates, which emits only on a real change. The automatic-check setting
 * and the user's checks go straight to the controller and its updater.
 */
#include "app_updater.h"

#include "app/about_statements.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QTimer>

namespace kestova {

AppUpdater &AppUpdater::shared()
{
    static QPointer<AppUpdater> updater;
    if (!updater) {
        const BuildInfo build = BuildInfo::current();
        auto *settings = new QSettings;
        updater = new AppUpdater({.feedUrl = build.updateFeedUrl,
                                  .currentVersion = build.shortVersion,
                                  .settings = settings},
                                 qApp);
        // The settings object is made first so it can go into the configuration, then reparented
        // so it is deleted along with the updater.
        settings->setParent(updater);
    }
    return *updater;
}

AppUpdater::AppUpdater(Updater::Configuration configuration, QObject *parent)
    : QObject(parent),
      m_controller(new UpdaterController(!qEnvironmentVariableIsSet(testEnvironmentVariable),
                                         std::move(configuration), this))
{
    // Every report, the first one included, arrives on a later turn of the
    // event loop; reports for an updater that is gone are dropped with it.
    const auto deliver = [this](bool canCheck) {
        QTimer::singleShot(0, this, [this, canCheck] { setCanCheckForUpdates(canCheck); });
    };
    connect(m_controller->updater(), &Updater::canCheckForUpdatesChanged, this, deliver);
    deliver(m_controller->updater()->canCheckForUpdates());
}

bool AppUpdater::checksAutomatically() const
{
    return m_controller->updater()->automaticallyChecksForUpdates();
}

void AppUpdater::setChecksAutomatically(bool on)
{
    m_controller->updater()->setAutomaticallyChecksForUpdates(on);
    emit checksAutomaticallyChanged();
}

void AppUpdater::requestUpdateCheck()
{
    m_controller->checkForUpdates();
}

void AppUpdater::setCanCheckForUpdates(bool canCheck)
{
    // Equal reports are dropped; since the field starts false, a first report of false emits
    // nothing.
    if (canCheck == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}

} // namespace kestova
