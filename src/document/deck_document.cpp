#include "deck_document.h"

#include <QHash>
#include <QSet>
#include <QSignalBlocker>
#include <QUndoCommand>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace kestova {

namespace {

qsizetype slideIndex(const QList<Slide> &slides, const QUuid &slideId)
{
    for (qsizetype i = 0; i < slides.size(); ++i) {
        if (slides.at(i).id == slideId)
            return i;
    }
    return -1;
}

// The places of the named slides that are in the deck, ascending, each once.
QList<qsizetype> slideIndices(const QList<Slide> &slides, const QList<QUuid> &slideIds)
{
    const QSet<QUuid> wanted(slideIds.cbegin(), slideIds.cend());
    QList<qsizetype> indices;
    for (qsizetype i = 0; i < slides.size() && indices.size() < wanted.size(); ++i) {
        if (wanted.contains(slides.at(i).id))
            indices.append(i);
    }
    return indices;
}

// Image bytes still shared with the other slide are equal without reading
// them, and reading them would cost more than the rest of the slide.
bool sharesImageBytes(const Slide &a, const Slide &b)
{
    return a.imageData && b.imageData && a.imageData->constData() == b.imageData->constData() &&
           a.imageData->size() == b.imageData->size();
}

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

// A slide's image file name names the bytes it was stored with, and a save
// keeps a name that is there without hashing the bytes again. So the name
// follows the bytes: bytes that changed or went take it away (the save names
// them afresh), and a name changed without the bytes is not taken.
void keepImageNameWithItsBytes(const Slide &before, Slide &after)
{
    if (!sharesImageBytes(before, after) && before.imageData != after.imageData)
        after.imageFile.reset();
    else if (after.imageFile)
        after.imageFile = before.imageFile;
}

// A slide that comes from elsewhere has no name of this document for its
// bytes. A name without bytes stays: it is the only hold on a file that
// was missing, a link or unreadable when the deck was read.
void dropImageNameOfNewBytes(Slide &slide)
{
    if (slide.imageData)
        slide.imageFile.reset();
}

// The deck's own fields compared, its slides left out.
bool sameFields(Deck &live, const Deck &fields)
{
    QList<Slide> slides = std::exchange(live.slides, {});
    const bool same = live == fields;
    live.slides = std::move(slides);
    return same;
}

// Exchanges the deck's own fields with `fields`, which holds no slides.
void swapFields(Deck &live, Deck &fields)
{
    std::swap(live, fields);
    std::swap(live.slides, fields.slides);
}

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

    DeckChange result(DeckChange::Cause cause) const
    {
        DeckChange change = m_change;
        change.cause = cause;
        // A slide that came or went in this step is announced as such only.
        QList<QUuid> changed;
        for (const QUuid &id : std::as_const(change.slidesChanged)) {
            if (!changed.contains(id) && !change.slidesInserted.contains(id) &&
                !change.slidesRemoved.contains(id)) {
                changed.append(id);
            }
        }
        change.slidesChanged = std::move(changed);
        return change;
    }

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
    void apply(QList<Slide> &slides, bool forward, ChangeCollector &collector)
    {
        switch (kind) {
        case Kind::insert:
        case Kind::remove:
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
};

} // namespace

// One undo step: changes of the slide list, and the deck's own fields or the
// whole deck, each held as the version not in the document. The document is
// already changed when the step is pushed, so its first redo() only
// announces.
class DeckStepCommand : public QUndoCommand
{
public:
    enum class DeckPart { none, fields, whole };

