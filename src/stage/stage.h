#pragma once

// The surface of a deck window that shows the current slide.
//
// Embedding: the deck window builds one `Stage(state, document, parent)` per
// setting: full size while presenting (inspector focus `slide`, the default)
// and as the editor layout's middle column, where the editor keeps
// `setInspectorFocus` in step with its inspector. For presenting, the window
// sets `context()->setJump(...)` to follow a card's target through
// `PresentationState::followLinkTarget`; the deck's accent, title and theme
// the stage derives from the deck itself. The stage refreshes itself from the
// document's and the state's signals; the window keeps both alive longer than
// the stage. Prefetch wishes go out once the stage is first shown; the window
// clears them (`WebPrefetcher::shared().setWanted(windowId, {})`) on close.

#include "stage/slide_binding.h"
#include "stage/stage_context.h"
#include "web/prefetch_key.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;

namespace kestova {

class HeldPicture;
class PresentationState;
class SlideRenderer;

// The pages a window wants loaded ahead: the web pages of the next slide, the
// previous one and the current slide's card targets, in that order, without
// repeats or the current slide's own page, at most four; none while the
// editor is open.
QList<PrefetchKey> prefetchKeys(const QList<Slide> &slides, qint64 current, bool editorOpen);

// Shows the current slide through a SlideRenderer, or "No slides", over the
// theme's background, in the theme's appearance whatever the application's.
// The slide's view is rebuilt only when the current slide or its layout
// changes; every other change updates it in place. A slide with a live page
// takes the place of the one before once its page is drawn: until then the
// slide before stays on screen.
class Stage : public QWidget
{
    Q_OBJECT

public:
    Stage(PresentationState *state, DeckDocument *document, QWidget *parent = nullptr);

    InspectorFocus inspectorFocus() const { return m_inspectorFocus; }
    void setInspectorFocus(InspectorFocus focus);

    StageContext *context() const { return m_context; }
    // Null while there is no current slide.
    SlideRenderer *renderer() const { return m_renderer; }
    // The view shown in place of a slide; hidden while there is one.
    QWidget *placeholder() const { return m_placeholder; }

    // The binding through which the current slide is edited in place: only
    // while the editor is open with the slide's page in the inspector.
    std::optional<SlideBinding> editingBinding() const;

    // Gives the keyboard focus to the first field of the slide shown, once
    // its view is laid out.
    void focusFirstField();

    // Lets the slide's view go at once, ahead of the stage itself, and shows
    // nothing from then on: a stage that replaces this one on the same slide
    // then takes the slide's live page over as it is, unloaded.
    void letGo();

    // How long a replaced slide view takes to fade out inside an animated
    // change: the overview's ease-in-out.
    static constexpr int crossFadeMilliseconds = 180;
    // The opacity of the replaced view while it stays on screen or fades
    // out; none otherwise.
    std::optional<qreal> outgoingOpacity() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    // Keeps a picture of the slide shown as the slide's view is replaced,
    // when the change is animated or `next` has a live page to wait for.
    void keepOutgoing(const std::optional<Slide> &next);
    void applyAppearance(const ThemeStyle &style);
    void sendPrefetchWishes();

    PresentationState *m_state;
    DeckDocument *m_document;
    InspectorFocus m_inspectorFocus = InspectorFocus::slide;
    StageContext *m_context;
    SlideRenderer *m_renderer = nullptr;
    QWidget *m_placeholder;
    std::optional<QColor> m_background;
    bool m_shown = false;
    bool m_letGo = false;
    // Set for the rest of the turn in which the overview opened or closed.
    bool m_inAnimatedChange = false;
    QPointer<HeldPicture> m_outgoing;
    // Whether the picture fades out once let go.
    bool m_outgoingFades = false;
    std::optional<QSet<PrefetchKey>> m_sentWishes;
};

} // namespace kestova
