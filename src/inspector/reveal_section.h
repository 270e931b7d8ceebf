#pragma once

#include "model/deck.h"

#include <QWidget>

namespace kestova {

class BuildOrderEditor;
class CardRevealOrder;
class DeckDocument;
class FoldingColumn;
class RevealModeRow;

// The content of a slide's "Reveal" section: the current reveal mode, which
// unfolds to offer the other mode, and for a slide revealed step by step the
// editor of its order: the cards' order on a decision slide, the build order
// of the body on any other. The two editors open and close together.
class RevealSection : public QWidget
{
    Q_OBJECT

public:
    explicit RevealSection(DeckDocument *document, QWidget *parent = nullptr);

    void setSlide(const Slide &slide);
    // Writes the mode; false when the slide is gone or already had it.
    bool setRevealMode(RevealMode mode);
    // Writes the mode, then folds the list.
    void pickMode(RevealMode mode);
    void toggleExpanded();
    bool isExpanded() const;

    RevealModeRow *currentRow() const { return m_current; }
    RevealModeRow *otherRow() const { return m_other; }
    BuildOrderEditor *buildOrder() const { return m_buildOrder; }
    CardRevealOrder *cardOrder() const { return m_cardOrder; }
    bool showsOrderEditor() const;

    // Whether the order lists are open; shared by both editors.
    bool orderExpanded() const { return m_orderExpanded; }
    void setOrderExpanded(bool expanded);

signals:
    void orderExpandedChanged(bool expanded);

private:
    DeckDocument *m_document;
    QUuid m_slideId;
    RevealModeRow *m_current;
    FoldingColumn *m_others;
    RevealModeRow *m_other;
    QWidget *m_orderPart;
    BuildOrderEditor *m_buildOrder;
    CardRevealOrder *m_cardOrder;
    bool m_orderExpanded = false;
};

} // namespace kestova