    DeckStepCommand(DeckDocument *document, DeckCommandId kind, const QString &actionName,
                    QString mergeKey, QList<SlideOp> ops, const ChangeCollector &firstChange)
        : QUndoCommand(actionName), m_document(document), m_kind(kind),
          m_mergeKey(std::move(mergeKey)), m_ops(std::move(ops)),
          m_firstChange(std::make_unique<ChangeCollector>(firstChange))
    {}
    DeckStepCommand(DeckDocument *document, DeckCommandId kind, const QString &actionName,
                    QString mergeKey, DeckPart part, Deck other, const ChangeCollector &firstChange)
        : DeckStepCommand(document, kind, actionName, std::move(mergeKey), {}, firstChange)
    {
        m_part = part;
        m_deck = std::make_unique<Deck>(std::move(other));
    }

    int id() const override { return m_mergeKey.isEmpty() ? -1 : static_cast<int>(m_kind); }

    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = dynamic_cast<const DeckStepCommand *>(other);
        if (!next || !canMerge(*next))
            return false;
        // This step keeps the versions from before the run; the document
        // holds the newest.
        setObsolete(endsWhereItBegan());
        return true;
    }

    // Changes every version of a slide the step holds.
    void changeSlides(const std::function<void(Slide &)> &change)
    {
        for (SlideOp &op : m_ops)
            change(op.slide);
        if (m_deck) {
            for (Slide &slide : m_deck->slides)
                change(slide);
        }
    }

    void undo() override { apply(false, DeckChange::Cause::undo); }
    void redo() override
    {
        if (m_firstChange) {
            DeckChange change = m_firstChange->result(DeckChange::Cause::edit);
            m_firstChange.reset();
            change.merged = mergesIntoPrevious();
            m_document->announce(change);
            return;
        }
        apply(true, DeckChange::Cause::redo);
    }

private:
    bool canMerge(const DeckStepCommand &next) const
    {
        return next.m_kind == m_kind && next.m_mergeKey == m_mergeKey && next.m_part == m_part &&
               sameSlidesChanged(next);
    }

    // Whether the stack, which runs a new step's first redo() before it
    // looks for a step to merge with, will merge this step into the one
    // before it: a step with the same merge key that is not the saved one.
    bool mergesIntoPrevious() const
    {
        const QUndoStack &stack = m_document->m_undoStack;
        const int index = stack.index();
        if (id() == -1 || index == 0 || index == stack.cleanIndex())
            return false;
        const auto *previous = dynamic_cast<const DeckStepCommand *>(stack.command(index - 1));
        return previous && previous->id() == id() && previous->canMerge(*this);
    }

    // Both steps change the same slides in place and nothing else.
    bool sameSlidesChanged(const DeckStepCommand &next) const
    {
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

    bool endsWhereItBegan()
    {
        Deck &live = m_document->m_deck;
        if (m_part == DeckPart::whole)
            return live == *m_deck;
        if (m_part == DeckPart::fields && !sameFields(live, *m_deck))
            return false;
        return std::all_of(m_ops.begin(), m_ops.end(), [&live](SlideOp &op) {
            return sameSlide(live.slides[op.index], op.slide);
        });
    }

    void apply(bool forward, DeckChange::Cause cause)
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
            for (auto op = m_ops.rbegin(); op != m_ops.rend(); ++op)
                op->apply(live.slides, false, collector);
        }
        m_document->announce(collector.result(cause));
    }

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
    bool change(qsizetype index, const std::function<void(Slide &)> &change)
    {
        Slide &live = m_document->m_deck.slides[index];
        Slide after = live;
        change(after);
        after.id = live.id;
        keepImageNameWithItsBytes(live, after);
        if (sameSlide(live, after))
            return false;
        run({.kind = SlideOp::Kind::swap, .index = index, .slide = std::move(after)});
        return true;
    }
    // Moves the slides at the ascending `indices` so that they stand together,
    // in their order, from `to` on.
    void moveTogether(const QList<qsizetype> &indices, qsizetype to)
    {
        QList<QUuid> ids;
        for (qsizetype index : indices)
            ids.append(slides().at(index).id);
        // Slides moving towards the end go first, the last of them first, so
        // that each move leaves the places already filled alone; then the
        // ones moving towards the start, the first of them first.
        for (qsizetype j = ids.size() - 1; j >= 0; --j) {
            if (indices[j] < to + j)
                move(slideIndex(slides(), ids[j]), to + j);
        }
        for (qsizetype j = 0; j < ids.size(); ++j) {
            if (indices[j] >= to + j)
                move(slideIndex(slides(), ids[j]), to + j);
        }
    }
    // Section headers without a member become plain slides.
    void tidySections()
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

    // Pushes the recorded changes as one step; false when there were none.
    bool push(DeckCommandId kind, const QString &actionName, const QString &mergeKey = QString())
    {
        if (m_ops.isEmpty())
            return false;
        m_document->m_undoStack.push(new DeckStepCommand(m_document, kind, actionName, mergeKey,
                                                         std::exchange(m_ops, {}), m_collector));
        return true;
    }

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

