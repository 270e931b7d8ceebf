#pragma once

#include "stage/decision_cards.h"
#include "stage/route_picker.h"
#include "stage/slide_layout_view.h"
#include "ui/spring_animation.h"

#include <QAbstractButton>
#include <QPointer>

class QLabel;
class QScrollArea;
class QSpacerItem;

namespace kestova {

class EyebrowView;
class GrowingTextField;

// A decision card as presented: a button that follows the card's route.
class PresentedCard : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(qreal revealProgress READ revealProgress WRITE setRevealProgress)

public:
    explicit PresentedCard(QWidget *parent);

    void setCard(const SlideLink &link, const CardColors &colors, const ThemeStyle &theme,
                 bool subtitles);
    const SlideLink &link() const { return m_link; }
    // The label as shown: "Unnamed option" for an empty one.
    QString labelText() const;

    // 0 hidden by the reveal rule (transparent, 8 lower), 1 shown.
    qreal revealProgress() const { return m_revealProgress; }
    void setRevealProgress(qreal progress);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SlideLink m_link;
    CardColors m_colors;
    ThemeStyle m_theme;
    bool m_subtitles = false;
    qreal m_revealProgress = 1;
};

// A decision card while the slide is edited in place: fields for its label
// and subtitle, the route chip, and the card itself to select, delete (while
// it holds focus) and drag.
class EditableCard : public QWidget
{
    Q_OBJECT

public:
    // A press that moves this far becomes a drag.
    static constexpr qreal dragDistance = 8;

    EditableCard(const QUuid &linkId, bool subtitles, QWidget *parent);

    const QUuid &linkId() const { return m_linkId; }
    // A selected card is outlined in the slide's `accent`.
    void setCard(const SlideLink &link, const CardColors &colors, const ThemeStyle &theme,
                 const QColor &accent, bool selected);

    GrowingTextField *labelField() const { return m_label; }
    // Null while subtitles are off.
    GrowingTextField *subtitleField() const { return m_subtitle; }
    RouteChip *routeChip() const { return m_chip; }
    bool isSelected() const { return m_selected; }

signals:
    void tapped();
    void deleteRequested();
    void fieldFocused();
    void labelEdited(const QString &text);
    void subtitleEdited(const QString &text);
    void dragMoved(const QPointF &offset, const QPoint &globalPosition);
    void dragEnded();
    // The drag stopped without a release: the card was hidden or lost the mouse.
    void dragCancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cancelPress();

    QUuid m_linkId;
    GrowingTextField *m_label;
    GrowingTextField *m_subtitle = nullptr;
    RouteChip *m_chip;
    CardColors m_colors;
    ThemeStyle m_theme;
    QColor m_accent;
    bool m_selected = false;
    std::optional<QPointF> m_pressGlobal;
    bool m_dragging = false;
};

// The dashed tile after the cards that appends a card.
class AddOptionTile : public QAbstractButton
{
    Q_OBJECT

public:
    explicit AddOptionTile(QWidget *parent);
    void setMutedColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_muted;
};

// A decision slide: the header (eyebrow line, title, subtitle) in the top
// third, or lower where its title needs more, and a grid of option cards
// below. Presented, a click on a card
// follows its route and reveal shows one more card per step. Edited in place,
// the cards take fields, a route chip, selection shared with the inspector,
// reordering by drag, deletion and an "Add option" tile.
class DecisionsLayout : public SlideLayoutView
{
    Q_OBJECT

public:
    static constexpr qreal cardSpacing = CardGridColumns::spacing;
    static constexpr qreal revealOffset = 8;
    // The reveal's ease-in-out.
    static constexpr int animationMilliseconds = 220;
    // The cards gliding while one is dragged and settling after the drop.
    static constexpr Spring cardSpring{0.22, 0.85};

    DecisionsLayout(StageContext *context, QWidget *parent);
    ~DecisionsLayout() override;

    void setContent(const Slide &slide, const QColor &accent,
                    const std::optional<SlideBinding> &editing) override;

    EyebrowView *eyebrow() const { return m_eyebrow; }
    QWidget *titleView() const;
    QWidget *subtitleView() const;
    QWidget *header() const { return m_header; }
    QScrollArea *scrollArea() const { return m_scroll; }

    // The card views in the order shown, presented or editable.
    QList<QWidget *> cardViews() const;
    EditableCard *editableCard(const QUuid &linkId) const;
    PresentedCard *presentedCard(const QUuid &linkId) const;
    // Null while it is not offered.
    AddOptionTile *addOptionTile() const;
    CardGridColumns columns() const;
    // Every card and the tile are at least this high.
    int cardMinimumHeight() const;

    // The drag under way.
    std::optional<QUuid> draggedLinkId() const { return m_dragLinkId; }
    std::optional<QUuid> dropTargetLinkId() const { return m_dropTarget; }
    bool hasDragStartFrames() const { return m_dragStartFrames.has_value(); }
    bool isLiftedCardShown() const;
    // Where the lifted card is drawn, in this view's coordinates.
    QRectF liftedCardRect() const;

    std::optional<QUuid> routePickerOpen() const { return m_routePickerOpen; }
    RoutePicker *routePicker() const { return m_picker; }
    void openRoutePicker(const QUuid &linkId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class CardGrid;
    class LiftedCard;

    void applyTheme();
    void updatePresentedCards();
    void updateEditableCards();
    void updateChips();
    void selectCard(const QUuid &linkId);
    void dragMoved(const QUuid &linkId, const QPointF &offset, const QPoint &globalPosition);
    void dragEnded(const QUuid &linkId);
    // Forgets the drag; the grid settles into the stored order.
    void clearDrag(bool animated);
    QHash<QUuid, QRectF> cardFrames() const;
    QList<SlideLink> links() const;

    SlideContentLayout *m_layout;
    QWidget *m_header;
    EyebrowView *m_eyebrow;
    QSpacerItem *m_eyebrowGap;
    QLabel *m_titleLabel;
    QLabel *m_subtitleLabel;
    GrowingTextField *m_titleField;
    GrowingTextField *m_subtitleField;
    QScrollArea *m_scroll;
    CardGrid *m_grid;
    LiftedCard *m_lifted;

    Slide m_slide;
    QColor m_accent;
    std::optional<SlideBinding> m_editing;
    ThemeStyle m_theme;
    QList<PresentedCard *> m_presented;
    QHash<QUuid, EditableCard *> m_editable;
    bool m_editableSubtitles = false;
    AddOptionTile *m_addTile;
    std::optional<RevealState> m_shownReveal;
    QMetaObject::Connection m_documentConnection;

    std::optional<QUuid> m_dragLinkId;
    QPointF m_dragOffset;
    std::optional<QUuid> m_dropTarget;
    std::optional<QRectF> m_dragStartFrame;
    std::optional<QHash<QUuid, QRectF>> m_dragStartFrames;
    QPixmap m_liftedPicture;

    std::optional<QUuid> m_routePickerOpen;
    QPointer<RoutePicker> m_picker;
};

} // namespace kestova
