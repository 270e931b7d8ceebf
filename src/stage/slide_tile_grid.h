#pragma once

#include "document/deck_document.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <optional>

namespace kestova {

// A deck's slides as small layout pictures with their deck number and title,
// three to a row; a click on one picks that slide. It reads the slides from
// the document whenever it draws and follows the document's changes, and it
// paints only the rows in view, so a long deck costs no more than a short one.
class SlideTileGrid : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr qreal thumbnailWidth = 72;
    static constexpr int columnCount = 3;
    static constexpr int spacing = 8;
    static constexpr int maximumHeight = 320;

    explicit SlideTileGrid(QWidget *parent = nullptr);

    // Every slide of `document` but `excluded`, in deck order.
    void setDocument(DeckDocument *document, const std::optional<QUuid> &excluded);
    // The tile whose slide's upper-case identifier text is `targetId` is outlined.
    void setCurrentTarget(const QString &targetId);
    void setAccent(const QColor &accent);
    // The size of the numbers under the pictures, 10 unless set.
    void setNumberSize(int pixelSize);

    qsizetype tileCount() const { return m_deckIndices.size(); }
    // The deck position of a tile's slide.
    qsizetype deckIndex(qsizetype tile) const { return m_deckIndices.at(tile); }
    QUuid slideId(qsizetype tile) const;
    std::optional<qsizetype> currentTile() const;
    // In the viewport's coordinates.
    QRect tileRect(qsizetype tile) const;
    // What a tile shows under its picture.
    static QString numberText(qsizetype deckIndex);
    static QString titleText(const Slide &slide);
    QFont numberFont() const;
    static QFont titleFont();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void slideChosen(const QUuid &slideId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void reload();
    void updateScrollRange();
    int tileHeight() const;
    qreal tileWidth() const;
    int contentHeight() const;
    std::optional<qsizetype> tileAt(const QPoint &point) const;

    QPointer<DeckDocument> m_document;
    QMetaObject::Connection m_documentConnection;
    std::optional<QUuid> m_excluded;
    QString m_targetId;
    QColor m_accent;
    int m_numberSize = 10;
    QList<qsizetype> m_deckIndices;
    std::optional<qsizetype> m_pressedTile;
};

} // namespace kestova