DeckDocument::DeckDocument(Deck deck, QObject *parent) : QObject(parent), m_deck(std::move(deck))
{
    m_undoStack.setUndoLimit(undoLimit);
    connect(&m_undoStack, &QUndoStack::cleanChanged, this,
            [this](bool clean) { emit modifiedChanged(!clean); });
    connect(&m_saveWatcher, &QFutureWatcherBase::finished, this, &DeckDocument::finishRunningSave);
    m_nextTry.setSingleShot(true);
    m_nextTry.setInterval(turnTryIntervalMs);
    connect(&m_nextTry, &QTimer::timeout, this, &DeckDocument::startTry);
}

DeckDocument::DeckDocument(OpenedPackage opened, const QString &path, QObject *parent)
    : DeckDocument(std::move(opened.deck), parent)
{
    m_path = path;
    m_throughLink = opened.throughLink;
    m_package = std::move(opened.package);
    m_unreadableMedia = std::move(opened.unreadableMedia);
}

DeckDocument::~DeckDocument()
{
    // Nobody is left to hear how the saves ended.
    const QSignalBlocker blocker(this);
    waitForSave();
}

std::unique_ptr<DeckDocument> DeckDocument::open(const QString &path, PackageError *error)
{
    auto result = readPackage(path);
    if (auto *failure = std::get_if<PackageError>(&result)) {
        if (error)
            *error = *failure;
        return nullptr;
    }
    return std::make_unique<DeckDocument>(std::get<OpenedPackage>(std::move(result)), path);
}

void DeckDocument::setDeck(const Deck &deck, const QString &mergeKey, const QString &actionName)
{
    Deck after = deck;
    QHash<QUuid, const Slide *> slides;
    for (const Slide &slide : std::as_const(m_deck.slides))
        slides.insert(slide.id, &slide);
    for (Slide &slide : after.slides) {
        if (const Slide *before = slides.value(slide.id))
            keepImageNameWithItsBytes(*before, slide);
        else
            dropImageNameOfNewBytes(slide);
    }
    if (after == m_deck)
        return;
    Deck before = std::exchange(m_deck, std::move(after));
    ChangeCollector collector;
    collector.wholeDeck();
    m_undoStack.push(new DeckStepCommand(this, DeckCommandId::replaceDeck, actionName, mergeKey,
                                         DeckStepCommand::DeckPart::whole, std::move(before),
                                         collector));
}

bool DeckDocument::editSlide(const QUuid &slideId, const std::function<void(Slide &)> &change,
                             const QString &actionName, const QString &mergeKey)
{
    const qsizetype index = slideIndex(m_deck.slides, slideId);
    if (index < 0)
        return false;
    StepBuilder step(this);
    step.change(index, change);
    return step.push(DeckCommandId::editSlide, actionName, mergeKey);
}

bool DeckDocument::editSlides(const QList<QUuid> &slideIds,
                              const std::function<void(Slide &)> &change, const QString &actionName,
                              const QString &mergeKey)
{
    StepBuilder step(this);
    for (qsizetype index : slideIndices(m_deck.slides, slideIds))
        step.change(index, change);
    return step.push(DeckCommandId::editSlides, actionName, mergeKey);
}

