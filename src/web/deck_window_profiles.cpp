/*
 * Keeps three process-wide tables keyed by window identifier: the profiles a window's deck uses
 * now, every profile it has ever used, and its deck's name. Queries scan only the current table
 * for other windows holding a profile, so a window's own entry never counts.
 * removeDeckWindowProfiles clears all three.
 */
#include "web/deck_window_profiles.h"

#include <QHash>

#include <algorithm>

namespace kestova {

namespace {

QHash<QUuid, QSet<QUuid>> &deckWindowProfiles()
{
    static QHash<QUuid, QSet<QUuid>> table;
    return table;
}

QHash<QUuid, QSet<QUuid>> &everInDeckWindow()
{
    static QHash<QUuid, QSet<QUuid>> table;
    return table;
}

QHash<QUuid, QString> &deckWindowNames()
{
    static QHash<QUuid, QString> table;
    return table;
}

// The windows other than `windowId` whose deck uses the profile.
QList<QUuid> otherWindowsUsing(const QUuid &profileId, const QUuid &windowId)
{
    QList<QUuid> windows;
    const QHash<QUuid, QSet<QUuid>> &table = deckWindowProfiles();
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry) {
        if (entry.key() != windowId && entry.value().contains(profileId))
            windows.append(entry.key());
    }
    return windows;
}

} // namespace

void setDeckWindowProfiles(const QUuid &windowId, const QSet<QUuid> &profileIds)
{
    // An empty set drops only the current entry; the history and the name stay until the window is
    // removed.
    if (profileIds.isEmpty()) {
        deckWindowProfiles().remove(windowId);
        return;
    }
    deckWindowProfiles().insert(windowId, profileIds);
    // unite only adds, so a profile edited out later still shows in profilesEverInDeckWindow.
    everInDeckWindow()[windowId].unite(profileIds);
}

void setDeckWindowName(const QUuid &windowId, const QString &name)
{
    deckWindowNames().insert(windowId, name);
}

QSet<QUuid> profilesEverInDeckWindow(const QUuid &windowId)
{
    return everInDeckWindow().value(windowId);
}

void removeDeckWindowProfiles(const QUuid &windowId)
{
    deckWindowProfiles().remove(windowId);
    everInDeckWindow().remove(windowId);
    deckWindowNames().remove(windowId);
}

bool isProfileInUse(const QUuid &profileId, const QUuid &windowId)
{
    return !otherWindowsUsing(profileId, windowId).isEmpty();
}

QStringList decksUsingProfile(const QUuid &profileId, const QUuid &windowId)
{
    QStringList names;
    // A window with no recorded name contributes an empty string.
    for (const QUuid &window : otherWindowsUsing(profileId, windowId))
        names.append(deckWindowNames().value(window));
    // Names compare by the user's locale, so the order follows their language.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::localeAwareCompare(a, b) < 0;
    });
    return names;
}

} // namespace kestova
