#pragma once

#include <QList>
#include <QMetaType>
#include <QUuid>

namespace kestova {

// What one change of a document's deck touched, so that a view refreshes only
// what it shows. Slides are named by identifier, never by index.
struct DeckChange
{
    enum class Cause {
        edit, // a new edit
        undo,
        redo,
        revert, // the deck as it was last saved came back
        // The package was saved elsewhere: the addresses of its pages now
        // name the new package.
        packageMoved,
        // A save found the files of pages of the package that were missing:
        // their addresses name them now.
        packagePagesFound,
    };

    Cause cause = Cause::edit;
    // The whole deck was replaced: anything may have changed.
    bool wholeDeck = false;
    // Slides whose own fields changed, each once; a slide inserted or
    // removed by the same change is named only there. Moved slides may be
    // named here too when their fields changed as well (a drop into a
    // section).
    QList<QUuid> slidesChanged;
    QList<QUuid> slidesInserted;
    QList<QUuid> slidesRemoved;
    // The order of the slides changed.
    bool slidesMoved = false;
    // A field of the deck itself changed (title, theme, accent, palette,
    // browser profiles, talk length).
    bool deckFieldsChanged = false;
    // The edit joined the previous undo step (a run of typing into one
    // field) instead of making a step of its own.
    bool merged = false;

    // The slide changed in place, or the whole deck may have.
    bool touches(const QUuid &slideId) const
    {
        return wholeDeck || slidesChanged.contains(slideId);
    }
    // Slides came, went or changed places, or the whole deck may have.
    bool changesSlideList() const
    {
        return wholeDeck || slidesMoved || !slidesInserted.isEmpty() || !slidesRemoved.isEmpty();
    }
};

} // namespace kestova

Q_DECLARE_METATYPE(kestova::DeckChange)
