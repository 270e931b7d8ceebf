/*
 * Keeps recently used deck paths in the settings as one list, newest first, each stored once as an
 * absolute path and capped at maximumCount.
 */
#include "recent_decks.h"

#include <QFileInfo>
#include <QSettings>

namespace kestova {

QStringList RecentDecks::paths(const QSettings &settings)
{
    QStringList paths = settings.value(settingsKey).toStringList();
    // Empty entries are dropped before the cap, so they never take up one of the places.
    paths.removeAll(QString());
    return paths.mid(0, maximumCount);
}

void RecentDecks::note(QSettings &settings, const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = paths(settings);
    // Removing first moves a path that is already listed to the front: noting b in [a, b] gives
    // [b, a].
    list.removeAll(absolute);
    list.prepend(absolute);
    settings.setValue(settingsKey, list.mid(0, maximumCount));
}

void RecentDecks::clear(QSettings &settings)
{
    settings.remove(settingsKey);
}

} // namespace kestova