bool DeckDocument::editDeck(const std::function<void(Deck &)> &change, const QString &actionName,
                            const QString &mergeKey)
{
    Deck after = m_deck;
    after.slides = {};
    change(after);
    Q_ASSERT(after.slides.isEmpty());
    after.slides = {};
    if (sameFields(m_deck, after))
        return false;
    swapFields(m_deck, after);
    ChangeCollector collector;
    collector.deckFields();
    m_undoStack.push(new DeckStepCommand(this, DeckCommandId::editDeck, actionName, mergeKey,
                                         DeckStepCommand::DeckPart::fields, std::move(after),
                                         collector));
    return true;
}

QList<QUuid> DeckDocument::insertSlides(qsizetype index, QList<Slide> slides,
                                        const QString &actionName)
{
    QSet<QUuid> taken;
    for (const Slide &slide : std::as_const(m_deck.slides))
        taken.insert(slide.id);
    StepBuilder step(this);
    QList<QUuid> inserted;
    index = std::clamp<qsizetype>(index, 0, m_deck.slides.size());
    for (Slide &slide : slides) {
        if (slide.id.isNull() || taken.contains(slide.id))
            slide.id = QUuid::createUuid();
        dropImageNameOfNewBytes(slide);
        taken.insert(slide.id);
        inserted.append(slide.id);
        step.insert(index + inserted.size() - 1, std::move(slide));
    }
    step.push(DeckCommandId::insertSlides,
              actionName.isEmpty() ? (inserted.size() == 1 ? tr("New Slide") : tr("New Slides"))
                                   : actionName);
    return inserted;
}

QList<QUuid> DeckDocument::duplicateSlides(const QList<QUuid> &slideIds)
{
    const QList<qsizetype> indices = slideIndices(m_deck.slides, slideIds);
    StepBuilder step(this);
    QList<QUuid> copies;
    // From the last one back, so that the places still to copy stay put.
    for (auto index = indices.crbegin(); index != indices.crend(); ++index) {
        Slide copy = m_deck.slides.at(*index);
        copy.id = QUuid::createUuid();
        copies.prepend(copy.id);
        step.insert(*index + 1, std::move(copy));
    }
    step.push(DeckCommandId::duplicateSlides,
              (copies.size() == 1 ? tr("Duplicate Slide") : tr("Duplicate Slides")));
    return copies;
}

bool DeckDocument::moveSlides(const QList<QUuid> &slideIds, qsizetype index)
{
    const QList<qsizetype> indices = slideIndices(m_deck.slides, slideIds);
    StepBuilder step(this);
    step.moveTogether(indices,
                      std::clamp<qsizetype>(index, 0, m_deck.slides.size() - indices.size()));
    return step.push(DeckCommandId::moveSlides,
                     (indices.size() == 1 ? tr("Move Slide") : tr("Move Slides")));
}

bool DeckDocument::dropSlides(const QList<QUuid> &slideIds, qsizetype index,
                              const std::optional<QUuid> &sectionId)
{
    const QList<qsizetype> indices = slideIndices(m_deck.slides, slideIds);
    if (indices.isEmpty())
        return false;
    StepBuilder step(this);
    const qsizetype to = std::clamp<qsizetype>(index, 0, m_deck.slides.size() - indices.size());
    step.moveTogether(indices, to);
    for (qsizetype i = to; i < to + indices.size(); ++i) {
        step.change(i, [&sectionId](Slide &slide) {
            if (!slide.isSection)
                slide.sectionId = sectionId;
        });
    }
    step.tidySections();
    return step.push(DeckCommandId::dropSlides,
                     (indices.size() == 1 ? tr("Move Slide") : tr("Move Slides")));
}

