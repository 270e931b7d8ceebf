#pragma once

#include <QAbstractButton>
#include <QColor>

namespace kestova {

// A borderless button showing one symbol centred in a fixed 26 × 22 frame.
// Its help text is both the tooltip and the accessible name.
class PresenterButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr QSize frameSize{26, 22};
    // How large the symbol is drawn: the icons leave a margin around their
    // shape, so this draws a shape of about 15 pixels.
    static constexpr qreal symbolSide = 17;

    PresenterButton(const QString &symbol, const QString &helpText, const QColor &color,
                    QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override { return frameSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_color;
};

// The opacity a borderless control is drawn at while pressed or disabled.
qreal pressedOpacity(const QAbstractButton &button);

// A tooltip that shows `text` exactly as written: tooltips take text that
// looks like markup for rich text, so it is escaped into rich text itself.
QString plainToolTip(const QString &text);

// A help text naming the menu shortcut of a command, such as
// "Timer (Ctrl+T)", spelled the way this desktop spells keys.
QString helpWithShortcut(const QString &text, const QKeySequence &shortcut);

} // namespace kestova
