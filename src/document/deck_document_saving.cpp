// DeckDocument: saving, in the calling thread and in the background.
#include "deck_document.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace kestova {

DeckDocument::SaveOutcome DeckDocument::writeDocument(const Deck &deck, const QString &currentPath,
                                                      bool throughLink, const QString &target,
                                                      const PackageEntry &package,
                                                      const std::optional<PackageEntry> &opened,
                                                      int waitMs,
                                                      const std::optional<FoundFolder> &over)
{
    // Static and working only on its arguments, so it can run on a worker thread; the background
    // tries pass a copy of every member they need.
    auto result = savePackageAs(deck, target, currentPath, &package, waitMs, throughLink,
                                over ? &*over : nullptr, opened ? &*opened : nullptr);
    if (auto *failure = std::get_if<PackageError>(&result))
        return {.error = *failure};
    auto &saved = std::get<SavedPackage>(result);
    return {.path = std::move(saved.path),
            .package = std::move(saved.package),
            .previewProblem = std::move(saved.previewProblem),
            .leftBehind = std::move(saved.leftBehind),
            .lacking = std::move(saved.lacking),
            .lackingDetails = std::move(saved.lackingDetails),
            .throughLink = saved.throughLink};
}

std::optional<PackageError> DeckDocument::finishSave(SaveOutcome outcome)
{
    // Set from a failure's found folder, and cleared after a success or a failure without one.
    m_anotherFolderFound = outcome.error ? outcome.error->found : std::nullopt;
    if (outcome.error)
        return outcome.error;
    // The folder opened is remembered while the package is elsewhere.
    if (outcome.package.self() != m_package.self() && m_package.self() && !m_openedPackage)
        m_openedPackage = std::move(m_package);
    if (m_openedPackage && outcome.package.self() == m_openedPackage->self())
        m_openedPackage.reset();
    m_package = std::move(outcome.package);
    m_throughLink = outcome.throughLink;
    const QString place = canonicalPlace(outcome.path);
    // The page addresses are rewritten from the previous place to the new one in the deck and in
    // the history; a document saved for the first time has no previous place, so this is skipped.
    if (outcome.path != m_path) {
        const QString previous = std::exchange(m_path, outcome.path);
        if (!previous.isEmpty()) {
            const QString from = canonicalPlace(previous);
            changePackagePages([&](Slide &slide) { return movePackagePage(slide, from, place); },
                               DeckChange::Cause::packageMoved);
        }
        emit pathChanged();
    }
    changePackagePages([&](Slide &slide) { return findPackagePage(slide, m_package, place); },
                       DeckChange::Cause::packagePagesFound);
    return std::nullopt;
}

std::optional<PackageError> DeckDocument::save()
{
    // Waiting first lets m_path reflect a Save As that was under way.
    waitForSave();
    if (m_path.isEmpty())
        return PackageError::noSuchFile();
    return saveAs(m_path);
}

std::optional<PackageError> DeckDocument::saveAs(const QString &path)
{
    waitForSave();
    // The synchronous save waits up to saveTurnWaitMs for its turn inside savePackageAs, and marks
    // the stack clean only when it succeeds.
    auto error = finishSave(writeDocument(m_deck, m_path, m_throughLink, path, m_package,
                                          m_openedPackage, saveTurnWaitMs, {}));
    if (!error)
        m_undoStack.setClean();
    return error;
}

bool DeckDocument::saveAsync()
{
    return requestSave({});
}

bool DeckDocument::saveAsAsync(const QString &path)
{
    return requestSave({path, std::nullopt});
}

bool DeckDocument::saveOverAsync(const FoundFolder &found)
{
    return requestSave({std::nullopt, found});
}

bool DeckDocument::requestSave(const SaveRequest &request)
{
    // With nothing queued, the request joins only the one under way, and only while it waits
    // between tries; otherwise it joins the last queued request when that one is equal.
    const bool joins = m_pendingSaves.isEmpty()
                           ? m_waitingForTurn && !m_saveRunning && m_saveRequest == request
                           : m_pendingSaves.last() == request;
    if (joins)
        return false;
    m_pendingSaves.append(request);
    startNextSave();
    return true;
}

