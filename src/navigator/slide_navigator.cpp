/*
 * Builds the editor sidebar as one column: a deck header with the name, the slide count and a hide
 * button, then a hairline, the slide list view, and a footer with the new-slide button and a
 * layout chevron. Taps, renames, context menu commands and drops from the list arrive here. Each
 * one becomes a single DeckDocument edit, and afterwards the PresentationState's current index is
 * moved to follow it. The header and buttons paint through lambdas that read m_focus and hover
 * state, so any change to those only needs a repaint. Rename state lives in m_renamingId, and
 * double taps are timed with m_clock, which setClock can replace.
 */
#include "navigator/slide_navigator.h"

#include "document/deck_document.h"
#include "navigator/slide_list_model.h"
#include "navigator/slide_list_view.h"
#include "presentation/presentation_state.h"
#include "resources/symbol_icons.h"
#include "stage/layout_picker_row.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"
#include "ui/screen_fit.h"
#include "ui/section_caption.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kestova {

namespace {

// Accent background at 60% of its own alpha, so an accent with alpha 0.5 gives 0.3.
QColor hoverFill(const QWidget *widget)
{
    QColor color = accentBackgroundColor().resolved(widget);
    color.setAlphaF(float(color.alphaF() * 0.6));
    return color;
}

// Scales the colour's existing alpha rather than replacing it: faded(white, 0.8) gives alpha 0.8,
// while a colour already at alpha 0.5 would end at 0.4.
QColor faded(QColor color, qreal alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// A chrome-less button that paints itself through `paint` and repaints on
// hover.
class PaintedButton : public QAbstractButton
{
public:
    using Paint = std::function<void(QPainter &, const PaintedButton &)>;

    // WA_Hover makes Qt deliver HoverEnter and HoverLeave, which event() turns into repaints;
    // without it the painter lambdas would not see hover changes until some other repaint.
    PaintedButton(QSize size, Paint paint, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_size(size), m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::ArrowCursor);
    }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, *this);
        // The focus ring is drawn after the painted content so it stays on top, with a corner
        // radius of 5.
        if (showsFocusRing(this))
            paintFocusRing(painter, this, rect(), 5);
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            // The parent is repainted too, so a bar behind the button that draws hover state
            // redraws together with it.
            update();
            if (parentWidget())
                parentWidget()->update();
        }
        return QAbstractButton::event(event);
    }

private:
    QSize m_size;
    Paint m_paint;
};

// A background for the header and the footer: the selected or hover fill.
class FilledBar : public QWidget
{
public:
    using Fill = std::function<QColor()>;
    // The fill is asked for at every paint, so the colour follows focus and hover without the bar
    // holding any state of its own.
    FilledBar(Fill fill, qreal radius, bool topHairline, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(std::move(fill)), m_radius(radius), m_topHairline(topHairline)
    {
        setAttribute(Qt::WA_Hover);
    }
    void setFill(Fill fill) { m_fill = std::move(fill); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill());
        // A positive radius insets the shape by 8 px on each side and 4 px top and bottom: a
        // 300×60 header draws a 284×52 rounded rectangle. A radius of 0 fills the whole bar edge
        // to edge.
        const QRectF area = m_radius > 0 ? QRectF(rect()).adjusted(8, 4, -8, -4) : QRectF(rect());
        painter.drawRoundedRect(area, m_radius, m_radius);
        if (m_topHairline)
            painter.fillRect(QRectF(0, 0, width(), 0.5), hairlineColor().resolved(this));
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QWidget::event(event);
    }

private:
    Fill m_fill;
    qreal m_radius;
    bool m_topHairline;
};

// Checks both underMouse() and the WA_UnderMouse attribute and counts either one as hovered.
bool hovered(const QWidget &widget)
{
    return widget.underMouse() || widget.testAttribute(Qt::WA_UnderMouse);
}

// Symbol names for the icons in the context menu's Layout submenu; a value outside the switch gets
// an empty name.
QString menuSymbol(SlideLayout layout)
{
    switch (layout) {
    case SlideLayout::regular:
        return QStringLiteral("text.alignleft");
    case SlideLayout::callout:
        return QStringLiteral("quote.opening");
    case SlideLayout::decisions:
        return QStringLiteral("arrow.triangle.branch");
    case SlideLayout::web:
        return QStringLiteral("globe");
    case SlideLayout::image:
        return QStringLiteral("photo");
    }
    return {};
}

