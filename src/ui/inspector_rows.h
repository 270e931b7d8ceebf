#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;
class QVBoxLayout;

namespace kestova {

class SectionCaption;
class SymbolTile;
class ToggleSwitch;

// The title over a one-line subtitle of menu and picker rows: 13 semibold
// in the primary text colour over 10 regular in the secondary one, 1 apart.
struct StackedText
{
    static const QFont &titleFont();
    static const QFont &subtitleFont();
    static int height();
    // Each text cut at the end to `width`.
    static QString elidedTitle(const QString &title, qreal width);
    static QString elidedSubtitle(const QString &subtitle, qreal width);
    // Draws both, centred on the height of `rect`, in `widget`'s appearance.
    static void paint(QPainter &painter, const QWidget *widget, const QRectF &rect,
                      const QString &title, const QString &subtitle);
};

// The space and hairline between two sections of an inspector page.
class InspectorDivider : public QWidget
{
    Q_OBJECT

public:
    // `gap` is the space above and below the line.
    explicit InspectorDivider(int gap = 18, QWidget *parent = nullptr);

    int gap() const { return m_gap; }
    QSize sizeHint() const override { return {0, 2 * m_gap + 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_gap;
};

// One captioned section of a page: the caption, 10 below it, then a
// left-aligned column whose items are `spacing` apart.
class InspectorSection : public QWidget
{
    Q_OBJECT

public:
    explicit InspectorSection(const QString &caption, int spacing = 8, QWidget *parent = nullptr);

    QString caption() const;
    // The column the section's controls go into.
    QVBoxLayout *content() const { return m_content; }
    void addWidget(QWidget *widget);

private:
    SectionCaption *m_caption;
    QVBoxLayout *m_content;
};

// A picker button: a symbol tile, a title over a subtitle and an up-down
// chevron at the trailing edge.
class InspectorMenuRow : public QAbstractButton
{
    Q_OBJECT

public:
    InspectorMenuRow(const QString &symbol, const QString &title, const QString &subtitle,
                     QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    // The texts as they fit the row's width.
    QString shownTitle() const;
    QString shownSubtitle() const;
    // Between the symbol tile and the chevron, 12 off each.
    QRectF textRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SymbolTile *m_tile;
    QString m_title;
    QString m_subtitle;
};

// One choice of a popover list: a check mark slot, then the title. The whole
// padded rectangle takes clicks.
class InspectorOptionRow : public QAbstractButton
{
    Q_OBJECT

public:
    InspectorOptionRow(bool isSelected, const QString &title, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QString shownTitle() const;
    // Where the title starts, the same whether selected or not.
    qreal titleX() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
};

// A titled switch. `toggled` reports only the user's flips, never a value
// set from the document.
class InspectorToggleRow : public QWidget
{
    Q_OBJECT

public:
    explicit InspectorToggleRow(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    ToggleSwitch *toggle() const { return m_switch; }
    bool isOn() const;
    void setOn(bool on);

    QSize sizeHint() const override;

signals:
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    ToggleSwitch *m_switch;
};

// The label of an inspector action button: a symbol in a 22 wide slot, then
// the title 12 further on, both in the caller's colour.
class InspectorIconLabel : public QWidget
{
    Q_OBJECT

public:
    InspectorIconLabel(const QString &symbol, const QString &title, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QString m_title;
    QColor m_color;
};

} // namespace kestova
