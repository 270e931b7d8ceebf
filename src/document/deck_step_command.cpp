// The undo steps of a document.
#include "deck_step_command.h"

#include <QSet>
#include <QUndoStack>

#include <algorithm>
#include <utility>

namespace kestova {

namespace {

// Image bytes still shared with the other slide are equal without reading
// them, and reading them would cost more than the rest of the slide.
bool sharesImageBytes(const Slide &a, const Slide &b)
{
    return a.imageData && b.imageData && a.imageData->constData() == b.imageData->constData() &&
           a.imageData->size() == b.imageData->size();
}

// Where both slides share their image bytes, the images are moved out so that the comparison skips
// them, and put back before returning; this is why the slides are taken by non-const reference.
bool sameSlide(Slide &a, Slide &b)
{
    if (!sharesImageBytes(a, b))
        return a == b;
    auto imageA = std::exchange(a.imageData, std::nullopt);
    auto imageB = std::exchange(b.imageData, std::nullopt);
    const bool same = a == b;
    a.imageData = std::move(imageA);
    b.imageData = std::move(imageB);
    return same;
}

} // namespace

qsizetype slideIndex(const QList<Slide> &slides, const QUuid &slideId)
{
    for (qsizetype i = 0; i < slides.size(); ++i) {
        if (slides.at(i).id == slideId)
            return i;
    }
    return -1;
}

QList<qsizetype> slideIndices(const QList<Slide> &slides, const QList<QUuid> &slideIds)
{
    // Repeated ids count once, so the scan stops when each distinct id has been placed: ids {a, b,
    // a} over slides [x, a, b, c] give 1 and 2 without reading c.
    const QSet<QUuid> wanted(slideIds.cbegin(), slideIds.cend());
    QList<qsizetype> indices;
    for (qsizetype i = 0; i < slides.size() && indices.size() < wanted.size(); ++i) {
        if (wanted.contains(slides.at(i).id))
            indices.append(i);
    }
    return indices;
}

void keepImageNameWithItsBytes(const Slide &before, Slide &after)
{
    // Different bytes lose the name. With the same bytes, a name the edit kept or changed becomes
    // the earlier one again, while a name the edit took away stays away.
    if (!sharesImageBytes(before, after) && before.imageData != after.imageData)
        after.imageFile.reset();
    else if (after.imageFile)
        after.imageFile = before.imageFile;
}

void dropImageNameOfNewBytes(Slide &slide)
{
    if (slide.imageData)
        slide.imageFile.reset();
}

bool sameFields(Deck &live, const Deck &fields)
{
    // With its slides moved out, `live` compares as having an empty list, so `fields` matches only
    // while its own list is empty.
    QList<Slide> slides = std::exchange(live.slides, {});
    const bool same = live == fields;
    live.slides = std::move(slides);
    return same;
}

void swapFields(Deck &live, Deck &fields)
{
    // The second swap sends each slide list back, so only the fields change hands.
    std::swap(live, fields);
    std::swap(live.slides, fields.slides);
}

DeckChange ChangeCollector::result(DeckChange::Cause cause) const
{
    DeckChange change = m_change;
    change.cause = cause;
    // A slide that came or went in this step is announced as such only.
    QList<QUuid> changed;
    // For example, changed [a, b, a] with b inserted gives [a].
    for (const QUuid &id : std::as_const(change.slidesChanged)) {
        if (!changed.contains(id) && !change.slidesInserted.contains(id) &&
            !change.slidesRemoved.contains(id)) {
            changed.append(id);
        }
    }
    change.slidesChanged = std::move(changed);
    return change;
}

void SlideOp::apply(QList<Slide> &slides, bool forward, ChangeCollector &collector)
{
    switch (kind) {
    case Kind::insert:
    case Kind::remove:
        // An insert run forwards and a remove run backwards both put the held slide into the list
        // and leave an empty Slide held; in the other two cases the slide is taken out and held.
        if ((kind == Kind::insert) == forward) {
            collector.inserted(slide.id);
            slides.insert(index, std::exchange(slide, Slide()));
        } else {
            slide = slides.takeAt(index);
            collector.removed(slide.id);
        }
        break;
    case Kind::swap:
        std::swap(slides[index], slide);
        collector.changed(slides.at(index).id);
        break;
    case Kind::move:
        if (forward)
            slides.move(index, to);
        else
            slides.move(to, index);
        collector.moved();
        break;
    }
}

DeckStepCommand::DeckStepCommand(DeckDocument *document, DeckCommandId kind,
                                 const QString &actionName, QString mergeKey, QList<SlideOp> ops,
                                 const ChangeCollector &firstChange)
    : QUndoCommand(actionName), m_document(document), m_kind(kind), m_mergeKey(std::move(mergeKey)),
      m_ops(std::move(ops)), m_firstChange(std::make_unique<ChangeCollector>(firstChange))
{}

DeckStepCommand::DeckStepCommand(DeckDocument *document, DeckCommandId kind,
                                 const QString &actionName, QString mergeKey, DeckPart part,
                                 Deck other, const ChangeCollector &firstChange)
    : DeckStepCommand(document, kind, actionName, std::move(mergeKey), {}, firstChange)
{
    m_part = part;
    m_deck = std::make_unique<Deck>(std::move(other));
}

// The stack deletes `next`. This step's swaps at the same places, and its fields or deck, still
// hold the state from before the run; when the document is back at that state, the stack drops
// this step too.
bool DeckStepCommand::mergeWith(const QUndoCommand *other)
{
    const auto *next = dynamic_cast<const DeckStepCommand *>(other);
    if (!next || !canMerge(*next))
        return false;
    // This step keeps the versions from before the run; the document holds
    // the newest.
    setObsolete(endsWhereItBegan());
    return true;
}

void DeckStepCommand::changeSlides(const std::function<void(Slide &)> &change)
{
    // Move ops and inserts already run hold an empty Slide, so `change` must accept one.
    for (SlideOp &op : m_ops)
        change(op.slide);
    if (m_deck) {
        for (Slide &slide : m_deck->slides)
            change(slide);
    }
}

void DeckStepCommand::redo()
{
    // The document has already changed, so the first call only announces, and clearing
    // m_firstChange makes each later redo apply the step.
    if (m_firstChange) {
        DeckChange change = m_firstChange->result(DeckChange::Cause::edit);
        m_firstChange.reset();
        // The stack runs redo before it tries the merge, so the announcement can already tell
        // whether the merge will happen.
        change.merged = mergesIntoPrevious();
        m_document->announce(change);
        return;
    }
    apply(true, DeckChange::Cause::redo);
}

bool DeckStepCommand::canMerge(const DeckStepCommand &next) const
{
    return next.m_kind == m_kind && next.m_mergeKey == m_mergeKey && next.m_part == m_part &&
           sameSlidesChanged(next);
}

bool DeckStepCommand::mergesIntoPrevious() const
{
    // This follows the stack's own rule: id -1 never merges, nothing lies before index 0, and the
    // saved step is not merged into. During push the index has not yet passed this step, so
    // command(index - 1) is the top.
    const QUndoStack &stack = m_document->m_undoStack;
    const int index = stack.index();
    if (id() == -1 || index == 0 || index == stack.cleanIndex())
        return false;
    const auto *previous = dynamic_cast<const DeckStepCommand *>(stack.command(index - 1));
    return previous && previous->id() == id() && previous->canMerge(*this);
}

bool DeckStepCommand::sameSlidesChanged(const DeckStepCommand &next) const
{
    // Two one-swap steps at place 3 match; steps at places 3 and 4 do not. Two steps without ops
    // match, which leaves kind, key and part to decide.
    if (next.m_ops.size() != m_ops.size())
        return false;
    for (qsizetype i = 0; i < m_ops.size(); ++i) {
        if (m_ops[i].kind != SlideOp::Kind::swap || next.m_ops[i].kind != SlideOp::Kind::swap ||
            m_ops[i].index != next.m_ops[i].index) {
            return false;
        }
    }
    return true;
}

bool DeckStepCommand::endsWhereItBegan()
{
    Deck &live = m_document->m_deck;
    if (m_part == DeckPart::whole)
        return live == *m_deck;
    if (m_part == DeckPart::fields && !sameFields(live, *m_deck))
        return false;
    // After canMerge every op here is a swap, so op.index names the slide whose earlier version
    // op.slide holds.
    return std::all_of(m_ops.begin(), m_ops.end(),
                       [&live](SlideOp &op) { return sameSlide(live.slides[op.index], op.slide); });
}

void DeckStepCommand::apply(bool forward, DeckChange::Cause cause)
{
    Deck &live = m_document->m_deck;
    ChangeCollector collector;
    if (m_part == DeckPart::whole) {
        std::swap(live, *m_deck);
        collector.wholeDeck();
    } else if (m_part == DeckPart::fields) {
        swapFields(live, *m_deck);
        collector.deckFields();
    }
    if (forward) {
        for (SlideOp &op : m_ops)
            op.apply(live.slides, true, collector);
    } else {
        // Ops run last to first, so each op is undone on the list it left: after an insert at 0
        // and a move from 0 to 2, the move is undone before slide 0 comes out.
        for (auto op = m_ops.rbegin(); op != m_ops.rend(); ++op)
            op->apply(live.slides, false, collector);
    }
    m_document->announce(collector.result(cause));
}

bool StepBuilder::change(qsizetype index, const std::function<void(Slide &)> &change)
{
    Slide &live = m_document->m_deck.slides[index];
    Slide after = live;
    change(after);
    // This keeps the edit from changing which slide this is.
    after.id = live.id;
    keepImageNameWithItsBytes(live, after);
    if (sameSlide(live, after))
        return false;
    run({.kind = SlideOp::Kind::swap, .index = index, .slide = std::move(after)});
    return true;
}

void StepBuilder::moveTogether(const QList<qsizetype> &indices, qsizetype to)
{
    // Moves shift places, so each slide is looked up again by id.
    QList<QUuid> ids;
    for (qsizetype index : indices)
        ids.append(slides().at(index).id);
    // Slides moving towards the end go first, the last of them first, so
    // that each move leaves the places already filled alone; then the ones
    // moving towards the start, the first of them first.
    for (qsizetype j = ids.size() - 1; j >= 0; --j) {
        // For example, slides [a, b, c, d, e], indices [0, 1] and to 3: b goes to 4, then a goes
        // to 3, giving [c, d, e, a, b].
        if (indices[j] < to + j)
            move(slideIndex(slides(), ids[j]), to + j);
    }
    for (qsizetype j = 0; j < ids.size(); ++j) {
        if (indices[j] >= to + j)
            move(slideIndex(slides(), ids[j]), to + j);
    }
}

void StepBuilder::tidySections()
{
    QSet<QUuid> used;
    for (const Slide &slide : slides()) {
        if (slide.sectionId)
            used.insert(*slide.sectionId);
    }
    for (qsizetype i = 0; i < slides().size(); ++i) {
        if (slides().at(i).isSection && !used.contains(slides().at(i).id))
            change(i, [](Slide &slide) { slide.isSection = false; });
    }
}

bool StepBuilder::push(DeckCommandId kind, const QString &actionName, const QString &mergeKey)
{
    if (m_ops.isEmpty())
        return false;
    // The stack's push runs the step's first redo, which only announces.
    m_document->m_undoStack.push(new DeckStepCommand(m_document, kind, actionName, mergeKey,
                                                     std::exchange(m_ops, {}), m_collector));
    return true;
}

} // namespace kestova
