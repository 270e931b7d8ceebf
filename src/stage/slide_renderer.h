#pragma once

#include "stage/slide_layout_view.h"

namespace kestova {

// Shows one slide in the layout view its layout asks for. The renderer of a
// slide lives while that slide is current with that layout; other changes of
// the slide, its binding or the context update the view in place.
class SlideRenderer : public QWidget
{
    Q_OBJECT

public:
    SlideRenderer(const Slide &slide, const std::optional<SlideBinding> &editing,
                  StageContext *context, QWidget *parent = nullptr);

    // The same slide (identifier and layout) after a change.
    void setSlide(const Slide &slide, const std::optional<SlideBinding> &editing);

    const Slide &slide() const { return m_slide; }
    SlideLayoutView *layoutView() const { return m_view; }

    // The slide's own accent, else the deck's; the primary text colour in a
    // theme without accents.
    static QColor accentColor(const Slide &slide, const QColor &deckAccent,
                              const ThemeStyle &theme);

private:
    void refresh();

    StageContext *m_context;
    Slide m_slide;
    std::optional<SlideBinding> m_editing;
    SlideLayoutView *m_view;
};

} // namespace kestova
