#pragma once

#include "document/deck_change.h"
#include "document/deck_package.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>
#include <QUndoStack>

#include <functional>
#include <memory>

namespace kestova {

// The kinds of undo steps a document makes. A step with a merge key reports
// its kind as its QUndoCommand::id(), so that only steps of one kind merge.
enum class DeckCommandId : int {
    replaceDeck = 1,
    editSlide,
    editSlides,
    editDeck,
    insertSlides,
    duplicateSlides,
    moveSlides,
    dropSlides,
    deleteSlides,
    groupSlides,
    removeSection,
    removeFromSection,
};

// The document of one deck window: the deck, where its package lies and the
// undo history of its edits.
class DeckDocument : public QObject
{
    Q_OBJECT

public:
    // Enough for a long session of typing; each step holds only the slides
    // it touched.
    static constexpr int undoLimit = 1000;

    // A new, untitled document holding `deck`.
    explicit DeckDocument(Deck deck, QObject *parent = nullptr);
    // A document opened from a package that was read already (for instance
    // by readPackage on a worker thread).
    DeckDocument(OpenedPackage opened, const QString &path, QObject *parent = nullptr);
    // Waits for a save under way, so that closing never cuts one short.
    ~DeckDocument() override;

    // Opens the package at `path`; nothing and `error` filled on failure.
    static std::unique_ptr<DeckDocument> open(const QString &path, PackageError *error = nullptr);

    const Deck &deck() const { return m_deck; }
    // Replaces the whole deck as one undo step named `actionName`.
    // Consecutive edits with the same non-empty `mergeKey` merge into one.
    // Compares whole decks: for tests and tools, not for editing surfaces.
    void setDeck(const Deck &deck, const QString &mergeKey = QString(),
                 const QString &actionName = QString());

    // Edits of one user command each, one undo step named `actionName` for
    // the Edit menu ("Typing" reads "Undo Typing"). Consecutive edits with
    // the same non-empty `mergeKey` (typing into one field) merge into one
    // step until another edit comes between; a merged run that ends where it
    // began leaves no step. An edit that changes nothing makes no step and
    // announces nothing. Slides are named by identifier and found when the
    // edit runs; identifiers of no slide are passed over.
    //
    // A slide's `imageFile` follows its `imageData`, whatever an edit does
    // to it: new or removed bytes leave the slide without a name until the
    // next save names them, and a name cannot be set apart from its bytes.
    // Slides that come in (inserted, or new in setDeck) keep no name for
    // the bytes they bring.

    // Changes the slide with identifier `slideId`; false when there is no
    // such slide or nothing changed.
    bool editSlide(const QUuid &slideId, const std::function<void(Slide &)> &change,
                   const QString &actionName, const QString &mergeKey = QString());
    // Makes the same change to several slides as one step.
    bool editSlides(const QList<QUuid> &slideIds, const std::function<void(Slide &)> &change,
                    const QString &actionName, const QString &mergeKey = QString());
    // Changes the deck's own fields; `change` must leave the slides alone.
    bool editDeck(const std::function<void(Deck &)> &change, const QString &actionName,
                  const QString &mergeKey = QString());

    // Commands that change the slide list, one step each. Indices are places
    // in the list; they are clamped into it.

