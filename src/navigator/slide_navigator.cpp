#include "navigator/slide_navigator.h"

#include "document/deck_document.h"
#include "model/colors.h"
#include "navigator/slide_list_model.h"
#include "navigator/slide_row_delegate.h"
#include "presentation/presentation_state.h"
#include "resources/symbol_icons.h"
#include "stage/layout_picker_row.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"
#include "ui/screen_fit.h"
#include "ui/section_caption.h"
#include "ui/spring_animation.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace kestova {

namespace {

QColor hoverFill(const QWidget *widget)
{
    QColor color = accentBackgroundColor().resolved(widget);
    color.setAlphaF(float(color.alphaF() * 0.6));
    return color;
}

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
        if (showsFocusRing(this))
            paintFocusRing(painter, this, rect(), 5);
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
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

bool hovered(const QWidget &widget)
{
    return widget.underMouse() || widget.testAttribute(Qt::WA_UnderMouse);
}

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

constexpr SlideLayout allLayouts[] = {SlideLayout::regular, SlideLayout::callout,
                                      SlideLayout::decisions, SlideLayout::web, SlideLayout::image};

// The drop indicator follows its edge briskly, a dropped row settles a
// little slower, and a closing rename field fades without overshoot.
constexpr Spring indicatorSpring{0.12, 0.85};
constexpr Spring settleSpring{0.22, 0.85};
constexpr Spring renameSpring{0.15, 1.0};

qreal between(qreal from, qreal to, qreal progress)
{
    return from + (to - from) * progress;
}

QRectF between(const QRectF &from, const QRectF &to, qreal progress)
{
    return QRectF(
        between(from.left(), to.left(), progress), between(from.top(), to.top(), progress),
        between(from.width(), to.width(), progress), between(from.height(), to.height(), progress));
}

// A layer above the rows, transparent for the mouse, that its list paints.
class MotionLayer : public QWidget
{
public:
    MotionLayer(QWidget *parent, std::function<void(QPainter &)> paint)
        : QWidget(parent), m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("dragOverlay"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

// The floating copy of a row: the row on a translucent material, enlarged
// and shadowed as far as it is lifted (`lift` from 0 to 1).
void paintGhost(QPainter &painter, QRectF rect, qreal lift, const QModelIndex &index,
                const QWidget *widget)
{
    if (lift > 0) {
        const QPointF centre = rect.center();
        rect.setSize(rect.size() * (1 + 0.02 * lift));
        rect.moveCenter(centre);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(30 * lift)));
        painter.drawRoundedRect(rect.translated(0, 3).adjusted(-2, -1, 2, 3), 8, 8);
    }
    QColor material = surfaceColor().resolved(widget);
    material.setAlphaF(0.85f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(material);
    painter.drawRoundedRect(rect, SlideRowDelegate::cornerRadius, SlideRowDelegate::cornerRadius);
    SlideRowDelegate::paintRow(&painter, rect, index, widget, false);
}

} // namespace

SlideListView::SlideListView(SlideNavigator *navigator, SlideListModel *model, QWidget *parent)
    : QListView(parent), m_navigator(navigator), m_model(model)
{
    setModel(model);
    setItemDelegate(new SlideRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    setMouseTracking(true);
    // A tap takes the focus itself (see SlideNavigator::rowTapped), never
    // on a press: a tap beside an open rename field must not end the rename.
    setFocusPolicy(Qt::NoFocus);
    setViewportMargins(0, 4, 0, 4);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    m_overlay = new MotionLayer(viewport(), [this](QPainter &painter) { paintOverlay(painter); });
    m_overlay->hide();

    m_indicatorMotion = new QVariantAnimation(this);
    useSpring<indicatorSpring>(*m_indicatorMotion);
    m_indicatorMotion->setEndValue(0.0);
    connect(m_indicatorMotion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &shift) {
                m_indicatorShift = shift.toReal();
                m_overlay->update();
            });

    m_settleMotion = new QVariantAnimation(this);
    useSpring<settleSpring>(*m_settleMotion);
    m_settleMotion->setStartValue(0.0);
    m_settleMotion->setEndValue(1.0);
    connect(m_settleMotion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &progress) {
                m_settleProgress = progress.toReal();
                m_overlay->update();
            });
    connect(m_settleMotion, &QVariantAnimation::finished, this, &SlideListView::finishSettling);

