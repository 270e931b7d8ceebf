/*
 * Draws and drives the decisions slide: a header with eyebrow, title and subtitle above a
 * scrolling grid of option cards. While presenting, PresentedCard buttons paint themselves, fade
 * in step by step with the reveal state and jump to their target when clicked. While editing,
 * EditableCard widgets carry text fields and a route chip, followed by an "Add option" tile while
 * fewer than the maximum cards exist. CardGrid places every cell by hand and animates moves. A
 * drag hides the real card's slot, paints a rendered picture of it in LiftedCard, reorders the
 * cells live from frames taken at drag start, and writes the move only when the drag ends.
 */
#include "decisions_layout.h"

#include "resources/symbol_icons.h"
#include "stage/eyebrow_view.h"
#include "stage/growing_text_field.h"
#include "stage/route_picker.h"
#include "stage/slide_label.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace kestova {

namespace {

// Shared metrics: the painted presented card and the laid-out editable card use the same padding,
// spacing and arrow box, so both kinds keep one inner geometry.
constexpr int cardPadding = 18;
constexpr int faceSpacing = 10;
constexpr int arrowSize = 22;
constexpr qreal cornerRadius = 15;
// Size factor of the lifted card once it has moved more than 3 pixels from where it was picked up.
constexpr qreal liftedScale = 1.03;

int minimumCardHeight(bool subtitles)
{
    // Minimum card height, larger when the slide shows option subtitles, so every card of a slide
    // starts at least this tall.
    return subtitles ? 156 : 130;
}

QColor withOpacity(QColor color, qreal opacity)
{
    // Scales the colour's own alpha rather than replacing it: alpha 0.5 with opacity 0.4 becomes
    // 0.2.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QFont cardLabelFont(const ThemeStyle &theme)
{
    return designFont(18, QFont::DemiBold, theme.titleDesign);
}

QFont cardSubtitleFont(const ThemeStyle &theme)
{
    return designFont(12, QFont::Normal, theme.titleDesign);
}

// Text wrapped to `width` in at most `maxLines` lines, the last one cut with
// "…" when more would follow.
struct WrappedText
{
    WrappedText(const QString &text, const QFont &font, qreal width, int maxLines)
    {
        // Lays out with Qt's text engine, allowing breaks inside long words, and creates at most
        // maxLines lines; any further text is never laid out.
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        const QFontMetricsF metrics(font);
        for (int i = 0; i < maxLines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            QString part = text.mid(line.textStart(), line.textLength());
            // On the last allowed line with text still after it, the whole rest of the text is
            // elided to the width, so the "…" ends the visible line.
            if (i == maxLines - 1 && line.textStart() + line.textLength() < text.size())
                part = metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            // Trimming drops the space a word wrap leaves at a line's end.
            lines.append(part.trimmed());
            // Each line counts as one font height, the same step paint uses, so the measured
            // height and the painted lines agree.
            height += metrics.height();
        }
        layout.endLayout();
        lineHeight = metrics.height();
    }

    void paint(QPainter &painter, const QPointF &topLeft, qreal width) const
    {
        for (qsizetype i = 0; i < lines.size(); ++i)
            painter.drawText(QRectF(topLeft.x(), topLeft.y() + i * lineHeight, width, lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
    }

    QStringList lines;
    qreal height = 0;
    qreal lineHeight = 0;
};

// The card's pane: its solid colour when filled, under a frosted glass that
// lets a filled colour show through.
void paintCardFace(QPainter &painter, const QRectF &rect, const CardColors &colors, bool dark)
{
    painter.setPen(Qt::NoPen);
    // The solid colour goes down first so the frost gradient lies over it.
    if (colors.filledFill) {
        painter.setBrush(*colors.filledFill);
        painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    }
    QLinearGradient frost(rect.topLeft(), rect.bottomLeft());
    // Alphas of the frost: faint over a filled colour so it shows through, faint on a dark theme,
    // nearly opaque white on a light one.
    if (colors.filledFill) {
        frost.setColorAt(0, QColor(255, 255, 255, 46));
        frost.setColorAt(1, QColor(255, 255, 255, 10));
    } else if (dark) {
        frost.setColorAt(0, QColor(255, 255, 255, 30));
        frost.setColorAt(1, QColor(255, 255, 255, 16));
    } else {
        frost.setColorAt(0, QColor(255, 255, 255, 225));
        frost.setColorAt(1, QColor(255, 255, 255, 190));
    }
    painter.setBrush(frost);
    painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    // The glass's lit rim.
    painter.setPen(QPen(QColor(255, 255, 255, colors.filledFill || dark ? 40 : 150), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a pixel so the 1-pixel rim lands on whole pixels.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

// A soft shadow under a rounded rectangle, in `steps` widening layers.
void paintShadow(QPainter &painter, const QRectF &rect, const QColor &color, qreal radius,
                 const QPointF &offset)
{
    painter.setPen(Qt::NoPen);
    constexpr int steps = 6;
    // Layers go from widest to narrowest, each at 1/steps of the colour scaled down further the
    // wider it is: with 6 steps the widest gets 1/36 and the innermost 1/6, so overlapping layers
    // darken toward the rectangle. Each layer grows by spread/2 on every side, up to radius/2.
    for (int i = steps; i >= 1; --i) {
        const qreal spread = radius * i / steps;
        painter.setBrush(withOpacity(color, 1.0 / steps * (1.0 - qreal(i - 1) / steps)));
        painter.drawRoundedRect(
            rect.translated(offset).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
            cornerRadius + spread / 2, cornerRadius + spread / 2);
    }
}

void paintArrow(QPainter &painter, const QPointF &topLeft, const QColor &color)
{
    paintSymbol(painter, u"arrow.right", QRectF(topLeft, QSizeF(arrowSize, arrowSize)), color);
}

} // namespace

// ---- presented card ----------------------------------------------------

PresentedCard::PresentedCard(QWidget *parent) : QAbstractButton(parent)
{
    // The card acts on a click but never takes keyboard focus.
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void PresentedCard::setCard(const SlideLink &link, const CardColors &colors,
                            const ThemeStyle &theme, bool subtitles)
{
    // Called on every update of the presented cards; an unchanged card skips the geometry and
    // repaint work.
    if (link == m_link && colors == m_colors && theme == m_theme && subtitles == m_subtitles)
        return;
    m_link = link;
    m_colors = colors;
    m_theme = theme;
    m_subtitles = subtitles;
    // The accessible name is the shown label, fallback included.
    setAccessibleName(labelText());
    // The height depends on the texts, so the grid must ask again.
    updateGeometry();
    update();
}

QString PresentedCard::labelText() const
{
    // An empty label shows and reads as "Unnamed option".
    return m_link.label.isEmpty() ? QStringLiteral("Unnamed option") : m_link.label;
}

void PresentedCard::setRevealProgress(qreal progress)
{
    m_revealProgress = progress;
    // Hidden cards keep their place but take no clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, progress <= 0);
    update();
}

int PresentedCard::heightForWidth(int width) const
{
    // Padding top and bottom, the arrow, two face spacings around a fixed 12, and up to 3 label
    // lines: with a one-line label of font height h this is 90 + h, which the 130 minimum covers
    // while h stays under 40.
    const qreal textWidth = width - 2 * cardPadding;
    qreal height = 2 * cardPadding + arrowSize + faceSpacing + 12 + faceSpacing +
                   WrappedText(labelText(), cardLabelFont(m_theme), textWidth, 3).height;
    if (m_subtitles && !m_link.subtitle.isEmpty())
        height += faceSpacing +
                  WrappedText(m_link.subtitle, cardSubtitleFont(m_theme), textWidth, 2).height;
    // Never shorter than the slide's minimum card height.
    return std::max(minimumCardHeight(m_subtitles), int(std::ceil(height)));
}

QSize PresentedCard::sizeHint() const
{
    // Hinted at the narrowest column width.
    return {int(CardGridColumns::minimumWidth), heightForWidth(int(CardGridColumns::minimumWidth))};
}

void PresentedCard::paintEvent(QPaintEvent *)
{
    // A fully hidden card paints nothing, though its slot keeps its size.
    if (m_revealProgress <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_revealProgress);
    // The card rises into place as it appears: at progress 0.5 it is drawn half of revealOffset
    // below its slot, at 1 exactly in it.
    painter.translate(0, (1 - m_revealProgress) * DecisionsLayout::revealOffset);
    const QRectF frame = rect();
    paintCardFace(painter, frame, m_colors, m_theme.theme == Theme::dark);
    paintArrow(painter, QPointF(cardPadding, cardPadding), m_colors.arrow);
    // The texts sit at the foot of the card; the flexible space takes the rest.
    const qreal textWidth = frame.width() - 2 * cardPadding;
    const WrappedText label(labelText(), cardLabelFont(m_theme), textWidth, 3);
    const bool subtitle = m_subtitles && !m_link.subtitle.isEmpty();
    const WrappedText sub(subtitle ? m_link.subtitle : QString(), cardSubtitleFont(m_theme),
                          textWidth, 2);
    // The texts are stacked upward from the bottom padding: first the subtitle block with its
    // spacing, then the label above it.
    qreal y =
        frame.height() - cardPadding - (subtitle ? sub.height + faceSpacing : 0) - label.height;
    painter.setFont(cardLabelFont(m_theme));
    painter.setPen(m_colors.text);
    label.paint(painter, QPointF(cardPadding, y), textWidth);
    if (subtitle) {
        y += label.height + faceSpacing;
        painter.setFont(cardSubtitleFont(m_theme));
        // The subtitle is drawn at 70% of the text colour's opacity.
        painter.setPen(withOpacity(m_colors.text, 0.7));
        sub.paint(painter, QPointF(cardPadding, y), textWidth);
    }
}

// ---- editable card -----------------------------------------------------

EditableCard::EditableCard(const QUuid &linkId, bool subtitles, QWidget *parent)
    : QWidget(parent), m_linkId(linkId), m_label(new GrowingTextField(3, this)),
      m_chip(new RouteChip(this))
{
    // The card itself can hold focus, so the delete keys reach keyPressEvent when neither field
    // has it.
    setFocusPolicy(Qt::StrongFocus);
    // Matches the presented card's minimum so both modes start at the same height.
    setMinimumHeight(minimumCardHeight(subtitles));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    layout->setSpacing(faceSpacing);
    // Room for the arrow painted in the top corner; the expanding spacer below pushes the fields
    // to the foot of the card, as the presented card draws its texts.
    layout->addSpacing(arrowSize);
    layout->addItem(new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_label->setPlaceholderText(tr("Option title"));
    layout->addWidget(m_label);
    connect(m_label, &GrowingTextField::textEdited, this, &EditableCard::labelEdited);
    // Watched for focus only; see eventFilter.
    m_label->installEventFilter(this);
    if (subtitles) {
        m_subtitle = new GrowingTextField(1, this);
        m_subtitle->setPlaceholderText(tr("Subtitle"));
        layout->addWidget(m_subtitle);
        connect(m_subtitle, &GrowingTextField::textEdited, this, &EditableCard::subtitleEdited);
        m_subtitle->installEventFilter(this);
    }
    layout->addWidget(m_chip, 0, Qt::AlignLeft);
}

void EditableCard::setCard(const SlideLink &link, const CardColors &colors, const ThemeStyle &theme,
                           const QColor &accent, bool selected)
{
    // Texts and chip are refreshed on every call, before the early return, so they follow the
    // slide even when the look is unchanged.
    m_label->setStoredText(link.label);
    if (m_subtitle)
        m_subtitle->setStoredText(link.subtitle);
    m_chip->setCard(link.targetId, link.filled, colors);
    // The styling below runs only when colours, theme, accent or selection differ from the last
    // call.
    if (colors == m_colors && theme == m_theme && accent == m_accent && selected == m_selected)
        return;
    m_colors = colors;
    m_theme = theme;
    m_accent = accent;
    m_selected = selected;
    // The caret and selection take the arrow's colour.
    const auto styleField = [&](GrowingTextField *field, const QFont &font, qreal opacity) {
        field->setTextFont(font, withOpacity(colors.text, opacity));
        QPalette palette = field->palette();
        // The selection shows the arrow colour at 35% behind the text colour.
        palette.setColor(QPalette::Highlight, withOpacity(colors.arrow, 0.35));
        palette.setColor(QPalette::HighlightedText, colors.text);
        palette.setColor(QPalette::PlaceholderText, withOpacity(colors.text, 0.4));
        field->setPalette(palette);
    };
    styleField(m_label, cardLabelFont(theme), 1);
    if (m_subtitle)
        styleField(m_subtitle, cardSubtitleFont(theme), 0.75);
    update();
}

void EditableCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    const bool dark = m_theme.theme == Theme::dark;
    paintCardFace(painter, frame, m_colors, dark);
    painter.setBrush(Qt::NoBrush);
    // A selected card gets a 1-pixel accent border; others a barely visible one in the theme's
    // text colour.
    painter.setPen(QPen(m_selected ? m_accent : withOpacity(m_theme.primaryText, 0.05), 1));
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    // The arrow is painted, not a widget, so the layout only keeps space for it.
    paintArrow(painter, QPointF(cardPadding, cardPadding), m_colors.arrow);
}

void EditableCard::keyPressEvent(QKeyEvent *event)
{
    // Only the card itself: its fields take these keys for their text.
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
        // The key is consumed here and the card is not passed on to the base handler.
        emit deleteRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EditableCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press only remembers where it happened; a drag starts once the pointer has moved far
    // enough.
    m_pressGlobal = event->globalPosition();
    m_dragging = false;
    // Accepting the press makes the card receive the following move and release events.
    event->accept();
}

void EditableCard::mouseMoveEvent(QMouseEvent *event)
{
    // Moves without a press of this card are ignored.
    if (!m_pressGlobal)
        return;
    const QPointF offset = event->globalPosition() - *m_pressGlobal;
    // Below dragDistance from the press point nothing is reported; once dragging, every move is
    // reported, even back near the start.
    if (!m_dragging && std::hypot(offset.x(), offset.y()) < dragDistance)
        return;
    m_dragging = true;
    // The offset is measured in global coordinates from the press point, so it does not depend on
    // where the card now sits in the grid.
    emit dragMoved(offset, event->globalPosition().toPoint());
}

void EditableCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left button ends a press; another button's release leaves a drag going.
    if (!m_pressGlobal || event->button() != Qt::LeftButton)
        return;
    // Read before the state is cleared, since the signals below may lead to this card being
    // changed or hidden.
    const bool dragged = m_dragging;
    m_pressGlobal.reset();
    m_dragging = false;
    // A press that never passed the threshold counts as a tap.
    if (dragged)
        emit dragEnded();
    else
        emit tapped();
}

void EditableCard::cancelPress()
{
    // Cancelling emits no tap; dragCancelled only when a drag had started.
    const bool dragged = m_dragging;
    m_pressGlobal.reset();
    m_dragging = false;
    if (dragged)
        emit dragCancelled();
}

void EditableCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden card gets no more mouse events, so a press in progress would never end otherwise.
    cancelPress();
}

bool EditableCard::eventFilter(QObject *watched, QEvent *event)
{
    // Focus entering either field is reported; the card itself focusing is not.
    if (event->type() == QEvent::FocusIn && (watched == m_label || watched == m_subtitle))
        emit fieldFocused();
    // The event is only observed: the field still gets it.
    return QWidget::eventFilter(watched, event);
}

// ---- add option tile ---------------------------------------------------

AddOptionTile::AddOptionTile(QWidget *parent) : QAbstractButton(parent)
{
    // Translated in DecisionsLayout's context like the card edits' undo names.
    setText(DecisionsLayout::tr("Add option"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void AddOptionTile::setMutedColor(const QColor &color)
{
    m_muted = color;
    update();
}

void AddOptionTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A dashed outline at 20% of the muted colour, the same rounded shape as a card.
    QPen dashes(withOpacity(m_muted, 0.2), 1);
    dashes.setDashPattern({5, 5});
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius,
                            cornerRadius);
    const QColor foreground = withOpacity(m_muted, 0.4);
    const QFont font = systemFont(12, QFont::Medium);
    const qreal textHeight = QFontMetricsF(font).height();
    constexpr qreal plus = 20;
    // Centres the 20-high plus, an 8 gap and one text line as one block: height 130 with a 16-high
    // line gives top 43.
    const qreal top = (height() - plus - 8 - textHeight) / 2;
    paintSymbol(painter, u"plus", QRectF((width() - plus) / 2, top, plus, plus), foreground);
    painter.setFont(font);
    painter.setPen(foreground);
    painter.drawText(QRectF(0, top + plus + 8, width(), textHeight), Qt::AlignCenter, text());
}

// ---- grid and lifted card ----------------------------------------------

// Lays the cells out by hand in the columns of its width, the cells of a row
// as high as the highest, and animates cells to new places on a drag.
class DecisionsLayout::CardGrid : public QWidget
{
public:
    // Space above the first row inside the scrolled grid.
    static constexpr int topPadding = 8;

    explicit CardGrid(DecisionsLayout *owner) : QWidget(owner), m_owner(owner) {}

    void setCells(const QList<QWidget *> &cells, bool animated)
    {
        m_cells = cells;
        // The grid shows exactly these cells in this order; cells left out are not hidden here.
        relayout(animated);
    }

    void relayout(bool animated)
    {
        // Rows of columns.count cells; each row is as tall as the slide's minimum card height or
        // its tallest cell at the column width, and a cell's x is its column times (column width +
        // cardSpacing), rounded.
        const CardGridColumns columns = cardGridColumns(width());
        const int minimum = m_owner->cardMinimumHeight();
        qreal y = topPadding;
        for (qsizetype start = 0; start < m_cells.size(); start += columns.count) {
            const qsizetype end = std::min(m_cells.size(), start + columns.count);
            int rowHeight = minimum;
            for (qsizetype i = start; i < end; ++i)
                rowHeight = std::max(rowHeight, cellHeight(m_cells[i], int(columns.width)));
            for (qsizetype i = start; i < end; ++i) {
                const QRect target(int(std::round((i - start) * (columns.width + cardSpacing))),
                                   int(y), int(columns.width), rowHeight);
                place(m_cells[i], target, animated);
            }
            y += rowHeight + cardSpacing;
        }
        // The bottom of the last row without the spacing after it; with no cells only the top
        // padding remains.
        const int height = int(m_cells.isEmpty() ? topPadding : y - cardSpacing);
        // Set only on change; inside the resizable scroll area this minimum is what lets tall
        // contents scroll.
        if (minimumHeight() != height)
            setMinimumHeight(height);
        update();
    }

    CardGridColumns columns() const { return cardGridColumns(width()); }

protected:
    // A resize puts cells straight into place with no animation.
    void resizeEvent(QResizeEvent *) override { relayout(false); }

    void paintEvent(QPaintEvent *) override
    {
        // Shadows of the editable cards, which they cannot draw outside themselves.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        for (QWidget *cell : std::as_const(m_cells)) {
            auto *card = qobject_cast<EditableCard *>(cell);
            // Only editable cards cast shadows here; a card with a graphics effect is the one
            // being dragged, whose slot stays empty.
            if (!card || !card->isVisible() || card->graphicsEffect())
                continue;
            // The selected card casts a wider shadow tinted with the accent; others a faint black
            // one.
            if (card->isSelected())
                paintShadow(painter, card->geometry(), withOpacity(m_owner->m_accent, 0.18), 8,
                            {0, 4});
            else
                paintShadow(painter, card->geometry(), QColor(0, 0, 0, 5), 3, {0, 1.5});
        }
    }

private:
    static int cellHeight(QWidget *cell, int width)
    {
        // Presented cards answer for a width directly; other cells are first resized to the column
        // width and their layout activated, so their minimum size hint reflects that width.
        if (cell->hasHeightForWidth())
            return cell->heightForWidth(width);
        if (cell->width() != width) {
            cell->resize(width, cell->height());
            if (cell->layout())
                cell->layout()->activate();
        }
        return cell->minimumSizeHint().height();
    }

    void place(QWidget *cell, const QRect &target, bool animated)
    {
        // One animation slot per cell; the guarded pointer empties itself when its animation is
        // deleted.
        QPointer<QPropertyAnimation> &running = m_animations[cell];
        // A running move is stopped before a new one starts, so two animations never drive the
        // same position; stopped, it deletes itself.
        if (running)
            running->stop();
        // The size changes at once; only the position animates.
        cell->resize(target.size());
        // Jumps straight there when not animated, when the cell is not visible, or when it is
        // already in place.
        if (!animated || !cell->isVisible() || cell->pos() == target.topLeft()) {
            cell->move(target.topLeft());
            return;
        }
        auto *animation = new QPropertyAnimation(cell, "pos", cell);
        // The live reordering during a drag and the settling after it move
        // on the same spring.
        useSpring<DecisionsLayout::cardSpring>(*animation);
        animation->setEndValue(target.topLeft());
        // The grid repaints on each step because it paints the editable cards' shadows at their
        // current geometry.
        connect(animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        running = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

    DecisionsLayout *m_owner;
    QList<QWidget *> m_cells;
    QHash<QWidget *, QPointer<QPropertyAnimation>> m_animations;
};

// The picture of the dragged card, lifted above the slide; it takes no input.
class DecisionsLayout::LiftedCard : public QWidget
{
public:
    explicit LiftedCard(DecisionsLayout *owner) : QWidget(owner), m_owner(owner)
    {
        // Pointer events pass through to the cards below; the dragged card keeps the mouse.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Paints only while a drag has a card, a start frame and a picture.
        if (!m_owner->isLiftedCardShown())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF target = m_owner->liftedCardRect();
        // Same 3-pixel threshold as liftedCardRect, so the shadow appears together with the
        // enlarged size.
        const bool moving =
            std::abs(m_owner->m_dragOffset.x()) > 3 || std::abs(m_owner->m_dragOffset.y()) > 3;
        if (moving)
            paintShadow(painter, target, QColor(0, 0, 0, 56), 16, {0, 8});
        // The card's glass lay over the stage; lifted, it keeps that ground.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_owner->m_theme.stageBackground);
        // The ground is drawn in the same rounded rectangle, so it stays inside the picture's
        // transparent corners.
        painter.drawRoundedRect(target, cornerRadius, cornerRadius);
        // The whole picture, measured in device-independent size, is scaled into the lifted
        // rectangle, so it grows with it.
        painter.drawPixmap(target, m_owner->m_liftedPicture,
                           QRectF(QPointF(0, 0), m_owner->m_liftedPicture.deviceIndependentSize()));
    }

private:
    DecisionsLayout *m_owner;
};

// ---- layout ------------------------------------------------------------

DecisionsLayout::DecisionsLayout(StageContext *context, QWidget *parent)
    : SlideLayoutView(context, parent), m_layout(new SlideContentLayout(this)),
      m_header(new QWidget(this)), m_eyebrow(new EyebrowView(context, m_header)),
      m_eyebrowGap(new QSpacerItem(0, 0)), m_titleLabel(new SlideLabel(m_header)),
      m_subtitleLabel(new SlideLabel(m_header)), m_titleField(new GrowingTextField(2, m_header)),
      m_subtitleField(new GrowingTextField(1, m_header)), m_scroll(new QScrollArea(this)),
      m_grid(new CardGrid(this)), m_lifted(new LiftedCard(this)), m_addTile(nullptr)
{
    auto *header = new QVBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    header->addWidget(m_eyebrow);
    // The eyebrow line stands 2 further off the title than the header's spacing.
    header->addItem(m_eyebrowGap);
    header->addWidget(m_titleLabel);
    header->addWidget(m_titleField);
    header->addWidget(m_subtitleLabel);
    header->addWidget(m_subtitleField);
    header->addStretch(1);
    // Fixed vertically, the header takes its size hint, raised to its minimum height; the stretch
    // at the end keeps the texts at its top.
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_layout->addWidget(m_header);
    // The card grid's scroll area takes all the height below the header.
    m_layout->addWidget(m_scroll, 1);

    m_titleField->setPlaceholderText(tr("Decision point"));
    m_subtitleField->setPlaceholderText(tr("Optional subtitle"));
    writeTitleFields(this, m_titleField, m_subtitleField, m_editing);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // No horizontal scrolling: the grid is as wide as the viewport, so the column count follows
    // the slide's width.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither viewport nor grid paints a background, so the stage shows behind the cards.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_grid);
    m_grid->setAutoFillBackground(false);

    // Selection changes restyle the editable cards and reveal changes step the presented cards;
    // each slot returns at once in the other mode.
    connect(context, &StageContext::linkSelectionChanged, this,
            &DecisionsLayout::updateEditableCards);
    connect(context, &StageContext::revealChanged, this, &DecisionsLayout::updatePresentedCards);
    // Kept above the header and the scroll area so the lifted picture is drawn over every card.
    m_lifted->raise();
    applyTheme();
}

DecisionsLayout::~DecisionsLayout()
{
    // A route picker still open is closed with the layout.
    if (m_picker)
        m_picker->close();
}

void DecisionsLayout::applyTheme()
{
    m_theme = context()->theme();
    // Unlike the callout slide, title and subtitle use the theme's own title and body fonts.
    setSlideLabelFont(m_titleLabel, m_theme.titleFont, m_theme.primaryText);
    setSlideLabelFont(m_subtitleLabel, m_theme.bodyFont, m_theme.mutedText);
    m_titleField->setTextFont(m_theme.titleFont, m_theme.primaryText);
    m_subtitleField->setTextFont(m_theme.bodyFont, m_theme.mutedText);
}

QWidget *DecisionsLayout::titleView() const
{
    return m_editing ? static_cast<QWidget *>(m_titleField) : m_titleLabel;
}

QWidget *DecisionsLayout::subtitleView() const
{
    return m_editing ? static_cast<QWidget *>(m_subtitleField) : m_subtitleLabel;
}

QList<SlideLink> DecisionsLayout::links() const
{
    return m_slide.links;
}

int DecisionsLayout::cardMinimumHeight() const
{
    // Read by the grid for the smallest row height.
    return minimumCardHeight(m_slide.showLinkSubtitles);
}

CardGridColumns DecisionsLayout::columns() const
{
    return m_grid->columns();
}

void DecisionsLayout::setContent(const Slide &slide, const QColor &accent,
                                 const std::optional<SlideBinding> &editing)
{
    if (context()->theme() != m_theme)
        applyTheme();
    // Taken before m_editing is replaced, so a switch between presenting and editing is seen.
    const bool modeChanged = editing.has_value() != m_editing.has_value();
    m_slide = slide;
    m_accent = accent;
    m_editing = editing;
    const bool presenting = !editing;
    m_layout->setPresenting(presenting);

    const bool hasEyebrow = editing || EyebrowView::hasContent(slide, context()->deckTitle());
    m_eyebrow->setVisible(hasEyebrow);
    // With an eyebrow the gap adds 2 to the header's spacing of 12; without one it is 0.
    m_eyebrowGap->changeSize(0, hasEyebrow ? 2 : 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_eyebrow->setContent(slide, accent, editing);
    m_titleLabel->setVisible(presenting && !slide.title.isEmpty());
    m_subtitleLabel->setVisible(presenting && !slide.subtitle.isEmpty());
    m_titleField->setVisible(!presenting);
    m_subtitleField->setVisible(!presenting);
    if (presenting) {
        m_titleLabel->setText(slide.title);
        m_subtitleLabel->setText(slide.subtitle);
    } else {
        m_titleField->setStoredText(slide.title);
        m_subtitleField->setStoredText(slide.subtitle);
    }

    // The chips follow the current document's deck: the old connection is always dropped, and a
    // new one made only while editing a document.
    disconnect(m_documentConnection);
    if (editing && editing->document())
        m_documentConnection = connect(editing->document(), &DeckDocument::deckChanged, this,
                                       &DecisionsLayout::updateChips);
    // A drag or a picker whose card is gone ends with it.
    const auto gone = [&](const std::optional<QUuid> &linkId) {
        // An identifier counts as gone when it is set and either the slide is no longer edited or
        // no card of the new slide has it.
        return linkId && (!editing || std::none_of(slide.links.begin(), slide.links.end(),
                                                   [&linkId](const SlideLink &link) {
                                                       return link.id == *linkId;
                                                   }));
    };
    if (gone(m_dragLinkId))
        clearDrag(false);
    if (gone(m_routePickerOpen) && m_picker)
        m_picker->close();

    // Switching modes destroys every card and the tile, and forgets the reveal state shown, so the
    // first presented update jumps to its state without animating.
    if (modeChanged) {
        qDeleteAll(m_presented);
        m_presented.clear();
        qDeleteAll(m_editable);
        m_editable.clear();
        delete m_addTile;
        m_addTile = nullptr;
        m_shownReveal.reset();
    }
    if (presenting)
        updatePresentedCards();
    else
        updateEditableCards();
}

void DecisionsLayout::updatePresentedCards()
{
    if (m_editing)
        return;
    // Presented cards are reused by position: card k always shows link k, and the list is trimmed
    // or grown to the number of links.
    while (m_presented.size() > m_slide.links.size())
        delete m_presented.takeLast();
    while (m_presented.size() < m_slide.links.size()) {
        auto *card = new PresentedCard(m_grid);
        connect(card, &QAbstractButton::clicked, this,
                [this, card] { context()->jump(card->link().targetId); });
        card->show();
        m_presented.append(card);
    }
    const RevealState reveal = context()->reveal();
    // Animates only in reveal mode, after a state has been shown, when that state changed, and
    // while visible; any other update sets each card's progress at once.
    const bool animate = reveal.mode == RevealMode::reveal && m_shownReveal &&
                         *m_shownReveal != reveal && isVisible();
    for (qsizetype k = 0; k < m_presented.size(); ++k) {
        PresentedCard *card = m_presented[k];
        card->setCard(m_slide.links[k], cardColors(m_slide.links[k], m_accent, m_theme), m_theme,
                      m_slide.showLinkSubtitles);
        // In reveal mode card k shows once the reveal index reaches k: index 1 shows cards 0 and 1
        // and hides the rest. Outside reveal mode every card shows.
        const qreal shown = reveal.mode == RevealMode::reveal && reveal.index < k ? 0 : 1;
        // A card already at its end state starts no new animation.
        if (card->revealProgress() == shown)
            continue;
        if (animate) {
            auto *animation = new QPropertyAnimation(card, "revealProgress", card);
            animation->setDuration(animationMilliseconds);
            animation->setEasingCurve(QEasingCurve::InOutCubic);
            animation->setEndValue(shown);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
            // Clicks follow the end state at once.
            card->setAttribute(Qt::WA_TransparentForMouseEvents, shown <= 0);
        } else {
            card->setRevealProgress(shown);
        }
    }
    m_shownReveal = reveal;
    // Presented cells never animate to new places.
    m_grid->setCells({m_presented.begin(), m_presented.end()}, false);
}

void DecisionsLayout::updateEditableCards()
{
    if (!m_editing)
        return;
    // Toggling subtitles ends a drag without animation and rebuilds every editable card.
    if (m_editableSubtitles != m_slide.showLinkSubtitles) {
        // Cards with and without a subtitle field are different cells: all
        // start afresh.
        if (m_dragLinkId)
            clearDrag(false);
        qDeleteAll(m_editable);
        m_editable.clear();
        m_editableSubtitles = m_slide.showLinkSubtitles;
    }
    QSet<QUuid> present;
    // Cards are kept by identifier; a card whose link is no longer in the slide is removed below.
    for (const SlideLink &link : std::as_const(m_slide.links))
        present.insert(link.id);
    for (auto it = m_editable.begin(); it != m_editable.end();) {
        if (present.contains(it.key())) {
            ++it;
        } else {
            // Later: the card may be the one whose delete key removed it.
            it.value()->hide();
            it.value()->deleteLater();
            it = m_editable.erase(it);
        }
    }
    const std::optional<QUuid> selected = context()->selectedLinkId();
    QList<QWidget *> cells;
    // Cells are built in the shown order, which differs from the stored one only while a drag
    // hovers over a target.
    for (const SlideLink &link : displayedLinks(m_slide.links, m_dragLinkId, m_dropTarget)) {
        // Indexing adds an empty entry for a new identifier, which is filled right below.
        EditableCard *&card = m_editable[link.id];
        if (!card) {
            // The handlers capture the identifier by value, never the link or the card.
            const QUuid id = link.id;
            card = new EditableCard(id, m_slide.showLinkSubtitles, m_grid);
            connect(card, &EditableCard::tapped, this, [this, id] { selectCard(id); });
            // Focusing a field selects its card and restyles every card's selection border.
            connect(card, &EditableCard::fieldFocused, this, [this, id] {
                context()->setSelectedLinkId(id);
                updateEditableCards();
            });
            connect(card, &EditableCard::deleteRequested, this, [this, id] {
                if (m_editing)
                    removeCard(*m_editing, id);
            });
            // Each edit writes through a fresh binding that finds the card by identifier, so a
            // card deleted meanwhile takes no writes.
            connect(card, &EditableCard::labelEdited, this, [this, id](const QString &text) {
                if (m_editing)
                    linkBinding(*m_editing, id, LinkFieldBinding::Field::label).write(text);
            });
            connect(card, &EditableCard::subtitleEdited, this, [this, id](const QString &text) {
                if (m_editing)
                    linkBinding(*m_editing, id, LinkFieldBinding::Field::subtitle).write(text);
            });
            connect(card, &EditableCard::dragMoved, this,
                    [this, id](const QPointF &offset, const QPoint &global) {
                        dragMoved(id, offset, global);
                    });
            connect(card, &EditableCard::dragEnded, this, [this, id] { dragEnded(id); });
            connect(card, &EditableCard::dragCancelled, this, [this] { clearDrag(false); });
            connect(card->routeChip(), &QAbstractButton::clicked, this,
                    [this, id] { openRoutePicker(id); });
            card->show();
        }
        // Every card is restyled on each update; setCard skips the styling when nothing about its
        // look changed.
        card->setCard(link, cardColors(link, m_accent, m_theme), m_theme, m_accent,
                      selected == link.id);
        cells.append(card);
    }
    updateChips();
    // The tile follows the cards only below maxDecisionOptions; at the limit it is deleted.
    if (m_slide.links.size() < maxDecisionOptions) {
        if (!m_addTile) {
            m_addTile = new AddOptionTile(m_grid);
            connect(m_addTile, &QAbstractButton::clicked, this, [this] {
                if (m_editing)
                    addOption(*m_editing);
            });
            m_addTile->show();
        }
        m_addTile->setMutedColor(m_theme.mutedText);
        cells.append(m_addTile);
    } else {
        delete m_addTile;
        m_addTile = nullptr;
    }
    // Cells animate to new places only during a drag; any other change, such as an added card,
    // puts them straight in place.
    m_grid->setCells(cells, m_dragLinkId.has_value());
    m_lifted->update();
}

void DecisionsLayout::updateChips()
{
    if (!m_editing || !m_editing->document())
        return;
    // Every chip gets the whole deck's slide list.
    const QList<Slide> &slides = m_editing->document()->deck().slides;
    for (EditableCard *card : std::as_const(m_editable))
        card->routeChip()->setSlides(slides);
}

QList<QWidget *> DecisionsLayout::cardViews() const
{
    QList<QWidget *> views;
    if (m_editing) {
        // In the shown order; value() yields null for a link without a card.
        for (const SlideLink &link : displayedLinks(m_slide.links, m_dragLinkId, m_dropTarget))
            views.append(m_editable.value(link.id));
    } else {
        views = {m_presented.begin(), m_presented.end()};
    }
    return views;
}

EditableCard *DecisionsLayout::editableCard(const QUuid &linkId) const
{
    return m_editable.value(linkId);
}

PresentedCard *DecisionsLayout::presentedCard(const QUuid &linkId) const
{
    for (PresentedCard *card : m_presented) {
        if (card->link().id == linkId)
            return card;
    }
    return nullptr;
}

AddOptionTile *DecisionsLayout::addOptionTile() const
{
    return m_addTile;
}

void DecisionsLayout::selectCard(const QUuid &linkId)
{
    context()->setSelectedLinkId(linkId);
    // Focus goes to the card itself, so the delete keys then remove it.
    if (EditableCard *card = editableCard(linkId))
        card->setFocus(Qt::MouseFocusReason);
    updateEditableCards();
}

QHash<QUuid, QRectF> DecisionsLayout::cardFrames() const
{
    QHash<QUuid, QRectF> frames;
    // Frames in this layout's coordinates, the same ones mapFromGlobal gives the pointer in
    // dragMoved.
    for (auto it = m_editable.begin(); it != m_editable.end(); ++it)
        frames.insert(it.key(), QRectF(it.value()->mapTo(this, QPoint(0, 0)), it.value()->size()));
    return frames;
}

void DecisionsLayout::dragMoved(const QUuid &linkId, const QPointF &offset,
                                const QPoint &globalPosition)
{
    EditableCard *card = editableCard(linkId);
    if (!m_editing || !card)
        return;
    // The first reported move sets the drag up; the hit test then runs against frames taken now,
    // not against the cells as they animate.
    if (!m_dragLinkId) {
        m_dragLinkId = linkId;
        m_dragStartFrames = cardFrames();
        m_dragStartFrame = m_dragStartFrames->value(linkId);
        // The card alone, its rounded corners left transparent.
        m_liftedPicture = QPixmap(card->size() * card->devicePixelRatioF());
        m_liftedPicture.setDevicePixelRatio(card->devicePixelRatioF());
        m_liftedPicture.fill(Qt::transparent);
        // Only what the card and its children paint lands on the transparent pixmap; no window
        // background is drawn.
        card->render(&m_liftedPicture, QPoint(), QRegion(), QWidget::DrawChildren);
        // The slot stays empty while the lifted picture follows the pointer;
        // the card itself keeps the mouse.
        auto *effect = new QGraphicsOpacityEffect(card);
        effect->setOpacity(0);
        card->setGraphicsEffect(effect);
        // The overlay covers the whole layout, so the picture can follow the pointer over the
        // header too.
        m_lifted->setGeometry(rect());
        m_lifted->raise();
    }
    m_dragOffset = offset;
    const std::optional<QUuid> target =
        dropTarget(*m_dragStartFrames, linkId, mapFromGlobal(globalPosition));
    // The cells are reordered only when the hovered target changes, not on every move.
    if (target != m_dropTarget) {
        m_dropTarget = target;
        updateEditableCards();
    }
    m_lifted->update();
}

void DecisionsLayout::dragEnded(const QUuid &linkId)
{
    const std::optional<QUuid> target = m_dropTarget;
    // A move is written only for the card being dragged and a target other than itself.
    const bool move = m_dragLinkId == linkId && target && *target != linkId;
    // The drag is over before the move is written, so that the new order is
    // not moved once more by the drag order.
    clearDrag(!move);
    if (move && m_editing)
        moveCard(*m_editing, linkId, *target);
}

void DecisionsLayout::clearDrag(bool animated)
{
    if (m_dragLinkId) {
        // Removing the effect shows the card in its slot again; Qt deletes the effect it replaces.
        if (EditableCard *card = editableCard(*m_dragLinkId))
            card->setGraphicsEffect(nullptr);
    }
    const bool wasDragging = m_dragLinkId.has_value();
    m_dragLinkId.reset();
    m_dropTarget.reset();
    m_dragStartFrame.reset();
    m_dragStartFrames.reset();
    m_dragOffset = {};
    m_liftedPicture = {};
    if (wasDragging && m_editing) {
        // Settles into the stored order.
        QList<QWidget *> cells;
        // The cells go back to the stored order, whatever card was hovered last.
        for (const SlideLink &link : std::as_const(m_slide.links)) {
            if (QWidget *card = m_editable.value(link.id))
                cells.append(card);
        }
        if (m_addTile)
            cells.append(m_addTile);
        m_grid->setCells(cells, animated);
    }
    m_lifted->update();
}

bool DecisionsLayout::isLiftedCardShown() const
{
    // True only while editing with a dragged card that still exists, a start frame and a rendered
    // picture.
    return m_editing && m_dragLinkId && editableCard(*m_dragLinkId) && m_dragStartFrame &&
           !m_liftedPicture.isNull();
}

QRectF DecisionsLayout::liftedCardRect() const
{
    if (!m_dragStartFrame)
        return {};
    // Past 3 pixels the card grows by liftedScale about its moved centre: a 220 by 130 frame moved
    // 10 pixels right becomes 226.6 by 133.9, centred 10 pixels right of where it started.
    const bool moving = std::abs(m_dragOffset.x()) > 3 || std::abs(m_dragOffset.y()) > 3;
    const qreal scale = moving ? liftedScale : 1.0;
    QRectF rect(QPointF(0, 0), m_dragStartFrame->size() * scale);
    rect.moveCenter(m_dragStartFrame->center() + m_dragOffset);
    return rect;
}

void DecisionsLayout::openRoutePicker(const QUuid &linkId)
{
    // Only one picker is open at a time; opening another closes the first.
    if (m_picker)
        m_picker->close();
    EditableCard *card = editableCard(linkId);
    if (!m_editing || !card)
        return;
    QString targetId;
    // The card's current target is looked up in the slide, empty when the card has none.
    for (const SlideLink &link : std::as_const(m_slide.links)) {
        if (link.id == linkId)
            targetId = link.targetId;
    }
    auto *picker = new RoutePicker(*m_editing, linkId, targetId, m_accent, card->routeChip());
    m_picker = picker;
    m_routePickerOpen = linkId;
    // Only the current picker clears the open identifier, so a replaced picker closing later does
    // not clear that of its successor.
    connect(picker, &RoutePicker::closed, this, [this, picker] {
        if (m_picker == picker)
            m_routePickerOpen.reset();
    });
    picker->popUp(card->routeChip());
}

void DecisionsLayout::resizeEvent(QResizeEvent *event)
{
    SlideLayoutView::resizeEvent(event);
    // The header takes at least the top third of the whole height, even with no title or
    // subtitle to show, so the cards stand at the same place on every decisions slide; a
    // title that needs more gets it, whole, and the cards move down.
    m_header->setMinimumHeight(height() / 3);
    // The overlay keeps covering the whole layout.
    m_lifted->setGeometry(rect());
}

void DecisionsLayout::hideEvent(QHideEvent *event)
{
    SlideLayoutView::hideEvent(event);
    // Hiding ends any drag without animation, since the mouse release may never arrive.
    clearDrag(false);
}

void DecisionsLayout::changeEvent(QEvent *event)
{
    SlideLayoutView::changeEvent(event);
    // A window that loses activation takes the mouse grab with it.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        clearDrag(false);
}

} // namespace kestova
