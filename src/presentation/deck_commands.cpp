/*
 * Implements the deck window's menu commands as thin forwards to PresentationState and
 * DeckDocument, checking for null pointers before each one. Inserting a slide and changing web
 * zoom edit the document under a named undo action; navigation and the toggles change only the
 * state. The three zoom commands share setCurrentWebZoom, which runs one zoom function over the
 * current web slide's stored zoom.
 */
#include "deck_commands.h"

#include "document/deck_document.h"
#include "model/slide_functions.h"
#include "presentation/presentation_state.h"
#include "web/shared_web_session.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestova {

namespace {

// Kept ascending: zoomedIn searches forward for the first larger step and zoomedOut backward for
// the first smaller one.
constexpr std::array zoomSteps{0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};
// A zoom within a thousandth of a step counts as on it: zoomedIn(0.9995) searches past 1.0005 and
// gives 1.1, not 1.0.
constexpr double zoomTolerance = 0.001;
constexpr double smallestZoom = 0.5;
constexpr double largestZoom = 3.0;

double limitedZoom(double zoom)
{
    // NaN and infinities reset to 1.0; any other value is clamped, so a stored 5.0 comes back as
    // 3.0.
    if (!std::isfinite(zoom))
        return 1.0;
    return std::clamp(zoom, smallestZoom, largestZoom);
}

QString tr(const char *text)
{
    // DeckCommands is not a QObject, so this helper supplies the translation context its strings
    // are looked up under.
    return QCoreApplication::translate("DeckCommands", text);
}

} // namespace

double zoomedIn(double zoom)
{
    const double from = zoom + zoomTolerance;
    // zoomedIn(1.0) and zoomedIn(1.05) both give 1.1; past 2.0 no step is larger and the value is
    // kept, so 2.5 stays 2.5.
    const auto step =
        std::find_if(zoomSteps.begin(), zoomSteps.end(), [from](double s) { return s > from; });
    return limitedZoom(step == zoomSteps.end() ? zoom : *step);
}

double zoomedOut(double zoom)
{
    const double from = zoom - zoomTolerance;
    // Searches from the top down: zoomedOut(1.0) gives 0.9, while 0.75 or anything below it has no
    // smaller step and is kept.
    const auto step =
        std::find_if(zoomSteps.rbegin(), zoomSteps.rend(), [from](double s) { return s < from; });
    return limitedZoom(step == zoomSteps.rend() ? zoom : *step);
}

bool DeckCommands::canInsertSlide() const
{
    // Slides are inserted only while the editor is open.
    return state && document && state->editorOpen();
}

bool DeckCommands::canDeleteSlide() const
{
    // Deleting also needs the current index to point at an existing slide.
    return canInsertSlide() && state->currentSlide(document->deck().slides).has_value();
}

std::optional<Slide> DeckCommands::currentWebSlide() const
{
    if (!state || !document)
        return std::nullopt;
    std::optional<Slide> slide = state->currentSlide(document->deck().slides);
    if (!slide || !hasWebPage(*slide))
        return std::nullopt;
    return slide;
}

bool DeckCommands::hasWebSlides() const
{
    return document && std::ranges::any_of(document->deck().slides, [](const Slide &slide) {
               return slide.layout == SlideLayout::web;
           });
}

bool DeckCommands::canToggleOverview() const
{
    return state && !state->editorOpen();
}

void DeckCommands::insertSlide() const
{
    if (!canInsertSlide())
        return;
    const qsizetype count = document->deck().slides.size();
    const qint64 current = state->current();
    // After the current slide, else at the end: current 2 in a deck of 5 inserts at 3, and -1
    // inserts at 5.
    const qsizetype index = current >= 0 && current < count ? current + 1 : count;
    Slide slide;
    slide.id = QUuid::createUuid();
    document->insertSlides(index, {slide}, tr("New Slide"));
    // The new slide becomes current, clamped to the last index of the list as it is after the
    // insertion; no history is recorded.
    const qint64 newCurrent =
        std::min<qint64>(index, std::max<qint64>(document->deck().slides.size() - 1, 0));
    if (newCurrent != state->current())
        state->goTo(newCurrent, false);
}

void DeckCommands::requestDeleteSlide() const
{
    // Only raises the pending-deletion flag; the slide is not removed here.
    if (state && state->editorOpen())
        state->setPendingSlideDeletion(true);
}

void DeckCommands::previousSlide() const
{
    if (!state || !document)
        return;
    const QList<Slide> &slides = document->deck().slides;
    // A recorded jump is undone first; only with no usable history does the command step to the
    // previous reachable slide.
    if (const auto entry = state->popHistory(slides))
        state->goTo(*entry, false);
    else if (const auto previous = state->previousReachableIndex(slides))
        state->goTo(*previous, false);
}

void DeckCommands::nextSlide() const
{
    if (!state || !document)
        return;
    if (const auto next = state->nextReachableIndex(document->deck().slides))
        state->goTo(*next, false);
}

void DeckCommands::advance() const
{
    // Reveal steps of the current slide come before moving on; see PresentationState::advance.
    if (state && document)
        state->advance(document->deck().slides);
}

void DeckCommands::toggleOverview() const
{
    if (canToggleOverview())
        state->toggleOverview();
}

void DeckCommands::toggleNotes() const
{
    if (state)
        state->setNotesHidden(!state->notesHidden());
}

void DeckCommands::toggleHud() const
{
    if (state)
        state->setHudVisible(!state->hudVisible());
}

void DeckCommands::togglePresenterDisplay() const
{
    if (state)
        state->setPresenterPanelVisible(!state->presenterPanelVisible());
}

void DeckCommands::toggleEditor() const
{
    if (state)
        state->setEditorOpen(!state->editorOpen());
}

void DeckCommands::present() const
{
    if (state)
        state->togglePresenting();
}

void DeckCommands::toggleTimer() const
{
    if (state)
        state->toggleTimer();
}

void DeckCommands::resetWebPage() const
{
    // The page reloads only when the current slide is a web slide with a page.
    if (const std::optional<Slide> slide = currentWebSlide())
        state->liveWebViews().reload(*slide);
}

void DeckCommands::zoomIn() const
{
    setCurrentWebZoom(zoomedIn, tr("Zoom In"));
}

void DeckCommands::zoomOut() const
{
    setCurrentWebZoom(zoomedOut, tr("Zoom Out"));
}

void DeckCommands::actualSize() const
{
    setCurrentWebZoom([](double) { return 1.0; }, tr("Actual Size"));
}

void DeckCommands::setCurrentWebZoom(double (*zoom)(double), const QString &actionName) const
{
    // Each call is one named edit of the current web slide, so every zoom step undoes on its own.
    if (const std::optional<Slide> slide = currentWebSlide()) {
        document->editSlide(
            slide->id, [zoom](Slide &edited) { edited.webZoom = zoom(edited.webZoom); },
            actionName);
    }
}

void DeckCommands::checkWebSlides() const
{
    if (state)
        state->setIsWebCheckPresented(true);
}

void DeckCommands::clearSharedWebSession()
{
    // Qualified with the namespace so the call reaches the free function, not this static member
    // of the same name.
    kestova::clearSharedWebSession();
}

} // namespace kestova
