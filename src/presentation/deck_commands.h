#pragma once

#include "model/deck.h"

#include <optional>

namespace kestova {

class DeckDocument;
class PresentationState;

// The page zoom one "Zoom In" or "Zoom Out" step gives a web slide at `zoom`:
// the next of the zoom steps past it (within a thousandth counting as on
// the step), the value itself past the last step, always within 0.5 … 3.0;
// a value that is not a number gives 1.0.
double zoomedIn(double zoom);
double zoomedOut(double zoom);

// The Slide and Presentation menu commands of one deck window, over its
// state and document; either may be null, and every item that needs a
// missing one is disabled and does nothing. Each enablement is a predicate
// and each action an operation on the two, so the menus only bind them.
struct DeckCommands
{
    PresentationState *state = nullptr;
    DeckDocument *document = nullptr;

    bool hasState() const { return state != nullptr; }
    bool canInsertSlide() const;
    bool canDeleteSlide() const;
    // The current slide when it is a web slide with an address.
    std::optional<Slide> currentWebSlide() const;
    bool hasCurrentWebSlide() const { return currentWebSlide().has_value(); }
    // Any slide of layout web, with or without an address.
    bool hasWebSlides() const;
    // "Overview" is for the presented deck: in the editor nothing shows the
    // grid, and Escape belongs to the field being edited.
    bool canToggleOverview() const;

    void insertSlide() const;
    void requestDeleteSlide() const;
    void previousSlide() const;
    void nextSlide() const;
    void advance() const;
    void toggleOverview() const;
    void toggleNotes() const;
    void toggleHud() const;
    void togglePresenterDisplay() const;
    void toggleEditor() const;
    void present() const;
    void toggleTimer() const;
    void resetWebPage() const;
    void zoomIn() const;
    void zoomOut() const;
    void actualSize() const;
    void checkWebSlides() const;
    // Needs no window: stops the prefetched pages and empties the shared
    // web session's store.
    static void clearSharedWebSession();

private:
    void setCurrentWebZoom(double (*zoom)(double), const QString &actionName) const;
};

} // namespace kestova
