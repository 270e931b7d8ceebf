#pragma once

#include <QProxyStyle>

class QAbstractButton;

namespace kestova {

class ColorToken;

// Shared drawing of the kit's push buttons: a 30-pixel-high rounded rectangle
// with the label centred in it, dimmed while pressed. Only push buttons are
// drawn differently; everything else is left to the application style.
class KitButtonStyle : public QProxyStyle
{
    Q_OBJECT

public:
    static constexpr int height = 30;
    static constexpr qreal cornerRadius = 8;

    static QFont labelFont();

    int horizontalPadding() const { return m_horizontalPadding; }
    qreal pressedOpacity() const { return m_pressedOpacity; }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;

protected:
    KitButtonStyle(int horizontalPadding, qreal pressedOpacity);

    // The variable parts of the look, given the button's palette and state.
    virtual QColor fillColor(const QPalette &palette) const = 0;
    virtual QColor labelColor(const QPalette &palette, bool enabled) const = 0;
    virtual void drawBorder(QPainter *painter, const QRectF &rect, const QPalette &palette) const;

    // Sets `style` on `button` and sizes the button by it.
    static void applyTo(QAbstractButton *button, KitButtonStyle *style);

private:
    int m_horizontalPadding;
    qreal m_pressedOpacity;
};

// The main action of a place: white label on the primary button colour. It
// looks the same when disabled.
class PrimaryButtonStyle : public KitButtonStyle
{
    Q_OBJECT

public:
    PrimaryButtonStyle();

    static PrimaryButtonStyle *shared();
    static void apply(QAbstractButton *button) { applyTo(button, shared()); }

protected:
    QColor fillColor(const QPalette &palette) const override;
    QColor labelColor(const QPalette &palette, bool enabled) const override;
};

// Every other action: a quiet fill with a hairline border, and a pale label
// when disabled.
class SecondaryButtonStyle : public KitButtonStyle
{
    Q_OBJECT

public:
    SecondaryButtonStyle();

    static SecondaryButtonStyle *shared();
    static void apply(QAbstractButton *button) { applyTo(button, shared()); }

protected:
    QColor fillColor(const QPalette &palette) const override;
    QColor labelColor(const QPalette &palette, bool enabled) const override;
    void drawBorder(QPainter *painter, const QRectF &rect, const QPalette &palette) const override;
};

} // namespace kestova