bool DeckDocument::deleteSlides(const QList<QUuid> &slideIds)
{
    const QList<qsizetype> indices = slideIndices(m_deck.slides, slideIds);
    StepBuilder step(this);
    for (auto index = indices.crbegin(); index != indices.crend(); ++index)
        step.remove(*index);
    return step.push(DeckCommandId::deleteSlides,
                     (indices.size() == 1 ? tr("Delete Slide") : tr("Delete Slides")));
}

bool DeckDocument::groupSlides(const QUuid &headerId, const QList<QUuid> &memberIds)
{
    qsizetype header = slideIndex(m_deck.slides, headerId);
    if (header < 0)
        return false;
    StepBuilder step(this);
    step.change(header, [](Slide &slide) { slide.isSection = true; });
    qsizetype placed = 0;
    for (const QUuid &memberId : memberIds) {
        const qsizetype member = slideIndex(step.slides(), memberId);
        if (member < 0 || memberId == headerId)
            continue;
        // Directly after the header and the members placed before it.
        step.move(member, member > header ? header + 1 + placed : header + placed);
        header = slideIndex(step.slides(), headerId);
        ++placed;
        step.change(header + placed, [&headerId](Slide &slide) { slide.sectionId = headerId; });
    }
    step.tidySections();
    return step.push(DeckCommandId::groupSlides, tr("Group into Section"));
}

bool DeckDocument::removeSection(const QUuid &headerId)
{
    const qsizetype header = slideIndex(m_deck.slides, headerId);
    if (header < 0)
        return false;
    StepBuilder step(this);
    step.change(header, [](Slide &slide) { slide.isSection = false; });
    for (qsizetype i = 0; i < m_deck.slides.size(); ++i) {
        if (m_deck.slides.at(i).sectionId == headerId)
            step.change(i, [](Slide &slide) { slide.sectionId.reset(); });
    }
    return step.push(DeckCommandId::removeSection, tr("Remove Section"));
}

bool DeckDocument::removeFromSection(const QList<QUuid> &slideIds)
{
    StepBuilder step(this);
    for (qsizetype index : slideIndices(m_deck.slides, slideIds))
        step.change(index, [](Slide &slide) { slide.sectionId.reset(); });
    return step.push(DeckCommandId::removeFromSection, tr("Remove from Section"));
}

void DeckDocument::revert(OpenedPackage opened)
{
    // Saves waiting for a turn have written nothing of what goes now.
    cancelWaitingSaves();
    waitForSave();
    m_deck = std::move(opened.deck);
    m_package = std::move(opened.package);
    m_throughLink = opened.throughLink;
    m_undoStack.clear();
    announce(DeckChange{.cause = DeckChange::Cause::revert, .wholeDeck = true});
}

std::optional<PackageError> DeckDocument::revertToSaved()
{
    if (m_path.isEmpty())
        return PackageError::noSuchFile();
    waitForSave();
    auto result = readPackage(m_path);
    if (auto *failure = std::get_if<PackageError>(&result))
        return *failure;
    revert(std::get<OpenedPackage>(std::move(result)));
    return std::nullopt;
}

void DeckDocument::announce(const DeckChange &change)
{
    emit changed(change);
    emit deckChanged();
}

void DeckDocument::changePackagePages(const std::function<bool(Slide &)> &change,
                                      DeckChange::Cause cause)
{
    DeckChange changed{.cause = cause};
    for (Slide &slide : m_deck.slides) {
        if (change(slide))
            changed.slidesChanged.append(slide.id);
    }
    // Undo and redo bring back the slides as they are now.
    for (int i = 0; i < m_undoStack.count(); ++i) {
        if (auto *step =
                dynamic_cast<DeckStepCommand *>(const_cast<QUndoCommand *>(m_undoStack.command(i))))
            step->changeSlides([&change](Slide &slide) { change(slide); });
    }
    if (!changed.slidesChanged.isEmpty())
        announce(changed);
}

} // namespace kestova
