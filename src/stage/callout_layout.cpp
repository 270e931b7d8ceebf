/*
 * Builds and fills the callout slide: an eyebrow line, then a title and an optional subtitle
 * centred in the height left below it, each shown as a label while presenting or as a growing text
 * field while editing. The constructor fixes the order of items in the slide content layout once.
 * setContent then only switches visibility, spacer heights and texts, and invalidates the layout
 * so the new gaps take effect. Fonts come from the context's theme, cached in m_theme and rebuilt
 * only when the theme differs from that cache.
 */
#include "callout_layout.h"

#include "stage/eyebrow_view.h"
#include "stage/growing_text_field.h"
#include "stage/slide_label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestova {

CalloutLayout::CalloutLayout(StageContext *context, QWidget *parent)
    : SlideLayoutView(context, parent), m_layout(new SlideContentLayout(this)),
      m_eyebrow(new EyebrowView(context, this)), m_eyebrowGap(new QSpacerItem(0, 0)),
      m_titleLabel(new SlideLabel(this)), m_titleGap(new QSpacerItem(0, 0)),
      m_subtitleLabel(new SlideLabel(this)), m_titleField(new GrowingTextField(4, this)),
      m_subtitleField(new GrowingTextField(3, this))
{
    m_layout->addWidget(m_eyebrow);
    m_layout->addItem(m_eyebrowGap);
    // Two equal stretches centre the title block in the height left below
    // the eyebrow line.
    m_layout->addStretch(1);
    m_layout->addWidget(m_titleLabel);
    m_layout->addWidget(m_titleField);
    m_layout->addItem(m_titleGap);
    m_layout->addWidget(m_subtitleLabel);
    m_layout->addWidget(m_subtitleField);
    m_layout->addStretch(1);
    m_titleField->setPlaceholderText(tr("Callout title"));
    m_subtitleField->setPlaceholderText(tr("Subtitle (optional)"));
    writeTitleFields(this, m_titleField, m_subtitleField, m_editing);
    applyTheme();
}

QWidget *CalloutLayout::titleView() const
{
    // The binding held since the last setContent decides the mode, so these views always match the
    // widgets setContent made visible.
    return m_editing ? static_cast<QWidget *>(m_titleField) : m_titleLabel;
}

QWidget *CalloutLayout::subtitleView() const
{
    return m_editing ? static_cast<QWidget *>(m_subtitleField) : m_subtitleLabel;
}

void CalloutLayout::applyTheme()
{
    m_theme = context()->theme();
    // Title and subtitle share the theme's title design at the layout's fixed sizes; the labels
    // and the fields get the same fonts and colours, so switching modes keeps the look.
    const QFont title = designFont(titleSize, QFont::DemiBold, m_theme.titleDesign);
    const QFont subtitle = designFont(subtitleSize, QFont::Normal, m_theme.titleDesign);
    setSlideLabelFont(m_titleLabel, title, m_theme.primaryText);
    setSlideLabelFont(m_subtitleLabel, subtitle, m_theme.mutedText);
    m_titleField->setTextFont(title, m_theme.primaryText);
    m_subtitleField->setTextFont(subtitle, m_theme.mutedText);
}

void CalloutLayout::setContent(const Slide &slide, const QColor &accent,
                               const std::optional<SlideBinding> &editing)
{
    // Fonts are rebuilt only when the theme has changed since they were last applied.
    if (context()->theme() != m_theme)
        applyTheme();
    m_editing = editing;
    const bool presenting = !editing;
    m_layout->setPresenting(presenting);

    // While editing, the eyebrow shows even with nothing in it; while presenting it hides when
    // hasContent finds nothing, and its 24-high gap collapses to 0 with it.
    const bool hasEyebrow = editing || EyebrowView::hasContent(slide, context()->deckTitle());
    m_eyebrow->setVisible(hasEyebrow);
    m_eyebrowGap->changeSize(0, hasEyebrow ? 24 : 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_eyebrow->setContent(slide, accent, editing);

    const bool hasTitle = editing || !slide.title.isEmpty();
    // The 12-high gap under the title exists only with a title or while editing, so a presented
    // slide without a title has no empty space above the subtitle.
    m_titleGap->changeSize(0, hasTitle ? 12 : 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_titleLabel->setVisible(presenting && hasTitle);
    m_titleField->setVisible(!presenting);
    m_subtitleLabel->setVisible(presenting && !slide.subtitle.isEmpty());
    m_subtitleField->setVisible(!presenting);
    // Only the pair that is visible gets the texts; the hidden pair keeps whatever it last held.
    if (presenting) {
        m_titleLabel->setText(slide.title);
        m_subtitleLabel->setText(slide.subtitle);
    } else {
        m_titleField->setStoredText(slide.title);
        m_subtitleField->setStoredText(slide.subtitle);
    }
    // Changing a spacer item's size does not relayout by itself; invalidating makes the new gaps
    // apply.
    m_layout->invalidate();
}

} // namespace kestova
