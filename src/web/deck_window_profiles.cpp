#include "web/deck_window_profiles.h"

#include <QHash>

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

} // namespace

void setDeckWindowProfiles(const QUuid &windowId, const QSet<QUuid> &profileIds)
{
    if (profileIds.isEmpty()) {
        deckWindowProfiles().remove(windowId);
        return;
    }
    deckWindowProfiles().insert(windowId, profileIds);
    everInDeckWindow()[windowId].unite(profileIds);
}

QSet<QUuid> profilesEverInDeckWindow(const QUuid &windowId)
{
    return everInDeckWindow().value(windowId);
}

void removeDeckWindowProfiles(const QUuid &windowId)
{
    deckWindowProfiles().remove(windowId);
    everInDeckWindow().remove(windowId);
}

bool isProfileInUse(const QUuid &profileId, const QUuid &windowId)
{
    const QHash<QUuid, QSet<QUuid>> &table = deckWindowProfiles();
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry) {
        if (entry.key() != windowId && entry.value().contains(profileId))
            return true;
    }
    return false;
}

} // namespace kestova
