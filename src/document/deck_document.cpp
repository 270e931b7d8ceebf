#include "deck_document.h"

#include <QUndoCommand>
#include <QUuid>

#include <typeinfo>

namespace kestova {

namespace {

// Undo steps of keyed edits share one id so that QUndoStack offers them for
// merging; mergeWith then compares the keys.
constexpr int keyedEditId = 1;

qsizetype slideIndex(const Deck &deck, const QUuid &slideId)
{
    for (qsizetype i = 0; i < deck.slides.size(); ++i) {
        if (deck.slides[i].id == slideId)
            return i;
    }
    return -1;
}

// The deck's own fields, without its slides.
Deck deckFields(const Deck &deck)
{
    Deck fields = deck;
    fields.slides.clear();
    return fields;
}

} // namespace

// A step that knows whether it is being pushed: the first redo() is the edit
// itself, every later one a redo.
class DocumentCommand : public QUndoCommand
{
public:
    DocumentCommand(DeckDocument *document, const QString &actionName, QString mergeKey)
        : QUndoCommand(actionName), m_document(document), m_mergeKey(std::move(mergeKey))
    {}

    int id() const override { return m_mergeKey.isEmpty() ? -1 : keyedEditId; }

protected:
    DeckChange::Cause redoCause()
    {
        const bool first = !m_pushed;
        m_pushed = true;
        return first ? DeckChange::Cause::edit : DeckChange::Cause::redo;
    }
    bool sameKey(const QUndoCommand *other) const
    {
        const auto *next = dynamic_cast<const DocumentCommand *>(other);
        return next && next->m_mergeKey == m_mergeKey && typeid(*next) == typeid(*this);
    }

    DeckDocument *m_document;

private:
    QString m_mergeKey;
    bool m_pushed = false;
};

class SetDeckCommand : public DocumentCommand
{
public:
    SetDeckCommand(DeckDocument *document, Deck before, Deck after, const QString &actionName,
                   QString mergeKey)
        : DocumentCommand(document, actionName, std::move(mergeKey)), m_before(std::move(before)),
          m_after(std::move(after))
    {}

    bool mergeWith(const QUndoCommand *other) override
    {
        if (!sameKey(other))
            return false;
        m_after = static_cast<const SetDeckCommand *>(other)->m_after;
        return true;
    }

    void undo() override { m_document->replaceDeck(m_before, DeckChange::Cause::undo); }
    void redo() override { m_document->replaceDeck(m_after, redoCause()); }

private:
    Deck m_before;
    Deck m_after;
};

// One slide's fields, before and after; the slide is found again by id.
class EditSlideCommand : public DocumentCommand
{
public:
    EditSlideCommand(DeckDocument *document, Slide before, Slide after, const QString &actionName,
                     QString mergeKey)
        : DocumentCommand(document, actionName, std::move(mergeKey)), m_before(std::move(before)),
          m_after(std::move(after))
    {}

    bool mergeWith(const QUndoCommand *other) override
    {
        if (!sameKey(other))
            return false;
        const auto *next = static_cast<const EditSlideCommand *>(other);
        if (next->m_after.id != m_after.id)
            return false;
        m_after = next->m_after;
        return true;
    }

    void undo() override
    {
        m_document->replaceSlide(m_before.id, m_before, DeckChange::Cause::undo);
    }
    void redo() override { m_document->replaceSlide(m_after.id, m_after, redoCause()); }

private:
    Slide m_before;
    Slide m_after;
};

// The deck's own fields, before and after, without its slides.
class EditDeckCommand : public DocumentCommand
{
public:
    EditDeckCommand(DeckDocument *document, Deck before, Deck after, const QString &actionName,
                    QString mergeKey)
        : DocumentCommand(document, actionName, std::move(mergeKey)), m_before(std::move(before)),
          m_after(std::move(after))
    {}

    bool mergeWith(const QUndoCommand *other) override
    {
        if (!sameKey(other))
            return false;
        m_after = static_cast<const EditDeckCommand *>(other)->m_after;
        return true;
    }

    void undo() override { m_document->replaceDeckFields(m_before, DeckChange::Cause::undo); }
    void redo() override { m_document->replaceDeckFields(m_after, redoCause()); }

private:
    Deck m_before;
    Deck m_after;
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
    m_unreadableMedia = std::move(opened.unreadableMedia);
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
    if (deck == m_deck)
        return;
    m_undoStack.push(new SetDeckCommand(this, m_deck, deck, actionName, mergeKey));
}

bool DeckDocument::editSlide(const QUuid &slideId, const std::function<void(Slide &)> &change,
                             const QString &actionName, const QString &mergeKey)
{
    const qsizetype index = slideIndex(m_deck, slideId);
    if (index < 0)
        return false;
    Slide after = m_deck.slides[index];
    change(after);
    // The identity is how the step finds its slide again.
    after.id = slideId;
    if (after == m_deck.slides[index])
        return false;
    m_undoStack.push(
        new EditSlideCommand(this, m_deck.slides[index], std::move(after), actionName, mergeKey));
    return true;
}

bool DeckDocument::editDeck(const std::function<void(Deck &)> &change, const QString &actionName,
                            const QString &mergeKey)
{
    Deck before = deckFields(m_deck);
    Deck after = before;
    change(after);
    Q_ASSERT(after.slides.isEmpty());
    after.slides.clear();
    if (after == before)
        return false;
    m_undoStack.push(
        new EditDeckCommand(this, std::move(before), std::move(after), actionName, mergeKey));
    return true;
}

void DeckDocument::replaceDeck(const Deck &deck, DeckChange::Cause cause)
{
    m_deck = deck;
    announce(DeckChange{.cause = cause, .wholeDeck = true});
}

void DeckDocument::replaceSlide(const QUuid &slideId, const Slide &slide, DeckChange::Cause cause)
{
    const qsizetype index = slideIndex(m_deck, slideId);
    Q_ASSERT(index >= 0);
    if (index < 0)
        return;
    m_deck.slides[index] = slide;
    announce(DeckChange{.cause = cause, .slidesChanged = {slideId}});
}

void DeckDocument::replaceDeckFields(const Deck &fields, DeckChange::Cause cause)
{
    QList<Slide> slides = std::move(m_deck.slides);
    m_deck = fields;
    m_deck.slides = std::move(slides);
    announce(DeckChange{.cause = cause, .deckFieldsChanged = true});
}

void DeckDocument::announce(const DeckChange &change)
{
    emit changed(change);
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
    auto result = savePackageAs(m_deck, path, m_path, &m_package);
    if (auto *failure = std::get_if<PackageError>(&result))
        return *failure;
    auto saved = std::get<SavedPackage>(std::move(result));
    m_package = std::move(saved.package);
    m_undoStack.setClean();
    if (saved.path != m_path) {
        m_path = saved.path;
        emit pathChanged();
    }
    return std::nullopt;
}

} // namespace kestova
