#pragma once

#include "model/deck.h"
#include "ui/spring_animation.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace kestova {

class DeckDocument;
class OpacityFade;
class RevealOrderHeader;
class RowDrag;

// Where a dragged card would land: next to the card `id`, below it when
// `after`, above it otherwise.
struct LinkRevealDropTarget
{
    QUuid id;
    bool after = false;

    bool operator==(const LinkRevealDropTarget &) const = default;
};

// The cards with `dragged` moved next to the target card; nothing when either
// card is missing or they are the same.
std::optional<QList<SlideLink>> linksWithCardPlaced(const QList<SlideLink> &links,
                                                    const QUuid &dragged,
                                                    const LinkRevealDropTarget &target);

// "1 card", "3 cards".
QString cardCountText(qsizetype count);

// The order in which a decision slide reveals its cards, changed by dragging
// a card above or below another. While a card is dragged the list shows the
// order a drop would give; the numbers stay those of the stored order. A drop
// reorders the cards the document holds at that moment, so a card text edited
// meanwhile on the stage is kept.
class CardRevealOrder : public QWidget
{
    Q_OBJECT

public:
    class Row;

    explicit CardRevealOrder(DeckDocument *document, QWidget *parent = nullptr);

    void setSlide(const Slide &slide);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // Moves the card `dragged` next to the target; false when nothing changed.
    bool moveCard(const QUuid &dragged, const LinkRevealDropTarget &target);

    bool showsPlaceholder() const;
    RevealOrderHeader *header() const { return m_header; }
    QWidget *list() const { return m_list; }
    // The rows top to bottom as shown.
    QList<Row *> rows() const;
    Row *row(const QUuid &id) const;
    std::optional<LinkRevealDropTarget> dropTarget() const { return m_target; }
    // The rows glide into a new order on this spring.
    static constexpr Spring glideSpring{0.22, 0.85};
    bool isGliding() const;
    // The drop position under `point` (editor coordinates), never on `excluded`.
    std::optional<LinkRevealDropTarget> cardDropTarget(const QPoint &point,
                                                       const QUuid &excluded) const;

signals:
    void expandedChanged(bool expanded);

private:
    void rebuild();
    void placeRows();
    QList<SlideLink> displayOrder() const;
    void dragMoved(const QUuid &id, const QPoint &location);
    void dragDropped(const QUuid &id);
    void resetDrag();
    QColor accent() const;

    DeckDocument *m_document;
    Slide m_slide;
    bool m_expanded = false;
    bool m_built = false;
    std::optional<QUuid> m_dragged;
    std::optional<LinkRevealDropTarget> m_target;

    QLabel *m_placeholder;
    RevealOrderHeader *m_header;
    QWidget *m_list;
    QVBoxLayout *m_rowColumn;
    OpacityFade *m_listFade;
    QList<Row *> m_rows;
    QHash<Row *, QPointer<QVariantAnimation>> m_glides;
};

class CardRevealOrder::Row : public QWidget
{
    Q_OBJECT

public:
    Row(CardRevealOrder *editor, const SlideLink &card, qsizetype number);

    QUuid id() const { return m_id; }
    QString label() const { return m_label; }
    qsizetype number() const { return m_number; }
    RowDrag *drag() const { return m_drag; }

    QSize sizeHint() const override { return {160, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CardRevealOrder *m_editor;
    QUuid m_id;
    QString m_label;
    qsizetype m_number;
    RowDrag *m_drag;
};

} // namespace kestova
