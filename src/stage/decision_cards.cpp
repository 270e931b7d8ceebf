/*
 * Implements the decision-card rules over a slide's list of SlideLink: colours from a card's own
 * hex or the accent, the column count for a grid width, the reordered list shown during a drag,
 * the hit test for a drop, and the card edits. Each edit calls SlideBinding::edit with a
 * translated undo name and a lambda that looks the card up by identifier inside the slide it
 * receives, so a card removed in the meantime leaves the slide as it was. LinkFieldBinding works
 * the same way for each read and write, writing through writeField under a key made of card and
 * field.
 */
#include "decision_cards.h"

#include "model/colors.h"
#include "model/deck_json.h"
#include "ui/color_tokens.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace kestova {

namespace {

QString tr(const char *text)
{
    // Translated under the "DecisionsLayout" context, so these undo names share that class's
    // translations.
    return QCoreApplication::translate("DecisionsLayout", text);
}

SlideLink *findLink(QList<SlideLink> &links, const QUuid &id)
{
    // The pointer points into the list itself; it stays usable only while the list is not resized.
    // Nothing is found when no card has the identifier.
    const auto found = std::find_if(links.begin(), links.end(),
                                    [&id](const SlideLink &link) { return link.id == id; });
    return found == links.end() ? nullptr : &*found;
}

} // namespace

CardColors cardColors(const SlideLink &link, const QColor &accent, const ThemeStyle &theme)
{
    CardColors colors;
    // A fill hex that does not parse falls back to the accent, like a card without one.
    colors.fill = link.fillHex ? colorFromHex(*link.fillHex).value_or(accent) : accent;
    if (link.filled) {
        colors.filledFill = colors.fill;
        // A fill text that does not parse falls back to the primary text of
        // the user interface the slide is drawn in.
        const QColor platformPrimary = primaryTextColor().resolved(theme.theme == Theme::dark);
        colors.text =
            contrastingTextColor(link.fillHex ? link.fillHex : hexString(accent), platformPrimary);
        colors.arrow = colors.text;
    } else {
        colors.text = theme.primaryText;
        colors.arrow = colors.fill;
    }
    return colors;
}

CardGridColumns cardGridColumns(qreal width)
{
    using C = CardGridColumns;
    // Columns that fit at minimum width, spacing counted between them: width 700 gives floor(714 /
    // 234) = 3 columns of (700 − 28) / 3 = 224; width 100 gives 0, raised to 1 column 100 wide;
    // width 400 gives 1 column capped at 320.
    const int count =
        std::max(1, int(std::floor((width + C::spacing) / (C::minimumWidth + C::spacing))));
    return {count, std::min(C::maximumWidth, (width - C::spacing * (count - 1)) / count)};
}

std::optional<QList<SlideLink>> linksWithCardMoved(const QList<SlideLink> &links,
                                                   const QUuid &dragged, const QUuid &target)
{
    const auto indexOf = [&links](const QUuid &id) -> qsizetype {
        for (qsizetype i = 0; i < links.size(); ++i) {
            if (links[i].id == id)
                return i;
        }
        return -1;
    };
    const qsizetype from = indexOf(dragged);
    const qsizetype to = indexOf(target);
    if (from < 0 || to < 0 || from == to)
        return std::nullopt;
    // QList::move puts the item at index `to`: in [A, B, C, D], dragging A onto C moves 0 to 2 and
    // gives [B, C, A, D]; dragging D onto B moves 3 to 1 and gives [A, D, B, C].
    QList<SlideLink> moved = links;
    moved.move(from, to);
    return moved;
}

QList<SlideLink> displayedLinks(const QList<SlideLink> &links, const std::optional<QUuid> &dragged,
                                const std::optional<QUuid> &target)
{
    if (!dragged || !target)
        return links;
    // An identifier that is not in the list, or a card over itself, yields the stored order.
    return linksWithCardMoved(links, *dragged, *target).value_or(links);
}

std::optional<QUuid> dropTarget(const QHash<QUuid, QRectF> &frames, const QUuid &dragged,
                                const QPointF &location)
{
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        const QRectF &r = it.value();
        // Half-open test: a point on an edge shared by two frames belongs to one of them only.
        if (it.key() != dragged && r.left() <= location.x() && location.x() < r.right() &&
            r.top() <= location.y() && location.y() < r.bottom())
            return it.key();
    }
    return std::nullopt;
}

bool moveCard(const SlideBinding &editing, const QUuid &dragged, const QUuid &target)
{
    return editing.edit(tr("Move Option"), [&](Slide &slide) {
        // With no move possible the slide is left untouched inside the edit.
        if (auto moved = linksWithCardMoved(slide.links, dragged, target))
            slide.links = std::move(*moved);
    });
}

std::optional<QUuid> addOption(const SlideBinding &editing)
{
    SlideLink link = newSlideLink();
    link.label = QStringLiteral("New option");
    // The identifier is taken before the link is handed to the edit, so it can be returned
    // afterwards.
    const QUuid id = link.id;
    if (!editing.edit(tr("Add Option"), [&link](Slide &slide) { slide.links.append(link); }))
        return std::nullopt;
    return id;
}

bool removeCard(const SlideBinding &editing, const QUuid &linkId)
{
    return editing.edit(tr("Delete Option"), [&linkId](Slide &slide) {
        const auto found =
            std::find_if(slide.links.begin(), slide.links.end(),
                         [&linkId](const SlideLink &link) { return link.id == linkId; });
        if (found != slide.links.end())
            slide.links.erase(found);
    });
}

bool setTarget(const SlideBinding &editing, const QUuid &linkId, const Slide &target)
{
    // The text form is computed once, outside the edit lambda.
    const QString targetId = uuidText(target.id);
    return editing.edit(tr("Set Option Target"), [&](Slide &slide) {
        if (SlideLink *link = findLink(slide.links, linkId))
            link->targetId = targetId;
    });
}

bool clearTarget(const SlideBinding &editing, const QUuid &linkId)
{
    return editing.edit(tr("Clear Option Target"), [&linkId](Slide &slide) {
        if (SlideLink *link = findLink(slide.links, linkId))
            link->targetId.clear();
    });
}

QString LinkFieldBinding::read() const
{
    std::optional<Slide> slide = m_editing.slide();
    if (!slide)
        return {};
    const SlideLink *link = findLink(slide->links, m_linkId);
    if (!link)
        return {};
    return m_field == Field::label ? link->label : link->subtitle;
}

bool LinkFieldBinding::write(const QString &text) const
{
    // Keys such as "links/<id>/label" name one field of one card, so writes to different fields or
    // cards never share a key.
    const QString key =
        QStringLiteral("links/%1/%2")
            .arg(uuidText(m_linkId),
                 m_field == Field::label ? QStringLiteral("label") : QStringLiteral("subtitle"));
    return m_editing.writeField(key, [this, &text](Slide &slide) {
        if (SlideLink *link = findLink(slide.links, m_linkId))
            (m_field == Field::label ? link->label : link->subtitle) = text;
    });
}

std::optional<qsizetype> targetSlideIndex(const QList<Slide> &slides, const QString &targetId)
{
    // An empty target never matches, not even a slide whose identifier text would be empty.
    if (targetId.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < slides.size(); ++i) {
        // Linear scan; the first slide with equal text wins.
        if (uuidText(slides[i].id) == targetId)
            return i;
    }
    return std::nullopt;
}

} // namespace kestova
