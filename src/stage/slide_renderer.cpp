/*
 * Turns a slide into one layout view chosen by its layout, then keeps that view in step with the
 * slide. The renderer holds the slide and its editing binding, and each refresh passes both to the
 * view, with the accent worked out from the theme, the slide and the deck. Theme, deck title and
 * deck accent changes from the context refresh the view too.
 */
#include "slide_renderer.h"

#include "model/colors.h"
#include "stage/callout_layout.h"
#include "stage/decisions_layout.h"
#include "stage/image_layout.h"
#include "stage/title_layout.h"
#include "stage/web_layout.h"

#include <QVBoxLayout>

namespace kestova {

namespace {

// The regular layout is drawn by TitleLayout.
SlideLayoutView *makeLayoutView(SlideLayout layout, StageContext *context, QWidget *parent)
{
    switch (layout) {
    case SlideLayout::callout:
        return new CalloutLayout(context, parent);
    case SlideLayout::regular:
        return new TitleLayout(context, parent);
    case SlideLayout::decisions:
        return new DecisionsLayout(context, parent);
    case SlideLayout::web:
        return new WebLayout(context, parent);
    case SlideLayout::image:
        return new ImageLayout(context, parent);
    }
    // The reader gives no other layout.
    return new TitleLayout(context, parent);
}

} // namespace

SlideRenderer::SlideRenderer(const Slide &slide, const std::optional<SlideBinding> &editing,
                             StageContext *context, QWidget *parent)
    : QWidget(parent), m_context(context), m_slide(slide), m_editing(editing),
      m_view(makeLayoutView(slide.layout, context, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The slide is unchanged here; the view re-reads the context inside setContent.
    for (const auto signal : {&StageContext::themeChanged, &StageContext::deckTitleChanged,
                              &StageContext::deckAccentChanged})
        connect(context, signal, this, &SlideRenderer::refresh);
    refresh();
}

void SlideRenderer::setSlide(const Slide &slide, const std::optional<SlideBinding> &editing)
{
    // The view is made once, from the layout, so only the same slide in the same layout may
    // follow.
    Q_ASSERT(slide.id == m_slide.id && slide.layout == m_slide.layout);
    if (slide == m_slide && editing == m_editing)
        return;
    m_slide = slide;
    m_editing = editing;
    refresh();
}

// A theme without accents uses its primary text colour. Otherwise a slide hex that parses wins;
// one that fails to parse falls back to the deck accent.
QColor SlideRenderer::accentColor(const Slide &slide, const QColor &deckAccent,
                                  const ThemeStyle &theme)
{
    if (!theme.usesAccent)
        return theme.primaryText;
    if (slide.accentHex) {
        if (const auto color = colorFromHex(*slide.accentHex))
            return *color;
    }
    return deckAccent;
}

void SlideRenderer::refresh()
{
    m_view->setContent(m_slide, accentColor(m_slide, m_context->deckAccent(), m_context->theme()),
                       m_editing);
}

} // namespace kestova
