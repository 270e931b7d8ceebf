#pragma once

#include "model/deck.h"

#include <QWidget>

class QAbstractButton;

namespace kestova {

class ColorWell;
class DeckDocument;
class InspectorToggleRow;

// The content of a decision slide's "Selected card" section: the card's fill
// colour with a reset, its fill switch and its removal. Every write finds the
// card by its identifier when it runs, so a card moved meanwhile is still the
// one written and a card that is gone takes no write.
class SelectedCardEditor : public QWidget
{
    Q_OBJECT

public:
    explicit SelectedCardEditor(DeckDocument *document, QWidget *parent = nullptr);

    // Shows the card `cardId` of `slide`.
    void setCard(const Slide &slide, const QUuid &cardId);
    QUuid cardId() const { return m_cardId; }

    QAbstractButton *resetButton() const { return m_reset; }
    ColorWell *well() const { return m_well; }
    InspectorToggleRow *fillRow() const { return m_fill; }
    QAbstractButton *removeButton() const { return m_remove; }
    // The colour the well shows: the card's own, else the deck's accent.
    QColor wellColor() const;

    // The writes; false when the card is gone or nothing changed.
    bool setCardFill(const std::optional<QString> &hex);
    bool setCardFilled(bool filled);
    // Emits `removing` first, so that the selection goes before the card.
    bool removeCard();

signals:
    void removing(const QUuid &cardId);

private:
    // Edits with one non-empty `mergeKey` in a row make one undo step.
    bool editCard(const QUuid &cardId, const QString &actionName,
                  const std::function<void(SlideLink &)> &change,
                  const QString &mergeKey = QString());
    bool writeFill(const QUuid &cardId, const std::optional<QString> &hex,
                   const QString &mergeKey = QString());
    bool writeFilled(const QUuid &cardId, bool filled);
    const SlideLink *card() const;

    DeckDocument *m_document;
    Slide m_slide;
    QUuid m_cardId;
    QAbstractButton *m_reset;
    ColorWell *m_well;
    InspectorToggleRow *m_fill;
    QAbstractButton *m_remove;
};

} // namespace kestova