    // Inserts the slides at `index` ("New Slide" unless named otherwise); a
    // slide whose identifier is null or already in the deck gets a new one.
    // Returns the identifiers of the inserted slides.
    QList<QUuid> insertSlides(qsizetype index, QList<Slide> slides,
                              const QString &actionName = QString());
    // Copies each slide, with a new identifier and everything else as it is,
    // directly after its original. Returns the copies' identifiers.
    QList<QUuid> duplicateSlides(const QList<QUuid> &slideIds);
    // Moves the slides, in deck order, so that the first of them stands at
    // `index` of the resulting list and the others follow it.
    bool moveSlides(const QList<QUuid> &slideIds, qsizetype index);
    // A drop in the slide list: moves the slides like moveSlides, puts every
    // moved slide that is not a section header into section `sectionId` (or
    // into none) and turns headers left without members into plain slides.
    bool dropSlides(const QList<QUuid> &slideIds, qsizetype index,
                    const std::optional<QUuid> &sectionId);
    bool deleteSlides(const QList<QUuid> &slideIds);
    // Makes `headerId` a section header and its section's first members the
    // given slides, moved directly after it; then tidies the headers as a
    // drop does.
    bool groupSlides(const QUuid &headerId, const QList<QUuid> &memberIds);
    // The header becomes a plain slide and its members leave the section.
    bool removeSection(const QUuid &headerId);
    // The slides leave their sections; headers stay headers.
    bool removeFromSection(const QList<QUuid> &slideIds);

    // Puts back the deck as the package holds it: the undo history is
    // cleared and the document is unmodified. Waits for a save under way.
    void revert(OpenedPackage opened);
    // Reads the document's package again and reverts to it.
    std::optional<PackageError> revertToSaved();

    QUndoStack *undoStack() { return &m_undoStack; }
    // While a save runs, the deck it writes counts as saved; a save that
    // fails, or waits for its turn, marks the document modified again.
    // Closing should runSavesUntilOneWaits() before it asks.
    bool isModified() const { return !m_undoStack.isClean(); }

    // Empty for a document that was never saved.
    const QString &path() const { return m_path; }
    // Media files the deck names that could not be read when it was opened
    // (see unreadableMediaWarning); saving keeps them.
    const QStringList &unreadableMedia() const { return m_unreadableMedia; }

    // Saves in place on the calling thread; fails for a document without a
    // path. Waits for a save under way first. Preview pictures that could
    // not be written, what a save could not remove of what it replaced, and
    // what a Save As could not carry, fail no save; only saveFinished tells
    // of them.
    std::optional<PackageError> save();
    // Saves to `path` (replacing a package that is there) and keeps working there.
    std::optional<PackageError> saveAs(const QString &path);

    // Save on a worker thread from a copy of the deck as it is when the save
    // starts, and report through saveFinished. Saves of one document run one
    // after another: a request made while one runs waits for it.
    //
    // A save that finds another program of this user's saving the same
    // package waits for its turn (see isWaitingForAnotherProgram), trying
    // again now and then, without holding up this thread; it fails once it
    // has waited saveTurnWaitMs. Each try writes the deck as it is then.
    //
    // A request for the same place as the last one asked for, while that one
    // has not begun writing (it waits behind another save of the document's
    // or for its turn), joins it: that save writes the deck as it is when it
    // begins and reports once for both, so that waits never add up. Returns
    // false when the request joined one so.
    bool saveAsync();
    bool saveAsAsync(const QString &path);
    // Saves in place over the folder that a save found at the package's
    // name instead of the package (see anotherFolderFound): into it, as into
    // the package's own, as long as that very folder stands there as found.
    bool saveOverAsync(const FoundFolder &found);
    // The folder that the save that ended last found at the package's name
    // instead of the package, and saved nothing in (see
    // PackageError::saveFindsAnotherFolder); nothing after any other end.
    const std::optional<FoundFolder> &anotherFolderFound() const { return m_anotherFolderFound; }
    // A save is running or waiting.
    bool isSaving() const { return m_saveRunning || m_waitingForTurn || !m_pendingSaves.isEmpty(); }
    // The save asked for waits for its turn behind another program of this
    // user's that saves the same package.
    bool isWaitingForAnotherProgram() const { return m_waitingForTurn; }
    // Ends the save that waits for its turn, and those asked for after it,
    // without saving; each reports failure with no message. A try already
    // writing runs to its end.
    void cancelWaitingSaves();
    // Runs every requested save to its end before returning, waits for
    // turns included; their saveFinished signals are sent from here.
    void waitForSave();
    // Runs the requested saves until none is left or one waits for its
    // turn: what is saved is known then, without waiting for another
    // program (closing, quitting). Returns by `deadline` whatever is left:
    // a save the disk holds up goes on writing (see isWriting).
    void runSavesUntilOneWaits(QDeadlineTimer deadline = QDeadlineTimer::Forever);
    // A save is running just now (taking its lock, writing the package),
    // not waiting between tries for its turn.
    bool isWriting() const { return m_saveRunning; }

signals:
    // After every change of the deck: what it touched and why.
    void changed(const kestova::DeckChange &change);
    // After every change of the deck, whatever it was.
    void deckChanged();
    void modifiedChanged(bool modified);
    void pathChanged();
    // A background save ended. `message` tells why it failed, or why a save
    // that succeeded left out the preview pictures; empty otherwise.
    // `leftBehind` tells what of the files a save that succeeded replaced
    // it could not remove, and where that is; empty when all went.
    // `lacking` tells what a package that a save wrote anew (Save As) lacks
    // of what it was to carry (see SavedPackage::lacking); empty when it
    // lacks nothing. `lackingDetails` lists every one where `lacking` does
    // not name them all.
    void saveFinished(bool succeeded, const QString &message, const QString &leftBehind = QString(),
                      const QString &lacking = QString(),
                      const QString &lackingDetails = QString());
    // A save began to wait for its turn (see isWaitingForAnotherProgram).
    void saveWaitsForAnotherProgram();

private:
    friend class DeckStepCommand;
    friend class StepBuilder;

