/*
 * Draws a short accent bar and one line of text, the slide's eyebrow or else the deck title, and
 * swaps that line for an EyebrowTextField while an editing binding is given. setContent drives it:
 * it stores the slide and accent, builds or drops the field, styles it, then fixes the view's
 * height and the field's place. The geometry helpers share one layout: the painted label and the
 * field's text sit on the same baseline, so the field swaps in without the text moving.
 */
#include "eyebrow_view.h"

#include "stage/eyebrow_text_field.h"
#include "stage/slide_label.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kestova {

EyebrowView::EyebrowView(StageContext *context, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool EyebrowView::hasContent(const Slide &slide, const QString &deckTitle)
{
    return !slide.eyebrow.isEmpty() || !deckTitle.isEmpty();
}

int EyebrowView::barHeight(qreal capHeight)
{
    // The cap height is rounded up before the floor applies: 6.3 gives 7 and so 8, while 11.2
    // gives 12.
    return std::max(8, int(std::ceil(capHeight)));
}

void EyebrowView::setContent(const Slide &slide, const QColor &accent,
                             const std::optional<SlideBinding> &editing)
{
    m_slide = slide;
    m_accent = accent;
    const bool bindingChanged = editing != m_editing;
    m_editing = editing;
    if (bindingChanged) {
        // The field's edit connection holds a copy of the binding it was made with, so a changed
        // binding needs a new field. With no binding left, it stays gone and the label is painted
        // again.
        delete m_field;
        m_field = nullptr;
    }
    if (m_editing && !m_field) {
        m_field = new EyebrowTextField(this);
        // The binding is the one the field was made with: the view shows one
        // slide for its whole life.
        connect(m_field, &EyebrowTextField::trueCaseTextEdited, this,
                [binding = *m_editing](const QString &text) {
                    binding.writeField(QStringLiteral("eyebrow"),
                                       [text](Slide &slide) { slide.eyebrow = text; });
                });
        connect(m_field, &EyebrowTextField::focusChanged, this, &EyebrowView::focusChanged);
        m_field->show();
    }
    if (m_field) {
        const ThemeStyle &theme = m_context->theme();
        m_field->setAppearance(theme.eyebrowFont, accent, theme.eyebrowUppercase,
                               theme.eyebrowTracking);
        const QString &deckTitle = m_context->deckTitle();
        m_field->setPlaceholder(deckTitle.isEmpty() ? tr("Eyebrow") : deckTitle);
        m_field->setTrueCaseText(slide.eyebrow);
    }
    setFixedHeight(sizeHint().height());
    placeField();
    update();
}

QString EyebrowView::fullLabelText() const
{
    // Empty while editing keeps paintEvent from drawing under the field and keeps sizeHint's width
    // to the bar and gap.
    if (m_editing)
        return {};
    const QString &text = m_slide.eyebrow.isEmpty() ? m_context->deckTitle() : m_slide.eyebrow;
    return EyebrowTextField::displayText(text, m_context->theme().eyebrowUppercase);
}

QString EyebrowView::labelText() const
{
    return fittedText(QFontMetricsF(labelFont()), fullLabelText(), width() - barWidth - barSpacing);
}

QFont EyebrowView::labelFont() const
{
    const ThemeStyle &theme = m_context->theme();
    QFont font = theme.eyebrowFont;
    font.setLetterSpacing(QFont::AbsoluteSpacing, theme.eyebrowTracking);
    return font;
}

int EyebrowView::fieldHeight() const
{
    // A line without leading, and the field's own margin of a pixel above
    // and below its text.
    const QFontMetricsF metrics(labelFont());
    // An ascent of 12.5 and descent of 3.2 need ceil(15.7) = 16 pixels, so the field is 18 high.
    return int(std::ceil(metrics.ascent() + metrics.descent())) + 2;
}

int EyebrowView::textBaselineInField() const
{
    // The field centres its line vertically.
    const QFontMetricsF metrics(labelFont());
    // Continuing that example with a font height of 15.7: (18 − 16) / 2 = 1 pixel above, plus the
    // ascent rounded up to 13, puts the baseline 14 pixels down.
    return (fieldHeight() - int(std::ceil(metrics.height()))) / 2 +
           int(std::ceil(metrics.ascent()));
}

int EyebrowView::baseline() const
{
    const QFontMetricsF metrics(labelFont());
    // The lower one wins: a bar of 8 leaves the baseline at 14, while a bar taller than 14 pushes
    // the text down instead.
    return std::max(barHeight(metrics.capHeight()), textBaselineInField());
}

int EyebrowView::fieldTop() const
{
    return baseline() - textBaselineInField();
}

QSize EyebrowView::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const int width =
        barWidth + barSpacing + int(std::ceil(metrics.horizontalAdvance(fullLabelText())));
    return {width, std::max(baseline(), fieldTop() + fieldHeight())};
}

QSize EyebrowView::minimumSizeHint() const
{
    return {barWidth, sizeHint().height()};
}

void EyebrowView::resizeEvent(QResizeEvent *)
{
    placeField();
}

void EyebrowView::placeField()
{
    if (!m_field)
        return;
    // A line edit keeps its text 2 pixels in from its left edge; the field
    // starts that much earlier so that its text stands where the label's does.
    const int left = barWidth + barSpacing - 2;
    // The field starts at 3 + 10 − 2 = 11 pixels and runs to the right edge, clamped at zero width
    // in a narrower view.
    m_field->setGeometry(left, fieldTop(), std::max(0, width() - left), fieldHeight());
}

void EyebrowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const int bar = barHeight(metrics.capHeight());
    const int base = baseline();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_accent);
    painter.drawRoundedRect(QRectF(0, base - bar, barWidth, bar), barWidth / 2.0, barWidth / 2.0);

    const QString text = labelText();
    if (text.isEmpty())
        return;
    painter.setFont(font);
    painter.setPen(m_accent);
    painter.drawText(QPointF(barWidth + barSpacing, base), text);
}

} // namespace kestova