    m_renameFade = new QVariantAnimation(this);
    useSpring<renameSpring>(*m_renameFade);
    m_renameFade->setStartValue(0.0);
    m_renameFade->setEndValue(1.0);
    connect(m_renameFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &progress) {
        m_renameFadeProgress = progress.toReal();
        m_overlay->update();
    });
    connect(m_renameFade, &QVariantAnimation::finished, this, &SlideListView::finishRenameFade);
}

std::optional<qreal> SlideListView::indicatorTarget() const
{
    if (!m_dragId || !m_hit.edge)
        return std::nullopt;
    const QRect anchor = rowRectOf(m_hit.edge->id);
    if (anchor.isEmpty())
        return std::nullopt;
    return m_hit.edge->side == SlideDropEdge::Side::top ? anchor.top() : anchor.bottom() + 1;
}

std::optional<qreal> SlideListView::indicatorY() const
{
    const std::optional<qreal> target = indicatorTarget();
    if (!target)
        return std::nullopt;
    return *target + m_indicatorShift;
}

bool SlideListView::isAnimating() const
{
    return m_indicatorMotion->state() == QAbstractAnimation::Running ||
           m_settleMotion->state() == QAbstractAnimation::Running ||
           m_renameFade->state() == QAbstractAnimation::Running;
}

void SlideListView::setHit(const RowHit &hit)
{
    if (hit.edge == m_hit.edge) {
        m_hit = hit;
        return;
    }
    // A shown indicator springs from where it stands to the new edge; one
    // that appears starts right there.
    const std::optional<qreal> before = indicatorY();
    m_hit = hit;
    const std::optional<qreal> target = indicatorTarget();
    m_indicatorMotion->stop();
    m_indicatorShift = 0;
    if (before && target && *before != *target) {
        m_indicatorMotion->setStartValue(*before - *target);
        m_indicatorMotion->start();
    }
}

bool SlideListView::dragLifted() const
{
    const QPoint offset = m_dragPos - *m_pressPos;
    return std::abs(offset.x()) > 3 || std::abs(offset.y()) > 3;
}

void SlideListView::settle(const QUuid &slideId, const QRectF &from, bool lifted)
{
    m_settlingId = slideId;
    m_settleFrom = from;
    m_settleLifted = lifted;
    m_settleProgress = 0;
    if (rowRectOf(slideId).isEmpty()) {
        finishSettling();
        return;
    }
    updateOverlay();
    m_settleMotion->start();
}

void SlideListView::finishSettling()
{
    m_settleMotion->stop();
    m_settlingId.reset();
    m_model->setDraggedId(std::nullopt);
    updateOverlay();
}

void SlideListView::finishRenameFade()
{
    m_renameFade->stop();
    m_renameImage = QPixmap();
    updateOverlay();
}

void SlideListView::updateOverlay()
{
    if (!m_dragId && !m_settlingId && m_renameImage.isNull()) {
        m_overlay->hide();
        return;
    }
    m_overlay->setGeometry(viewport()->rect());
    m_overlay->show();
    m_overlay->raise();
    m_overlay->update();
}

void SlideListView::paintOverlay(QPainter &painter)
{
    if (!m_renameImage.isNull()) {
        painter.setOpacity(1 - std::clamp<qreal>(m_renameFadeProgress, 0, 1));
        painter.drawPixmap(m_renameRect, m_renameImage);
        painter.setOpacity(1);
    }
    if (m_dragId) {
        if (const std::optional<int> row = m_model->rowOf(*m_dragId)) {
            const QPoint offset = m_dragPos - *m_pressPos;
            paintGhost(painter, QRectF(m_dragStartRect).translated(offset), dragLifted() ? 1 : 0,
                       m_model->index(*row), this);
        }
    } else if (m_settlingId) {
        paintSettlingRow(painter);
    }
    // The indicator lies above the floating copy, which would hide it.
    if (const std::optional<qreal> y = indicatorY()) {
        const Deck &deck = m_navigator->document()->deck();
        const bool indented = sectionIdForDrop(deck.slides, *m_hit.edge).has_value();
        const qreal left = indented ? 28 : 10;
        painter.fillRect(QRectF(left, *y - 1, m_overlay->width() - left - 10, 2),
                         accentColor(deck, primaryTextColor().resolved(this)));
    }
}

