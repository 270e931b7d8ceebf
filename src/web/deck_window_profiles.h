#pragma once

#include <QSet>
#include <QUuid>

namespace kestova {

// Which browser profiles the deck in each open deck window uses, so that a
// profile's data is never deleted while another open deck still relies on it.
// Process-wide; main thread only.

// Records the profiles of the window's deck; an empty set removes the
// window's entry.
void setDeckWindowProfiles(const QUuid &windowId, const QSet<QUuid> &profileIds);
// Every profile the window's deck had since the window opened, whatever
// edits and undos removed later.
QSet<QUuid> profilesEverInDeckWindow(const QUuid &windowId);
// Forgets the window, as when it closes.
void removeDeckWindowProfiles(const QUuid &windowId);
// Whether a deck window other than `windowId` uses the profile; the asking
// window's own entry never counts.
bool isProfileInUse(const QUuid &profileId, const QUuid &windowId);

} // namespace kestova
