#pragma once

#include "document/deck_package.h"

#include <QObject>
#include <QUndoStack>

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
    // One edit: the new deck becomes one undo step. Consecutive edits with the
    // same non-empty `mergeKey` (typing into one text field) merge into one.
    void setDeck(const Deck &deck, const QString &mergeKey = QString());

    QUndoStack *undoStack() { return &m_undoStack; }
    bool isModified() const { return !m_undoStack.isClean(); }

    // Empty for a document that was never saved.
    const QString &path() const { return m_path; }

    // Saves in place; fails for a document without a path.
    std::optional<PackageError> save();
    // Saves to `path` (replacing a package that is there) and keeps working there.
    std::optional<PackageError> saveAs(const QString &path);

signals:
    void deckChanged();
    void modifiedChanged(bool modified);
    void pathChanged();

private:
    friend class SetDeckCommand;
    void replaceDeck(const Deck &deck);

    Deck m_deck;
    QString m_path;
    PackageEntry m_package;
    QUndoStack m_undoStack;
};

} // namespace kestova