void SlideListView::paintSettlingRow(QPainter &painter)
{
    const std::optional<int> row = m_model->rowOf(*m_settlingId);
    const QRect place = rowRectOf(*m_settlingId);
    if (!row || place.isEmpty())
        return;
    // The copy flies to the row's place (overshooting with the spring) and
    // fades into the row's own look, which then takes over.
    const QModelIndex index = m_model->index(*row);
    const QRectF rect = between(m_settleFrom, QRectF(place), m_settleProgress);
    const qreal landed = std::clamp<qreal>(m_settleProgress, 0, 1);
    painter.setOpacity(1 - landed);
    paintGhost(painter, rect, m_settleLifted ? 1 - landed : 0, index, this);
    painter.setOpacity(landed);
    SlideRowDelegate::paintRow(&painter, rect, index, this,
                               index.data(SlideListModel::SelectedRole).toBool());
    painter.setOpacity(1);
}

QRect SlideListView::rowRectOf(const QUuid &slideId) const
{
    const std::optional<int> row = m_model->rowOf(slideId);
    if (!row)
        return {};
    const QModelIndex index = m_model->index(*row);
    return SlideRowDelegate::rowRect(visualRect(index), index);
}

std::optional<QUuid> SlideListView::rowIdAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || !SlideRowDelegate::rowRect(visualRect(index), index).contains(pos))
        return std::nullopt;
    return index.data(SlideListModel::IdRole).toUuid();
}

void SlideListView::updateHover(const QPoint &pos)
{
    m_model->setHoveredId(m_dragId ? std::nullopt : rowIdAt(pos));
}

void SlideListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A row still settling from the last drop lands at once.
    if (m_settlingId)
        finishSettling();
    m_pressPos = event->position().toPoint();
    m_pressId = rowIdAt(*m_pressPos);
}

void SlideListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second tap is judged by the tap rule, not by the platform's.
    mousePressEvent(event);
}

void SlideListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!m_pressPos || !m_pressId || !(event->buttons() & Qt::LeftButton)) {
        updateHover(pos);
        return;
    }
    if (!m_dragId) {
        if (QLineF(*m_pressPos, pos).length() < dragThreshold)
            return;
        m_dragId = m_pressId;
        m_dragStartRect = rowRectOf(*m_dragId);
        m_model->setHoveredId(std::nullopt);
        m_model->setDraggedId(m_dragId);
        grabKeyboard();
    }
    m_dragPos = pos;
    RowHit hit;
    const QModelIndex index = indexAt(pos);
    if (index.isValid()) {
        const QUuid id = index.data(SlideListModel::IdRole).toUuid();
        if (id != *m_dragId)
            hit = hitRow(SlideRowDelegate::rowRect(visualRect(index), index), id, pos);
    }
    setHit(hit);
    updateOverlay();
}

void SlideListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_dragId) {
        const QUuid dragged = *m_dragId;
        const RowHit hit = m_hit;
        const QRectF floating = QRectF(m_dragStartRect).translated(m_dragPos - *m_pressPos);
        const bool lifted = dragLifted();
        stopDragging();
        m_navigator->commitDrop(dragged, hit);
        settle(dragged, floating, lifted);
        return;
    }
    const std::optional<QUuid> pressed = m_pressId;
    m_pressPos.reset();
    m_pressId.reset();
    if (pressed && rowIdAt(event->position().toPoint()) == pressed)
        m_navigator->rowTapped(*pressed);
}

