#pragma once

#include "stage/slide_binding.h"
#include "ui/theme_style.h"

#include <QColor>
#include <QHash>
#include <QRectF>

#include <optional>

namespace kestova {

// The rules of decision cards, over a slide's cards and their identifiers:
// colours, the card grid's columns, the order shown while a card is dragged,
// and the edits of cards, each one undo step of the slide it names.

// At most this many cards: the "Add option" tile is offered below it.
constexpr qsizetype maxDecisionOptions = 9;

struct CardColors
{
    QColor fill;
    // The fill of a filled card; nothing for an unfilled one.
    std::optional<QColor> filledFill;
    QColor text;
    QColor arrow;

    bool operator==(const CardColors &) const = default;
};

// A card's fill is its own colour, else the accent; a filled card's texts
// contrast with its fill, an unfilled card's are the theme's.
CardColors cardColors(const SlideLink &link, const QColor &accent, const ThemeStyle &theme);

// The card grid of a given content width: as many columns as fit at 220 with
// 14 between them, each widened equally up to 320.
struct CardGridColumns
{
    static constexpr qreal spacing = 14;
    static constexpr qreal minimumWidth = 220;
    static constexpr qreal maximumWidth = 320;

    int count = 1;
    qreal width = 0;

    bool operator==(const CardGridColumns &) const = default;
};
CardGridColumns cardGridColumns(qreal width);

// The cards with `dragged` moved onto `target`: after the target when it comes
// from an earlier place, in the target's place when it comes from a later
// one. Nothing when either is missing or both are the same card.
std::optional<QList<SlideLink>> linksWithCardMoved(const QList<SlideLink> &links,
                                                   const QUuid &dragged, const QUuid &target);

// The order to show while `dragged` hovers over `target`; the stored order
// whenever either is absent or missing.
QList<SlideLink> displayedLinks(const QList<SlideLink> &links, const std::optional<QUuid> &dragged,
                                const std::optional<QUuid> &target);

// The card other than `dragged` whose frame holds `location` (lower edges
// inside, upper edges outside); nothing over a gap or the dragged card's slot.
std::optional<QUuid> dropTarget(const QHash<QUuid, QRectF> &frames, const QUuid &dragged,
                                const QPointF &location);

// Edits of the bound slide, one undo step each; false when nothing changed
// (the slide or the card is gone, or the card was already so).
bool moveCard(const SlideBinding &editing, const QUuid &dragged, const QUuid &target);
// Appends a card "New option" and returns its identifier.
std::optional<QUuid> addOption(const SlideBinding &editing);
bool removeCard(const SlideBinding &editing, const QUuid &linkId);
// Routes the card to `target`, written as its identifier in upper case.
bool setTarget(const SlideBinding &editing, const QUuid &linkId, const Slide &target);
bool clearTarget(const SlideBinding &editing, const QUuid &linkId);

// One text field of a card, found by the card's identifier on every read and
// write: a card that is gone reads empty and takes no writes. A typing run in
// one field of one card is one undo step.
class LinkFieldBinding
{
public:
    enum class Field { label, subtitle };

    LinkFieldBinding(SlideBinding editing, const QUuid &linkId, Field field)
        : m_editing(std::move(editing)), m_linkId(linkId), m_field(field)
    {}

    QString read() const;
    bool write(const QString &text) const;

private:
    SlideBinding m_editing;
    QUuid m_linkId;
    Field m_field;
};

inline LinkFieldBinding linkBinding(const SlideBinding &editing, const QUuid &linkId,
                                    LinkFieldBinding::Field field)
{
    return {editing, linkId, field};
}

// The deck slide a card routes to: the slide whose upper-case identifier
// text equals the stored target exactly.
std::optional<qsizetype> targetSlideIndex(const QList<Slide> &slides, const QString &targetId);

} // namespace kestova
