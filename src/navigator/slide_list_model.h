#pragma once

#include "document/deck_change.h"
#include "model/deck.h"

#include <QAbstractListModel>
#include <QUuid>

#include <optional>

namespace kestova {

class DeckDocument;

// The rows of the slide list: only what a row shows, kept in step with the
// document change by change. Edits update rows in place or insert, remove
// and move them, so that scrolling, hover and an open rename field survive;
// the model is never reset for an edit.
class SlideListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        IsSectionRole,
        IndentedRole,
        SkippedRole,
        // The caption above a section header; empty for other rows.
        CaptionRole,
        EndsSectionRole,
        // The row's slide is the window's current slide.
        CurrentRole,
        // Drawn as selected: current while the inspector shows the slide.
        SelectedRole,
        HoveredRole,
        // The row is being dragged and is drawn as a gap.
        DraggedRole,
    };

    struct Row
    {
        QUuid id;
        QString title;
        bool isSection = false;
        std::optional<QUuid> sectionId;
        std::optional<QString> sectionTitle;
        bool isSkipped = false;

        bool operator==(const Row &) const = default;
    };

    explicit SlideListModel(DeckDocument *document, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A rename: asks for it through renameRequested, never writes itself.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    const QList<Row> &rows() const { return m_rows; }
    std::optional<int> rowOf(const QUuid &slideId) const;

    void setCurrent(qint64 current);
    void setSlideFocused(bool focused);
    void setHoveredId(const std::optional<QUuid> &id);
    void setDraggedId(const std::optional<QUuid> &id);
    std::optional<QUuid> hoveredId() const { return m_hoveredId; }

signals:
    void renameRequested(const QUuid &slideId, const QString &draft);

private:
    void follow(const DeckChange &change);
    void updateListOrder();
    void refreshRow(int row);
    void refreshRows(int first, int last);
    void refreshSlide(const std::optional<QUuid> &id);

    DeckDocument *m_document;
    QList<Row> m_rows;
    qint64 m_current = 0;
    bool m_slideFocused = true;
    std::optional<QUuid> m_hoveredId;
    std::optional<QUuid> m_draggedId;
};

} // namespace kestova
