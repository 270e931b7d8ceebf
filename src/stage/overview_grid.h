#pragma once

#include "model/deck.h"

#include <QAbstractScrollArea>
#include <QColor>

namespace kestova {

class DeckDocument;
class OpacityFade;
class PresentationState;

// What one card of the overview shows.
struct OverviewCard
{
    // The slide's number, at least two digits.
    QString number;
    bool skipped = false;
    // The slide keeps a web address, whatever its layout.
    bool live = false;
    // Upper-cased; empty when the slide has none.
    QString eyebrow;
    QString title;
    // The title is the "Untitled" stand-in.
    bool untitled = false;
    // The outline of the current slide's card; invalid for every other card.
    QColor outline;

    bool operator==(const OverviewCard &) const = default;
};

// The card of the slide at `index` when `current` is the current slide.
OverviewCard overviewCard(const Deck &deck, qsizetype index, qint64 current);

// The index of the deck laid over the presented slide while the overview is
// open: every slide as a numbered text card in a scrolling grid over a dark
// backdrop. A card moves to its slide; the backdrop and Esc only close.
// Cards are painted as they scroll into view, however long the deck.
class OverviewGrid : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 180;
    static constexpr int maximumColumnWidth = 240;
    static constexpr int spacing = 14;
    static constexpr int padding = 28;
    static constexpr int maximumWidth = 1200;

    // Shows itself while the state's overview is open, and closes it.
    OverviewGrid(PresentationState *state, DeckDocument *document, QWidget *parent = nullptr);

    // Moves to the slide (clamped into the deck) and closes; the reveal step
    // stays when it is the current slide already.
    void selectCell(qsizetype index);
    void close();
    // It fades in as the overview opens and out as it closes; 0 once hidden.
    qreal opacity() const;

    // In the viewport's coordinates.
    QRect gridRect() const;
    QRect cardRect(qsizetype index) const;
    // The card at a point of the viewport; nothing over the backdrop.
    std::optional<qsizetype> cardAt(const QPoint &point) const;
    // Where a card draws the mark of a skipped slide, left of "LIVE".
    QRect skippedMarkRect(const QRect &card, bool live) const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Metrics
    {
        int columns = 1;
        int columnWidth = minimumColumnWidth;
        int left = 0;
    };

    Metrics metrics() const;
    int rowCount() const;
    void updateScrollRange();
    void followOverview();
    void paintCard(QPainter &painter, const QRect &card, const OverviewCard &content) const;

    PresentationState *m_state;
    DeckDocument *m_document;
    OpacityFade *m_fade;
    int m_cardHeight;
};

} // namespace kestova
