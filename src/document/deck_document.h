#pragma once

#include "document/deck_change.h"
#include "document/deck_package.h"

#include <QObject>
#include <QUndoStack>

#include <functional>
#include <memory>

namespace kestova {

// The document of one deck window: the deck, where its package lies and the
// undo history of its edits.
class DeckDocument : public QObject
{
    Q_OBJECT

public:
    // A new, untitled document holding `deck`.
    explicit DeckDocument(Deck deck, QObject *parent = nullptr);
    // A document opened from a package that was read already (for instance
    // by readPackage on a worker thread).
    DeckDocument(OpenedPackage opened, const QString &path, QObject *parent = nullptr);

    // Opens the package at `path`; nothing and `error` filled on failure.
    static std::unique_ptr<DeckDocument> open(const QString &path, PackageError *error = nullptr);

    const Deck &deck() const { return m_deck; }
    // Replaces the whole deck as one undo step named `actionName`.
    // Consecutive edits with the same non-empty `mergeKey` merge into one.
    void setDeck(const Deck &deck, const QString &mergeKey = QString(),
                 const QString &actionName = QString());

    // Edits of one user command each, one undo step named `actionName` for
    // the Edit menu ("Typing" reads "Undo Typing"). Consecutive edits with
    // the same non-empty `mergeKey` (typing into one field) merge into one
    // step until another edit comes between. An edit that changes nothing
    // makes no step and announces nothing.

    // Changes the slide with identifier `slideId`, found when called; false
    // when there is no such slide or nothing changed.
    bool editSlide(const QUuid &slideId, const std::function<void(Slide &)> &change,
                   const QString &actionName, const QString &mergeKey = QString());
    // Changes the deck's own fields; `change` must leave the slides alone.
    bool editDeck(const std::function<void(Deck &)> &change, const QString &actionName,
                  const QString &mergeKey = QString());

    QUndoStack *undoStack() { return &m_undoStack; }
    bool isModified() const { return !m_undoStack.isClean(); }

    // Empty for a document that was never saved.
    const QString &path() const { return m_path; }
    // Media files the deck names that could not be read when it was opened
    // (see unreadableMediaWarning); saving keeps them.
    const QStringList &unreadableMedia() const { return m_unreadableMedia; }

    // Saves in place; fails for a document without a path.
    std::optional<PackageError> save();
    // Saves to `path` (replacing a package that is there) and keeps working there.
    std::optional<PackageError> saveAs(const QString &path);

signals:
    // After every change of the deck: what it touched and why.
    void changed(const kestova::DeckChange &change);
    // After every change of the deck, whatever it was.
    void deckChanged();
    void modifiedChanged(bool modified);
    void pathChanged();

private:
    friend class SetDeckCommand;
    friend class EditSlideCommand;
    friend class EditDeckCommand;
    void replaceDeck(const Deck &deck, DeckChange::Cause cause);
    void replaceSlide(const QUuid &slideId, const Slide &slide, DeckChange::Cause cause);
    void replaceDeckFields(const Deck &fields, DeckChange::Cause cause);
    void announce(const DeckChange &change);

    Deck m_deck;
    QString m_path;
    PackageEntry m_package;
    QStringList m_unreadableMedia;
    QUndoStack m_undoStack;
};

} // namespace kestova
