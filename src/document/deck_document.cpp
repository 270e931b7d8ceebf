#include "deck_document.h"

#include <QDir>
#include <QFileInfo>
#include <QUndoCommand>
#include <QUuid>

namespace kestova {

class SetDeckCommand : public QUndoCommand
{
public:
    SetDeckCommand(DeckDocument *document, Deck before, Deck after, QString mergeKey)
        : m_document(document), m_before(std::move(before)), m_after(std::move(after)),
          m_mergeKey(std::move(mergeKey))
    {}

    int id() const override { return m_mergeKey.isEmpty() ? -1 : 1; }

    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = static_cast<const SetDeckCommand *>(other);
        if (next->m_mergeKey != m_mergeKey)
            return false;
        m_after = next->m_after;
        return true;
    }

    void undo() override { m_document->replaceDeck(m_before); }
    void redo() override { m_document->replaceDeck(m_after); }

private:
    DeckDocument *m_document;
    Deck m_before;
    Deck m_after;
    QString m_mergeKey;
};

DeckDocument::DeckDocument(Deck deck, QObject *parent) : QObject(parent), m_deck(std::move(deck))
{
    connect(&m_undoStack, &QUndoStack::cleanChanged, this,
            [this](bool clean) { emit modifiedChanged(!clean); });
}

DeckDocument::DeckDocument(OpenedPackage opened, const QString &path, QObject *parent)
    : DeckDocument(std::move(opened.deck), parent)
{
    m_path = path;
    m_package = std::move(opened.package);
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

void DeckDocument::setDeck(const Deck &deck, const QString &mergeKey)
{
    if (deck == m_deck)
        return;
    m_undoStack.push(new SetDeckCommand(this, m_deck, deck, mergeKey));
}

void DeckDocument::replaceDeck(const Deck &deck)
{
    m_deck = deck;
    emit deckChanged();
}

std::optional<PackageError> DeckDocument::save()
{
    if (m_path.isEmpty())
        return PackageError::noSuchFile();
    auto result = writePackage(m_deck, m_path, &m_package);
    if (auto *failure = std::get_if<PackageError>(&result))
        return *failure;
    m_package = std::get<PackageEntry>(std::move(result));
    m_undoStack.setClean();
    return std::nullopt;
}

std::optional<PackageError> DeckDocument::saveAs(const QString &path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    if (target == QFileInfo(m_path).absoluteFilePath())
        return save();

    // Write beside the target first, so that a failure leaves a package that
    // is already there as it was.
    const QString staging =
        target + QStringLiteral(".saving-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto result = writePackage(m_deck, staging, &m_package);
    if (auto *failure = std::get_if<PackageError>(&result)) {
        removeFromDisk(staging);
        return *failure;
    }
    removeFromDisk(target);
    if (!QDir().rename(staging, target)) {
        removeFromDisk(staging);
        return PackageError{0, tr("The document could not be saved at “%1”.").arg(target)};
    }
    m_path = target;
    m_package = PackageEntry::read(target);
    m_undoStack.setClean();
    emit pathChanged();
    return std::nullopt;
}

} // namespace kestova
