#pragma once

#include "stage/decision_cards.h"

#include <QAbstractButton>
#include <QFrame>

namespace kestova {

class SlideTileGrid;

// The label of a card's route button: a link symbol, the title of the slide
// the card routes to (or "Set target…") and up-down chevrons, on a capsule
// tinted by the card's colours. It reads the deck's slides from the document.
// It asks to be as wide as its title needs, so the title shows whole wherever
// the card leaves that room.
class RouteChip : public QAbstractButton
{
    Q_OBJECT

public:
    explicit RouteChip(QWidget *parent = nullptr);

    void setCard(const QString &targetId, bool filled, const CardColors &colors);
    // Reads the target slide's title again from `slides`.
    void setSlides(const QList<Slide> &slides);

    // 0.5 without a target, 0.85 with one, even one that names no slide.
    qreal foregroundOpacity() const { return m_targetId.isEmpty() ? 0.5 : 0.85; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QFont textFont();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setLabel(const QString &label);

    QString m_targetId;
    bool m_filled = false;
    CardColors m_colors;
    QString m_label;
};

// The popup that routes one card: "No target" and a picture of every other
// slide of the deck. It closes when a choice is made or it is dismissed; it
// deletes itself once closed.
class RoutePicker : public QFrame
{
    Q_OBJECT

public:
    static constexpr int pickerWidth = 280;
    static constexpr int padding = 14;

    // For the card `linkId` of the bound slide; `targetId` is what it stores.
    RoutePicker(const SlideBinding &editing, const QUuid &linkId, const QString &targetId,
                const QColor &accent, QWidget *parent);

    const QUuid &linkId() const { return m_linkId; }
    QAbstractButton *noTargetRow() const { return m_noTarget; }
    SlideTileGrid *grid() const { return m_grid; }

    // Shows the popup under `anchor`, centred on it.
    void popUp(QWidget *anchor);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    SlideBinding m_editing;
    QUuid m_linkId;
    QAbstractButton *m_noTarget;
    SlideTileGrid *m_grid;
};

} // namespace kestova