// One fixed order, used by both the layout picker popover and the context menu's Layout submenu.
constexpr SlideLayout allLayouts[] = {SlideLayout::regular, SlideLayout::callout,
                                      SlideLayout::decisions, SlideLayout::web, SlideLayout::image};

} // namespace

SlideNavigator::SlideNavigator(PresentationState *state, DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_state(state), m_document(document),
      m_model(new SlideListModel(document, this))
{
    setObjectName(QStringLiteral("slideNavigator"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, subtleFillColor().resolved(this));
    setPalette(palette);
    // The shared_ptr keeps the timer alive inside every copy of the std::function. The default
    // clock counts milliseconds since the navigator was built, which is all the double-tap
    // comparison needs.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_clock = [timer] { return timer->elapsed(); };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Deck header.
    auto *header = new FilledBar(
        [this] {
            // m_header is only assigned after this bar is constructed, but the lambda runs at
            // paint time, when it is already set. The order is: deck focus gives the primary fill,
            // hover gives the hover fill, and anything else is transparent.
            if (m_focus == InspectorFocus::deck)
                return primaryButtonColor().resolved(this);
            return hovered(*m_header) ? hoverFill(this) : QColor(Qt::transparent);
        },
        7, false);
    m_header = header;
    header->setObjectName(QStringLiteral("deckHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 4, 8, 4);
    headerRow->setSpacing(0);
    auto *nameButton = new PaintedButton(QSize(200, 52), [this](QPainter &painter,
                                                                const PaintedButton &button) {
        const bool selected = m_focus == InspectorFocus::deck;
        // Two text lines inside a box inset 8 px horizontally and 10 px vertically: the name in 15
        // pt, elided at the right to the box width, then the slide count in 11 pt, 3 px below it.
        const QRect area = button.rect().adjusted(8, 10, -8, -10);
        QFont nameFont = systemFont(15, QFont::DemiBold);
        painter.setFont(nameFont);
        painter.setPen(selected ? QColor(Qt::white) : primaryTextColor().resolved(&button));
        const int nameHeight = painter.fontMetrics().height();
        painter.drawText(
            QRect(area.left(), area.top(), area.width(), nameHeight),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            painter.fontMetrics().elidedText(deckDisplayName(), Qt::ElideRight, area.width()));
        painter.setFont(systemFont(11));
        painter.setPen(selected ? faded(Qt::white, 0.8) : secondaryTextColor().resolved(&button));
        painter.drawText(QRect(area.left(), area.top() + nameHeight + 3, area.width(),
                               painter.fontMetrics().height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         slideCountText(m_document->deck().slides.size()));
    });
    nameButton->setObjectName(QStringLiteral("deckNameButton"));
    nameButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(nameButton, &QAbstractButton::clicked, this,
            [this] { emit inspectorFocusRequested(InspectorFocus::deck); });
    auto *hideButton =
        new PaintedButton(QSize(24, 24), [this](QPainter &painter, const PaintedButton &button) {
            const bool over = hovered(button);
            if (over) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(hoverFill(&button));
                painter.drawRoundedRect(QRectF(button.rect()), 5, 5);
            }
            // White when the deck is focused, so the icon stays readable on the primary fill;
            // otherwise primary text while hovered and secondary text at rest.
            const QColor color = m_focus == InspectorFocus::deck ? QColor(Qt::white)
                                 : over ? primaryTextColor().resolved(&button)
                                        : secondaryTextColor().resolved(&button);
            paintSymbol(painter, u"sidebar.leading", QRectF(5, 5, 14, 14), color);
        });
    m_hideButton = hideButton;
    hideButton->setToolTip(tr("Hide sidebar"));
    hideButton->setAccessibleName(tr("Hide sidebar"));
    connect(hideButton, &QAbstractButton::clicked, this, &SlideNavigator::hideSidebarRequested);
    headerRow->addWidget(nameButton, 1);
    headerRow->addWidget(hideButton);
    headerRow->addSpacing(8);
    column->addWidget(header);

    // The rule is a 1 px filled widget inside a margin of 14 px left and right, 8 px above and 4
    // px below.
    auto *hairline = new QWidget;
    auto *hairlineLayout = new QHBoxLayout(hairline);
    hairlineLayout->setContentsMargins(14, 8, 14, 4);
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, hairlineColor().resolved(this));
    line->setPalette(linePalette);
    hairlineLayout->addWidget(line);
    column->addWidget(hairline);

    // Added to the column with a stretch of 1, so the list takes all the height the header and
    // footer leave.
    m_list = new SlideListView(this, m_model);
    column->addWidget(m_list, 1);

    // Footer with the new-slide control.
    auto *footer = new FilledBar({}, 0, true);
    // The fill is set after construction because the lambda needs the footer's own pointer, which
    // does not exist while the constructor arguments are evaluated.
    footer->setFill(
        [this, footer] { return hovered(*footer) ? hoverFill(this) : QColor(Qt::transparent); });
    footer->setObjectName(QStringLiteral("newSlideFooter"));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 12, 0);
    footerRow->setSpacing(0);
    // The new-slide text and the chevron colour themselves by the footer's hover, not their own,
    // so the whole footer brightens together.
    auto footerHovered = [footer] { return hovered(*footer); };
    auto *newSlide = new PaintedButton(
        QSize(160, 38), [footerHovered](QPainter &painter, const PaintedButton &b) {
            const QRect area = b.rect().adjusted(16, 10, -12, -10);
            paintSymbol(painter, u"plus", QRectF(area.left(), area.center().y() - 5.5, 11, 11),
                        accentForegroundColor().resolved(&b));
            painter.setFont(systemFont(12, QFont::Medium));
            painter.setPen(footerHovered() ? primaryTextColor().resolved(&b)
                                           : secondaryTextColor().resolved(&b));
            painter.drawText(area.adjusted(19, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             tr("New slide"));
        });
    m_newSlideButton = newSlide;
    newSlide->setObjectName(QStringLiteral("newSlideButton"));
    newSlide->setAccessibleName(tr("New slide"));
    newSlide->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button always inserts a regular slide; other layouts go through the chevron's picker.
    connect(newSlide, &QAbstractButton::clicked, this,
            [this] { insertNewSlide(SlideLayout::regular); });
    auto *divider = new QWidget;
    divider->setFixedSize(1, 18);
    divider->setAutoFillBackground(true);
    // The divider reuses the hairline palette, so it has the same colour as the rule under the
    // header.
    divider->setPalette(linePalette);
    auto *chevron = new PaintedButton(
        QSize(28, 28), [footerHovered](QPainter &painter, const PaintedButton &b) {
            paintSymbol(painter, u"chevron.down", QRectF(9, 9, 10, 10),
                        footerHovered() ? primaryTextColor().resolved(&b)
                                        : secondaryTextColor().resolved(&b));
        });
    m_chevron = chevron;
    chevron->setObjectName(QStringLiteral("layoutChevron"));
    chevron->setToolTip(tr("Choose layout for new slide"));
    chevron->setAccessibleName(tr("Choose layout for new slide"));
    connect(chevron, &QAbstractButton::clicked, this, &SlideNavigator::openLayoutPicker);
    footerRow->addWidget(newSlide, 1);
    footerRow->addSpacing(2);
    footerRow->addWidget(divider, 0, Qt::AlignVCenter);
    footerRow->addSpacing(2);
    footerRow->addWidget(chevron, 0, Qt::AlignVCenter);
    column->addWidget(footer);

    connect(m_model, &SlideListModel::renameRequested, this, &SlideNavigator::applyRename);
    // The connection uses m_model as its context, so it is dropped if the model goes away. The
    // call at 399 sets the starting value, because the signal only reports later changes.
    connect(m_state, &PresentationState::currentChanged, m_model, [this] {
        m_model->setCurrent(m_state->current());
        // Once the list holds the rows of the change that moved it.
        QTimer::singleShot(0, this, &SlideNavigator::scrollToCurrent);
    });
    m_model->setCurrent(m_state->current());
    // The name and the slide count both come from the deck and its path, so a change to either
    // repaints the header.
    connect(m_document, &DeckDocument::deckChanged, this, &SlideNavigator::updateHeader);
    connect(m_document, &DeckDocument::pathChanged, this, &SlideNavigator::updateHeader);
}

SlideNavigator::~SlideNavigator()
{
    // Closing the window commits an open rename field while the widget is
    // already being torn down; that rename has no navigator left to apply it.
    disconnect(m_model, nullptr, this, nullptr);
}

void SlideNavigator::scrollToCurrent()
{
    // A slide made current from elsewhere (an undo, the presenter's keys)
    // shows in the list.
    const QList<Slide> &slides = m_document->deck().slides;
    const qint64 current = m_state->current();
    // Bails out when there is no valid current index, for example -1, or a stale index after the
    // deck shrank.
    if (current < 0 || current >= slides.size())
        return;
    if (const std::optional<int> row = m_model->rowOf(slides.at(current).id))
        m_list->scrollTo(m_model->index(*row));
}

void SlideNavigator::updateHeader()
{
    m_header->update();
    const QString name = deckDisplayName();
    // The accessible name is kept in step with the painted name; the count is not part of it.
    m_header->setAccessibleName(name);
}

QString SlideNavigator::deckDisplayName() const
{
    return kestova::deckDisplayName(m_document->deck(), m_document->path());
}

void SlideNavigator::setInspectorFocus(InspectorFocus focus)
{
    m_focus = focus;
    // The model is told whether a slide has the focus. The header, the hide button and every child
    // of the header are repainted, because their painters read m_focus.
    m_model->setSlideFocused(focus == InspectorFocus::slide);
    m_header->update();
    m_hideButton->update();
    const auto buttons = m_header->findChildren<QWidget *>();
    for (QWidget *child : buttons)
        child->update();
}

// Linear search through the deck; returns nullopt for an id that is no longer in it.
std::optional<qsizetype> SlideNavigator::indexOf(const QUuid &slideId) const
{
    const QList<Slide> &slides = m_document->deck().slides;
    for (qsizetype i = 0; i < slides.size(); ++i) {
        if (slides.at(i).id == slideId)
            return i;
    }
    return std::nullopt;
}

void SlideNavigator::rowTapped(const QUuid &slideId)
{
    const qint64 now = m_clock();
    const auto last = m_lastTap.constFind(slideId);
    // Each tap records its time per slide. With taps at 1000, 1300 and 1500 ms on one row, the
    // second is a double tap (300 < 400), and so is the third (200 < 400 since the second). A tap
    // on another row in between does not reset the first row's entry.
    const bool doubleTap = last != m_lastTap.cend() && now - *last < doubleTapMilliseconds;
    m_lastTap.insert(slideId, now);
    if (doubleTap) {
        beginRename(slideId);
        return;
    }
    // A rename open on another row is committed before the new row is selected.
    if (m_renamingId && *m_renamingId != slideId)
        m_list->commitRename();
    // A single tap on the row being renamed leaves the field as it is.
    if (m_renamingId == slideId)
        return;
    // A tap takes the keyboard focus, as in any list: the keys typed next,
    // Control with an arrow among them, no longer go to the field typed in
    // before.
    m_list->setFocus(Qt::MouseFocusReason);
    const std::optional<qsizetype> index = indexOf(slideId);
    if (!index)
        return;
    // goTo is skipped when the slide is already current; the inspector focus request is emitted
    // either way.
    if (*index != m_state->current())
        m_state->goTo(*index, false);
    emit inspectorFocusRequested(InspectorFocus::slide);
}

void SlideNavigator::beginRename(const QUuid &slideId)
{
    // At most one rename field is open at a time: the earlier one is committed first.
    if (m_renamingId)
        m_list->commitRename();
    const std::optional<int> row = m_model->rowOf(slideId);
    if (!row)
        return;
    // m_renamingId is set before the editor opens; renameEnded clears it again.
    m_renamingId = slideId;
    const QModelIndex index = m_model->index(*row);
    m_list->scrollTo(index);
    m_list->edit(index);
    if (QLineEdit *field = m_list->renameField())
        QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

void SlideNavigator::applyRename(const QUuid &slideId, const QString &draft)
{
    // Only tabs and Unicode space separators are trimmed from the ends. A draft of only spaces
    // becomes an empty title, which is still applied as one undoable "Rename Slide" edit.
    const QString title = trimmedTitle(draft);
    m_document->editSlide(
        slideId, [&title](Slide &slide) { slide.title = title; }, tr("Rename Slide"));
}

void SlideNavigator::insertNewSlide(SlideLayout layout)
{
    // With 5 slides and current 2, the new slide goes to index 3; with no valid current index it
    // is appended at 5. It then becomes current.
    const qsizetype index = newSlideIndex(m_document->deck().slides.size(), m_state->current());
    m_document->insertSlides(index, {newSlide(layout)}, tr("New Slide"));
    if (index != m_state->current())
        m_state->goTo(index, false);
    emit newSlideInserted();
}

void SlideNavigator::openLayoutPicker()
{
    // An earlier popover is deleted later rather than at once; m_popover is a QPointer, so it
    // reads null once a closed popover has deleted itself.
    if (m_popover)
        m_popover->deleteLater();
    auto *popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("newSlidePopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto *stack = new QVBoxLayout(popover);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(4);
    stack->addWidget(new SectionCaption(tr("New slide")));
    stack->addSpacing(2);
    for (SlideLayout layout : allLayouts) {
        auto *row = new LayoutPickerRow(layout, SlidePosition::full, false, false, false);
        // Each row captures its own layout: the click inserts that layout and closes the popover,
        // which WA_DeleteOnClose then deletes.
        connect(row, &QAbstractButton::clicked, this, [this, layout, popover] {
            insertNewSlide(layout);
            popover->close();
        });
        stack->addWidget(row);
    }
    popover->setMinimumWidth(260);
    popover->adjustSize();
    m_popover = popover;
    // The popover is centred above the chevron with a 5 px gap: a chevron at global x 400, 28 px
    // wide, and a 260 px popover give a left edge of 284. fitPopup then keeps the rectangle inside
    // the chevron's available screen area.
    const QRect anchor(m_chevron->mapToGlobal(QPoint(0, 0)), m_chevron->size());
    QRect above(QPoint(), popover->size());
    above.moveBottom(anchor.top() - 5);
    above.moveLeft(anchor.left() + anchor.width() / 2 - popover->width() / 2);
    popover->move(fitPopup(above, anchor, availableArea(m_chevron)).topLeft());
    popover->show();
}

QMenu *SlideNavigator::contextMenu(const QUuid &slideId, QWidget *parent)
{
    // The menu belongs to `parent`; for an id not in the deck it comes back with no actions.
    auto *menu = new QMenu(parent);
    const std::optional<qsizetype> found = indexOf(slideId);
    if (!found)
        return menu;
    // A copy is taken when the menu is built. It decides the skip check mark and which section
    // actions appear; the actions themselves look the slide up again by id when they run.
    const Slide slide = m_document->deck().slides.at(*found);
    const qsizetype count = m_document->deck().slides.size();
    menu->addAction(tr("Rename"), this, [this, slideId] { beginRename(slideId); });
    if (slide.isSection) {
        menu->addAction(tr("Remove section"), this,
                        [this, slideId] { m_document->removeSection(slideId); });
    }
    if (slide.sectionId) {
        menu->addAction(tr("Remove from section"), this,
                        [this, slideId] { m_document->removeFromSection({slideId}); });
    }
    menu->addSeparator();
    QMenu *layouts = menu->addMenu(tr("Layout"));
    for (SlideLayout layout : allLayouts) {
        QAction *action = layouts->addAction(layoutName(layout), this, [this, slideId, layout] {
            m_document->editSlide(
                slideId, [layout](Slide &edited) { edited.layout = layout; },
                tr("Layout ") + layoutName(layout));
        });
        action->setIcon(QIcon(symbolPath(menuSymbol(layout))));
    }
    QAction *skip = menu->addAction(tr("Skip in Presentation"));
    skip->setCheckable(true);
    skip->setChecked(slide.isSkipped);
    connect(skip, &QAction::triggered, this, [this, slideId](bool skipped) {
        m_document->editSlide(
            slideId, [skipped](Slide &edited) { edited.isSkipped = skipped; },
            skipped ? tr("Skip Slide") : tr("Show Slide"));
    });
    menu->addSeparator();
    // The key itself belongs to the editor; a second shortcut would make it
    // ambiguous, and an ambiguous shortcut never fires.
    menu->addAction(tr("Duplicate") + QStringLiteral("\tCtrl+D"), this,
                    [this, slideId] { duplicateSlide(slideId); });
    menu->addSeparator();
    QAction *up = menu->addAction(tr("Move Up"), this, [this, slideId] {
        if (const std::optional<qsizetype> index = indexOf(slideId))
            moveSlide(*index, *index - 1);
    });
    // The enabled states are fixed when the menu is built: with 4 slides, Move Up is disabled at
    // index 0 and Move Down at index 3.
    up->setEnabled(*found > 0);
    QAction *down = menu->addAction(tr("Move Down"), this, [this, slideId] {
        if (const std::optional<qsizetype> index = indexOf(slideId))
            moveSlide(*index, *index + 1);
    });
    down->setEnabled(*found < count - 1);
    menu->addSeparator();
    menu->addAction(tr("Delete"), this, [this, slideId] { deleteSlide(slideId); });
    return menu;
}

void SlideNavigator::moveSlide(qsizetype from, qsizetype to)
{
    const QList<Slide> &slides = m_document->deck().slides;
    // The target is clamped into the deck: with 4 slides, moving from 3 to 4 gives 3, and from 0
    // to -1 gives 0. Both equal `from`, so nothing is edited. A `from` outside the deck gives
    // nullopt.
    const std::optional<qsizetype> dest = moveDestination(slides.size(), from, to);
    if (!dest || *dest == from)
        return;
    // The presentation state follows its slide by identifier.
    m_document->moveSlides({slides.at(from).id}, *dest);
}

void SlideNavigator::duplicateSlide(const QUuid &slideId)
{
    const std::optional<qsizetype> index = indexOf(slideId);
    if (!index)
        return;
    Slide copy = m_document->deck().slides.at(*index);
    // The copy gets a fresh id so the two slides can be told apart by identifier.
    copy.id = QUuid::createUuid();
    // Runs and results are kept by action: the copy's actions are its own.
    for (SlideAction &action : copy.actions)
        action.id = QUuid::createUuid();
    // The copy goes right after the original and becomes the current slide.
    m_document->insertSlides(*index + 1, {copy}, tr("Duplicate Slide"));
    if (*index + 1 != m_state->current())
        m_state->goTo(*index + 1, false);
}

void SlideNavigator::deleteSlide(const QUuid &slideId)
{
    const std::optional<qsizetype> index = indexOf(slideId);
    if (!index)
        return;
    // The current index is read before deleting. With 5 slides, current 3 and index 1 deleted, the
    // count becomes 4 and current moves to 2, staying on the same slide. Deleting index 4 while 4
    // is current leaves last at 3, so current goes to 3. Any other case is clamped to the new
    // count. An emptied deck gives last 0.
    const qint64 current = m_state->current();
    m_document->deleteSlides({slideId});
    const qint64 count = m_document->deck().slides.size();
    const qint64 last = std::max<qint64>(count - 1, 0);
    if (*index < current)
        m_state->goTo(std::min(current - 1, last), false);
    else if (current > last)
        m_state->goTo(last, false);
    else
        m_state->clamp(count);
}

void SlideNavigator::commitDrop(const QUuid &draggedId, const RowHit &hit)
{
    const QList<Slide> &slides = m_document->deck().slides;
    // Grouping wins over an edge hit. It needs a target other than the dragged slide, and both
    // slides must still be in the deck.
    if (hit.groupTarget && *hit.groupTarget != draggedId && indexOf(*hit.groupTarget) &&
        indexOf(draggedId)) {
        m_document->groupSlides(*hit.groupTarget, {draggedId});
        return;
    }
    if (hit.edge && hit.edge->id != draggedId) {
        // dropDestination gives the index after removal, and sectionIdForDrop gives the section
        // the slide joins, or none.
        if (const std::optional<qsizetype> dest = dropDestination(slides, draggedId, *hit.edge)) {
            m_document->dropSlides({draggedId}, *dest, sectionIdForDrop(slides, *hit.edge));
            return;
        }
    }
    // Nowhere to go: the drop still tidies the section headers.
    if (const std::optional<qsizetype> index = indexOf(draggedId))
        m_document->dropSlides({draggedId}, *index, slides.at(*index).sectionId);
}

} // namespace kestova