void SlideListView::stopDragging()
{
    if (m_dragId)
        releaseKeyboard();
    setHit({});
    m_dragId.reset();
    m_pressPos.reset();
    m_pressId.reset();
}

void SlideListView::cancelDrag()
{
    stopDragging();
    m_model->setDraggedId(std::nullopt);
    updateOverlay();
}

void SlideListView::leaveEvent(QEvent *event)
{
    m_model->setHoveredId(std::nullopt);
    QListView::leaveEvent(event);
}

void SlideListView::keyPressEvent(QKeyEvent *event)
{
    if (m_dragId && event->key() == Qt::Key_Escape) {
        cancelDrag();
        return;
    }
    QListView::keyPressEvent(event);
}

bool SlideListView::event(QEvent *event)
{
    // A drag that ends without a release changes nothing.
    if (m_dragId && (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide ||
                     event->type() == QEvent::UngrabMouse))
        cancelDrag();
    return QListView::event(event);
}

void SlideListView::contextMenuEvent(QContextMenuEvent *event)
{
    const std::optional<QUuid> id = rowIdAt(event->pos());
    if (!id)
        return;
    QMenu *menu = m_navigator->contextMenu(*id, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void SlideListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                const QList<int> &roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A row's height follows its section flags, which an edit may change.
    scheduleDelayedItemsLayout();
}

QLineEdit *SlideListView::renameField() const
{
    return viewport()->findChild<QLineEdit *>(QStringLiteral("renameField"));
}

void SlideListView::commitRename()
{
    if (QLineEdit *field = renameField(); field && field->isVisible()) {
        commitData(field);
        closeEditor(field, QAbstractItemDelegate::NoHint);
    }
}

bool SlideListView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool opened = QListView::edit(index, trigger, event);
    // The new field must not show through the old one's fading copy.
    if (opened)
        finishRenameFade();
    return opened;
}

void SlideListView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The field fades out over the row, which already shows the outcome.
    if (isVisible() && editor->isVisible()) {
        m_renameImage = editor->grab();
        m_renameRect = editor->geometry();
        m_renameFadeProgress = 0;
        m_renameFade->stop();
        m_renameFade->start();
    }
    editor->setObjectName(QString());
    QListView::closeEditor(editor, hint);
    m_navigator->renameEnded();
    updateOverlay();
}

