#pragma once

#include <QAbstractButton>

namespace kestova {

// The row of the inspector's picker lists (layout, reveal mode, theme): a
// picture at the leading edge, the name over a one-line description, and,
// on the list's header row, a chevron that points up while the list is open.
// The whole row, its 4 points above and below included, takes clicks.
class InspectorPickerRow : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int verticalPadding = 4;

    bool showsChevron() const { return m_showsChevron; }
    void setShowsChevron(bool showsChevron);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // The symbol drawn at the trailing edge, empty when none is.
    QString chevronSymbol() const;

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    // The description as it fits the row.
    QString shownDescription() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // `leading` is a child drawn at the leading edge, `spacing` the space
    // between the row's items.
    InspectorPickerRow(QWidget *leading, int spacing, QWidget *parent);

    void setTexts(const QString &name, const QString &description);
    QWidget *leading() const { return m_leading; }
    // Puts `leading` in place of the picture, which is deleted.
    void replaceLeading(QWidget *leading);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF textRect() const;

    QWidget *m_leading;
    int m_spacing;
    QString m_name;
    QString m_description;
    bool m_showsChevron = false;
    bool m_expanded = false;
};

} // namespace kestova