    // A save's outcome, made on whichever thread wrote the package.
    struct SaveOutcome
    {
        std::optional<PackageError> error;
        QString path;
        PackageEntry package;
        QString previewProblem;
        QString leftBehind;
        QString lacking;
        QString lackingDetails;
        bool throughLink = false;
    };
    static SaveOutcome writeDocument(const Deck &deck, const QString &currentPath, bool throughLink,
                                     const QString &target, const PackageEntry &package,
                                     const std::optional<PackageEntry> &opened, int waitMs,
                                     const std::optional<FoundFolder> &over);
    std::optional<PackageError> finishSave(SaveOutcome outcome);
    // Changes the slides' addresses of pages of the package with `change`
    // (true when it changed one), in every version the undo history holds,
    // and announces the slides it changed for `cause`.
    void changePackagePages(const std::function<bool(Slide &)> &change, DeckChange::Cause cause);
    // A save asked for: where to (none for a save in place), and over which
    // folder found at the package's name, if any.
    struct SaveRequest
    {
        std::optional<QString> target;
        std::optional<FoundFolder> over;

        bool operator==(const SaveRequest &) const = default;
    };
    bool requestSave(const SaveRequest &request);
    void startNextSave();
    void startTry();
    void finishRunningSave();

    void announce(const DeckChange &change);

    Deck m_deck;
    QString m_path;
    // The package is reached through a link at m_path.
    bool m_throughLink = false;
    PackageEntry m_package;
    // The package folder the document opened, where a save has put its
    // package in another folder since: a Save As onto it, wherever it went,
    // saves in place there.
    std::optional<PackageEntry> m_openedPackage;
    std::optional<FoundFolder> m_anotherFolderFound;
    QStringList m_unreadableMedia;
    QUndoStack m_undoStack;

    // How often a save waiting for its turn tries again.
    static constexpr int turnTryIntervalMs = 100;
    // Background saves: the requests waiting and the one under way, whose
    // try may be running, or which waits for its turn until the deadline,
    // the next try in the timer.
    QList<SaveRequest> m_pendingSaves;
    SaveRequest m_saveRequest;
    bool m_saveRunning = false;
    bool m_waitingForTurn = false;
    bool m_saveCancelled = false;
    QDeadlineTimer m_turnDeadline;
    QTimer m_nextTry;
    // The document was unmodified when the running try began.
    bool m_saveWasClean = false;
    QFuture<SaveOutcome> m_saveFuture;
    QFutureWatcher<SaveOutcome> m_saveWatcher;
};

} // namespace kestova