SlideNavigator::SlideNavigator(PresentationState *state, DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_state(state), m_document(document),
      m_model(new SlideListModel(document, this))
{
    setObjectName(QStringLiteral("slideNavigator"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, subtleFillColor().resolved(this));
    setPalette(palette);
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_clock = [timer] { return timer->elapsed(); };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Deck header.
    auto *header = new FilledBar(
        [this] {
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

    m_list = new SlideListView(this, m_model);
    column->addWidget(m_list, 1);

    // Footer with the new-slide control.
    auto *footer = new FilledBar({}, 0, true);
    footer->setFill(
        [this, footer] { return hovered(*footer) ? hoverFill(this) : QColor(Qt::transparent); });
    footer->setObjectName(QStringLiteral("newSlideFooter"));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 12, 0);
    footerRow->setSpacing(0);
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
    connect(newSlide, &QAbstractButton::clicked, this,
            [this] { insertNewSlide(SlideLayout::regular); });
    auto *divider = new QWidget;
    divider->setFixedSize(1, 18);
    divider->setAutoFillBackground(true);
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
    connect(m_state, &PresentationState::currentChanged, m_model, [this] {
        m_model->setCurrent(m_state->current());
        // Once the list holds the rows of the change that moved it.
        QTimer::singleShot(0, this, &SlideNavigator::scrollToCurrent);
    });
    m_model->setCurrent(m_state->current());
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
    if (current < 0 || current >= slides.size())
        return;
    if (const std::optional<int> row = m_model->rowOf(slides.at(current).id))
        m_list->scrollTo(m_model->index(*row));
}

void SlideNavigator::updateHeader()
{
    m_header->update();
    const QString name = deckDisplayName();
    m_header->setAccessibleName(name);
}

QString SlideNavigator::deckDisplayName() const
{
    return kestova::deckDisplayName(m_document->deck(), m_document->path());
}

void SlideNavigator::setInspectorFocus(InspectorFocus focus)
{
    m_focus = focus;
    m_model->setSlideFocused(focus == InspectorFocus::slide);
    m_header->update();
    m_hideButton->update();
    const auto buttons = m_header->findChildren<QWidget *>();
    for (QWidget *child : buttons)
        child->update();
}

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
    const bool doubleTap = last != m_lastTap.cend() && now - *last < doubleTapMilliseconds;
    m_lastTap.insert(slideId, now);
    if (doubleTap) {
        beginRename(slideId);
        return;
    }
    if (m_renamingId && *m_renamingId != slideId)
        m_list->commitRename();
    if (m_renamingId == slideId)
        return;
    // A tap takes the keyboard focus, as in any list: the keys typed next,
    // Control with an arrow among them, no longer go to the field typed in
    // before.
    m_list->setFocus(Qt::MouseFocusReason);
    const std::optional<qsizetype> index = indexOf(slideId);
    if (!index)
        return;
    if (*index != m_state->current())
        m_state->goTo(*index, false);
    emit inspectorFocusRequested(InspectorFocus::slide);
}

void SlideNavigator::beginRename(const QUuid &slideId)
{
    if (m_renamingId)
        m_list->commitRename();
    const std::optional<int> row = m_model->rowOf(slideId);
    if (!row)
        return;
    m_renamingId = slideId;
    const QModelIndex index = m_model->index(*row);
    m_list->scrollTo(index);
    m_list->edit(index);
    if (QLineEdit *field = m_list->renameField())
        QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

void SlideNavigator::applyRename(const QUuid &slideId, const QString &draft)
{
    const QString title = trimmedTitle(draft);
    m_document->editSlide(
        slideId, [&title](Slide &slide) { slide.title = title; }, tr("Rename Slide"));
}

void SlideNavigator::insertNewSlide(SlideLayout layout)
{
    const qsizetype index = newSlideIndex(m_document->deck().slides.size(), m_state->current());
    m_document->insertSlides(index, {newSlide(layout)}, tr("New Slide"));
    if (index != m_state->current())
        m_state->goTo(index, false);
    emit newSlideInserted();
}

void SlideNavigator::openLayoutPicker()
{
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
        connect(row, &QAbstractButton::clicked, this, [this, layout, popover] {
            insertNewSlide(layout);
            popover->close();
        });
        stack->addWidget(row);
    }
    popover->setMinimumWidth(260);
    popover->adjustSize();
    m_popover = popover;
    const QRect anchor(m_chevron->mapToGlobal(QPoint(0, 0)), m_chevron->size());
    QRect above(QPoint(), popover->size());
    above.moveBottom(anchor.top() - 5);
    above.moveLeft(anchor.left() + anchor.width() / 2 - popover->width() / 2);
    popover->move(fitPopup(above, anchor, availableArea(m_chevron)).topLeft());
    popover->show();
}

QMenu *SlideNavigator::contextMenu(const QUuid &slideId, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const std::optional<qsizetype> found = indexOf(slideId);
    if (!found)
        return menu;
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
    copy.id = QUuid::createUuid();
    // Runs and results are kept by action: the copy's actions are its own.
    for (SlideAction &action : copy.actions)
        action.id = QUuid::createUuid();
    m_document->insertSlides(*index + 1, {copy}, tr("Duplicate Slide"));
    if (*index + 1 != m_state->current())
        m_state->goTo(*index + 1, false);
}

void SlideNavigator::deleteSlide(const QUuid &slideId)
{
    const std::optional<qsizetype> index = indexOf(slideId);
    if (!index)
        return;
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
    if (hit.groupTarget && *hit.groupTarget != draggedId && indexOf(*hit.groupTarget) &&
        indexOf(draggedId)) {
        m_document->groupSlides(*hit.groupTarget, {draggedId});
        return;
    }
    if (hit.edge && hit.edge->id != draggedId) {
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
