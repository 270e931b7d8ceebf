/*
 * Edits a document's deck as undo steps and announces what each change touched. Whole-deck and
 * deck-field edits push a DeckStepCommand directly, built with a ChangeCollector. Slide edits go
 * through a StepBuilder made on this document, which gathers changes, inserts, moves and removals
 * and pushes them as one step onto m_undoStack. Slides are found by identifier when each edit
 * runs, through slideIndex and slideIndices. Reverting waits for background saves before it
 * replaces the deck and clears the history, and changePackagePages rewrites page addresses both in
 * the deck and in every step the undo stack holds.
 */
#include "deck_document.h"

#include "document/deck_step_command.h"

#include <QHash>
#include <QSet>
#include <QSignalBlocker>
#include <QUndoCommand>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace kestova {

DeckDocument::DeckDocument(Deck deck, QObject *parent) : QObject(parent), m_deck(std::move(deck))
{
    // Set while the stack is still empty, as QUndoStack requires; once there are more steps than
    // this, the oldest ones are dropped.
    m_undoStack.setUndoLimit(undoLimit);
    // The modified state is the undo stack's clean state, so the setClean and resetClean calls
    // made by saving drive modifiedChanged too.
    connect(&m_undoStack, &QUndoStack::cleanChanged, this,
            [this](bool clean) { emit modifiedChanged(!clean); });
    // Background save results come back to this object's thread through the watcher.
    connect(&m_saveWatcher, &QFutureWatcherBase::finished, this, &DeckDocument::finishRunningSave);
    // Single-shot: finishRunningSave starts the timer again for each further try of a save that
    // waits for its turn.
    m_nextTry.setSingleShot(true);
    m_nextTry.setInterval(turnTryIntervalMs);
    connect(&m_nextTry, &QTimer::timeout, this, &DeckDocument::startTry);
}

// The delegating constructor sets up the undo stack and the save timers first; m_openedPackage
// stays empty, since the package opened is the current one.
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
    // readPackage yields either the opened package or the error; the error is copied out only when
    // the caller asked for it.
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
    // Slides are matched to the current deck by identifier: a known slide keeps its image name
    // only together with its bytes, and an unknown one loses the name of the bytes it brings.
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
    // The comparison comes after the image names are adjusted, so passing the current deck back
    // makes no undo step.
    if (after == m_deck)
        return;
    // m_deck holds the new deck before the push; the step gets the old one.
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
    // A negative index means no slide has this identifier.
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
    // Identifiers of no slide yield no index and are passed over.
    for (qsizetype index : slideIndices(m_deck.slides, slideIds))
        step.change(index, change);
    return step.push(DeckCommandId::editSlides, actionName, mergeKey);
}

bool DeckDocument::editDeck(const std::function<void(Deck &)> &change, const QString &actionName,
                            const QString &mergeKey)
{
    // The change works on a copy with no slides, so the comparison and the step deal with deck
    // fields only.
    Deck after = m_deck;
    after.slides = {};
    change(after);
    Q_ASSERT(after.slides.isEmpty());
    // Cleared again so that slides a change added anyway are dropped where the assertion is
    // compiled out.
    after.slides = {};
    if (sameFields(m_deck, after))
        return false;
    // After swapFields the new fields are in m_deck; `after` is handed to the step as its other
    // version, as setDeck hands over the old deck.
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
    // Identifiers taken include those given out earlier in this call, so two incoming slides
    // sharing one identifier end up with two.
    QSet<QUuid> taken;
    for (const Slide &slide : std::as_const(m_deck.slides))
        taken.insert(slide.id);
    StepBuilder step(this);
    QList<QUuid> inserted;
    // For example, with three slides an index of 10 becomes 3 and the slides are appended.
    index = std::clamp<qsizetype>(index, 0, m_deck.slides.size());
    for (Slide &slide : slides) {
        if (slide.id.isNull() || taken.contains(slide.id))
            slide.id = QUuid::createUuid();
        dropImageNameOfNewBytes(slide);
        taken.insert(slide.id);
        inserted.append(slide.id);
        // Each slide goes after the ones inserted before it: at index 2, three slides land at 2, 3
        // and 4, in the given order.
        step.insert(index + inserted.size() - 1, std::move(slide));
    }
    step.push(DeckCommandId::insertSlides,
              actionName.isEmpty() ? (inserted.size() == 1 ? tr("New Slide") : tr("New Slides"))
                                   : actionName);
    return inserted;
}

QList<QUuid> DeckDocument::duplicateSlides(const QList<QUuid> &slideIds)
{
    // For indices 1 and 3, the copy of 3 goes to 4 first and then the copy of 1 to 2; prepending
    // keeps the returned identifiers in deck order.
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
    // The upper bound keeps the moved block inside the list: with five slides, moving two to index
    // 9 puts them at 3 and 4.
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
    // After the move the slides occupy `to` up to `to` plus their count minus one; headers keep
    // their own sectionId.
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
    // The header's index is looked up again after each move, since moving a member from before the
    // header shifts it.
    qsizetype header = slideIndex(m_deck.slides, headerId);
    if (header < 0)
        return false;
    StepBuilder step(this);
    step.change(header, [](Slide &slide) { slide.isSection = true; });
    qsizetype placed = 0;
    for (const QUuid &memberId : memberIds) {
        const qsizetype member = slideIndex(step.slides(), memberId);
        // Members are found in the step's working list, which already holds the moves made so far;
        // the header itself is skipped.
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
    // Indices of m_deck stay valid for the step because this step moves no slide.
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
    m_openedPackage.reset();
    m_throughLink = opened.throughLink;
    // Clearing the stack makes it clean, so modifiedChanged reports an unmodified document.
    m_undoStack.clear();
    announce(DeckChange{.cause = DeckChange::Cause::revert, .wholeDeck = true});
}

std::optional<PackageError> DeckDocument::revertToSaved()
{
    if (m_path.isEmpty())
        return PackageError::noSuchFile();
    // Waiting first means the package read is the one the last save wrote.
    waitForSave();
    auto result = readPackage(m_path);
    if (auto *failure = std::get_if<PackageError>(&result))
        return *failure;
    revert(std::get<OpenedPackage>(std::move(result)));
    return std::nullopt;
}

void DeckDocument::announce(const DeckChange &change)
{
    // The detailed signal goes out before the general one.
    emit changed(change);
    emit deckChanged();
}

void DeckDocument::changePackagePages(const std::function<bool(Slide &)> &change,
                                      DeckChange::Cause cause)
{
    // Only slides of the current deck for which `change` returned true are named in the
    // announcement.
    DeckChange changed{.cause = cause};
    for (Slide &slide : m_deck.slides) {
        if (change(slide))
            changed.slidesChanged.append(slide.id);
    }
    // Undo and redo bring back the slides as they are now.
    for (int i = 0; i < m_undoStack.count(); ++i) {
        // QUndoStack hands out its commands as const; the history's versions get the same change,
        // with its result ignored.
        if (auto *step =
                dynamic_cast<DeckStepCommand *>(const_cast<QUndoCommand *>(m_undoStack.command(i))))
            step->changeSlides([&change](Slide &slide) { change(slide); });
    }
    // When only the history's versions changed, nothing is announced.
    if (!changed.slidesChanged.isEmpty())
        announce(changed);
}

} // namespace kestova