void DeckDocument::startNextSave()
{
    while (!m_saveRunning && !m_waitingForTurn && !m_pendingSaves.isEmpty()) {
        m_saveRequest = m_pendingSaves.takeFirst();
        m_anotherFolderFound.reset();
        // A save in place for an untitled document fails at once, and the loop takes the next
        // request.
        if (m_saveRequest.target.value_or(m_path).isEmpty()) {
            emit saveFinished(false, PackageError::noSuchFile().message);
            continue;
        }
        m_saveCancelled = false;
        // Each request gets a full saveTurnWaitMs of its own for its turn.
        m_turnDeadline = QDeadlineTimer(saveTurnWaitMs);
        startTry();
    }
}

void DeckDocument::startTry()
{
    // The deck written is the one as it is now: it counts as saved, so that
    // an edit made while the save runs leaves the document modified (and
    // does not merge into the step that was saved).
    m_saveWasClean = m_undoStack.isClean();
    m_undoStack.setClean();
    m_saveRunning = true;
    // A try never waits for its turn itself: this thread waits, between
    // tries.
    m_saveFuture = QtConcurrent::run(&DeckDocument::writeDocument, m_deck, m_path, m_throughLink,
                                     m_saveRequest.target.value_or(m_path), m_package,
                                     m_openedPackage, 0, m_saveRequest.over);
    m_saveWatcher.setFuture(m_saveFuture);
}

void DeckDocument::finishRunningSave()
{
    // The watcher may report a try that runSavesUntilOneWaits() has finished
    // already.
    if (!m_saveRunning || !m_saveFuture.isFinished())
        return;
    m_saveRunning = false;
    SaveOutcome outcome = m_saveFuture.result();
    const bool busy =
        outcome.error && outcome.error->code == PackageError::saveWaitsForAnotherProgram;
    // The deck was not written; a document that was modified before the try becomes modified
    // again, even while it waits for the next try.
    if (busy && !m_saveWasClean)
        m_undoStack.resetClean();
    // The signal goes out only when waiting begins, not for every later try.
    if (busy && !m_saveCancelled && !m_turnDeadline.hasExpired()) {
        m_nextTry.start();
        if (!std::exchange(m_waitingForTurn, true))
            emit saveWaitsForAnotherProgram();
        return;
    }
    m_waitingForTurn = false;
    // A cancelled wait reports failure with an empty message; a wait that ran past its deadline
    // keeps the busy message.
    if (busy && m_saveCancelled)
        outcome.error->message.clear();
    // Copied before the outcome is moved into finishSave.
    const QString previewProblem = outcome.previewProblem;
    const QString leftBehind = outcome.leftBehind;
    const QString lacking = outcome.lacking;
    const QString lackingDetails = outcome.lackingDetails;
    const auto error = finishSave(std::move(outcome));
    // A busy result has already restored the modified state above.
    if (error && !busy && !m_saveWasClean)
        m_undoStack.resetClean();
    emit saveFinished(!error, error ? error->message : previewProblem, leftBehind, lacking,
                      lackingDetails);
    startNextSave();
}

void DeckDocument::cancelWaitingSaves()
{
    if (!m_waitingForTurn)
        return;
    // Those asked for after it would wait as long.
    const qsizetype later = std::exchange(m_pendingSaves, {}).size();
    m_saveCancelled = true;
    // A try running ends first: one that got its turn has saved.
    runSavesUntilOneWaits();
    m_anotherFolderFound.reset();
    if (m_waitingForTurn) {
        m_nextTry.stop();
        m_waitingForTurn = false;
        emit saveFinished(false, QString());
    }
    for (qsizetype i = 0; i < later; ++i)
        emit saveFinished(false, QString());
}

void DeckDocument::runSavesUntilOneWaits(QDeadlineTimer deadline)
{
    while (m_saveRunning) {
        // With a deadline, the loop polls every 5 ms and returns when time runs out, with
        // m_saveRunning still set so the watcher finishes the try later.
        if (deadline.isForever()) {
            m_saveFuture.waitForFinished();
        } else {
            while (!m_saveFuture.isFinished()) {
                if (deadline.hasExpired())
                    return;
                QThread::msleep(5);
            }
        }
        // This may start the next save, or leave the save waiting for its turn, which ends the
        // loop.
        finishRunningSave();
    }
}

void DeckDocument::waitForSave()
{
    for (;;) {
        runSavesUntilOneWaits();
        if (!m_waitingForTurn)
            return;
        // Here the calling thread sleeps between tries itself instead of waiting for the timer,
        // until the turn comes or the deadline ends the wait.
        m_nextTry.stop();
        QThread::msleep(turnTryIntervalMs);
        startTry();
    }
}

} // namespace kestova
