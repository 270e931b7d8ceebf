#pragma once

// The undo steps of a document: each edit changes the deck at once and keeps
// only the versions it replaced, so that undo and redo swap them back.

#include "document/deck_change.h"
#include "document/deck_document.h"
#include "model/deck.h"

#include <QList>
#include <QUndoCommand>
#include <QUuid>

#include <functional>
#include <memory>

namespace kestova {

qsizetype slideIndex(const QList<Slide> &slides, const QUuid &slideId);
// The places of the named slides that are in the deck, ascending, each once.
QList<qsizetype> slideIndices(const QList<Slide> &slides, const QList<QUuid> &slideIds);

// A slide's image file name names the bytes it was stored with, and a save
// keeps a name that is there without hashing the bytes again. So the name
// follows the bytes: bytes that changed or went take it away (the save names
// them afresh), and a name changed without the bytes is not taken.
void keepImageNameWithItsBytes(const Slide &before, Slide &after);
// A slide that comes from elsewhere has no name of this document for its
// bytes. A name without bytes stays: it is the only hold on a file that
// was missing, a link or unreadable when the deck was read.
void dropImageNameOfNewBytes(Slide &slide);

// The deck's own fields compared, its slides left out.
bool sameFields(Deck &live, const Deck &fields);
// Exchanges the deck's own fields with `fields`, which holds no slides.
void swapFields(Deck &live, Deck &fields);

// Gathers what a step touched while it runs.
class ChangeCollector
{
public:
    void inserted(const QUuid &id) { m_change.slidesInserted.append(id); }
    void removed(const QUuid &id) { m_change.slidesRemoved.append(id); }
    void changed(const QUuid &id) { m_change.slidesChanged.append(id); }
    void moved() { m_change.slidesMoved = true; }
    void deckFields() { m_change.deckFieldsChanged = true; }
    void wholeDeck() { m_change.wholeDeck = true; }

    DeckChange result(DeckChange::Cause cause) const;

private:
    DeckChange m_change;
};

// One change of the slide list. Each keeps only the slide it moves out of the
// list (a removed slide, or the other version of a changed one), so that a
// step costs about the size of the slides it touched.
struct SlideOp
{
    enum class Kind { insert, remove, swap, move };

    Kind kind = Kind::swap;
    qsizetype index = 0; // for a move: where it starts
    qsizetype to = 0;    // for a move: where it ends
    Slide slide;         // while out of the list

    // Runs the change forwards or takes it back.
    void apply(QList<Slide> &slides, bool forward, ChangeCollector &collector);
};

// One undo step: changes of the slide list, and the deck's own fields or the
// whole deck, each held as the version not in the document. The document is
// already changed when the step is pushed, so its first redo() only
// announces.
class DeckStepCommand : public QUndoCommand
{
public:
    enum class DeckPart { none, fields, whole };

    DeckStepCommand(DeckDocument *document, DeckCommandId kind, const QString &actionName,
                    QString mergeKey, QList<SlideOp> ops, const ChangeCollector &firstChange);
    DeckStepCommand(DeckDocument *document, DeckCommandId kind, const QString &actionName,
                    QString mergeKey, DeckPart part, Deck other,
                    const ChangeCollector &firstChange);

    int id() const override { return m_mergeKey.isEmpty() ? -1 : static_cast<int>(m_kind); }

    bool mergeWith(const QUndoCommand *other) override;

    // Changes every version of a slide the step holds.
    void changeSlides(const std::function<void(Slide &)> &change);

    void undo() override { apply(false, DeckChange::Cause::undo); }
    void redo() override;

private:
    bool canMerge(const DeckStepCommand &next) const;
    // Whether the stack, which runs a new step's first redo() before it
    // looks for a step to merge with, will merge this step into the one
    // before it: a step with the same merge key that is not the saved one.
    bool mergesIntoPrevious() const;
    // Both steps change the same slides in place and nothing else.
    bool sameSlidesChanged(const DeckStepCommand &next) const;
    bool endsWhereItBegan();
    void apply(bool forward, DeckChange::Cause cause);

    DeckDocument *m_document;
    DeckCommandId m_kind;
    QString m_mergeKey;
    QList<SlideOp> m_ops;
    DeckPart m_part = DeckPart::none;
    // The other version of the deck's fields or of the whole deck; none for
    // a step that changes slides only.
    std::unique_ptr<Deck> m_deck;
    // What the edit itself changed, until its first redo() announces it.
    std::unique_ptr<ChangeCollector> m_firstChange;
};

// Changes the document's slide list at once and records each change for the
// undo step that the document pushes afterwards.
class StepBuilder
{
public:
    explicit StepBuilder(DeckDocument *document) : m_document(document) {}

    const QList<Slide> &slides() const { return m_document->m_deck.slides; }

    void insert(qsizetype index, Slide slide)
    {
        run({.kind = SlideOp::Kind::insert, .index = index, .slide = std::move(slide)});
    }
    void remove(qsizetype index) { run({.kind = SlideOp::Kind::remove, .index = index}); }
    void move(qsizetype from, qsizetype to)
    {
        if (from != to)
            run({.kind = SlideOp::Kind::move, .index = from, .to = to});
    }
    // Changes the slide at `index` in place; its identity stays. False when
    // the change changes nothing.
    bool change(qsizetype index, const std::function<void(Slide &)> &change);
    // Moves the slides at the ascending `indices` so that they stand together,
    // in their order, from `to` on.
    void moveTogether(const QList<qsizetype> &indices, qsizetype to);
    // Section headers without a member become plain slides.
    void tidySections();

    // Pushes the recorded changes as one step; false when there were none.
    bool push(DeckCommandId kind, const QString &actionName, const QString &mergeKey = QString());

private:
    void run(SlideOp op)
    {
        op.apply(m_document->m_deck.slides, true, m_collector);
        m_ops.append(std::move(op));
    }

    DeckDocument *m_document;
    QList<SlideOp> m_ops;
    ChangeCollector m_collector;
};

} // namespace kestova
