#pragma once

#include <QSet>
#include <QStringList>
#include <QUuid>

namespace kestova {

// Which browser profiles the deck in each open deck window uses, so that a
// profile's data is never deleted while another open deck still relies on it,
// and the name each window gives its deck, so that the user can be told which
// deck that is. Process-wide; main thread only.

// Records the profiles of the window's deck; an empty set removes the
// window's entry.
void setDeckWindowProfiles(const QUuid &windowId, const QSet<QUuid> &profileIds);
// Records the name of the window's deck, as its title shows it.
void setDeckWindowName(const QUuid &windowId, const QString &name);
// Every profile the window's deck had since the window opened, whatever
// edits and undos removed later.
QSet<QUuid> profilesEverInDeckWindow(const QUuid &windowId);
// Forgets the window, as when it closes.
void removeDeckWindowProfiles(const QUuid &windowId);
// Whether a deck window other than `windowId` uses the profile; the asking
// window's own entry never counts.
bool isProfileInUse(const QUuid &profileId, const QUuid &windowId);
// The names of the decks of the windows other than `windowId` that use the
// profile, in the order of their names.
QStringList decksUsingProfile(const QUuid &profileId, const QUuid &windowId);

} // namespace kestova
