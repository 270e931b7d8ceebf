#pragma once

#include "model/editable_slide_body.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace kestova {

// What the format bar's buttons and shortcuts do to the body.
enum class FormatCommand {
    bold,
    italic,
    underline,
    strikethrough,
    bulletList,
    numberedList,
    indent,
    outdent,
    commandBlock,
    alignLeft,
    alignCenter,
    alignRight,
};

// One button of the format bar: a symbol on a capsule that shows whether it
// applies to the selection, a symbol alone, or the colour swatch.
class FormatBarButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Kind { toggle, plain, swatch };

    FormatBarButton(Kind kind, const QString &symbol, const QString &help, QWidget *parent);

    Kind kind() const { return m_kind; }
    const QString &symbol() const { return m_symbol; }
    bool isActive() const { return m_active; }
    void setActive(bool active);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    QString m_symbol;
    bool m_active = false;
};

// The floating toolbar under a slide body being edited: character styles,
// lists, indentation, command blocks, alignment and text colour, each through
// the body formatting operations on the body it is given. Compact, it keeps
// the style buttons and moves the rest into a popover. Keyboard shortcuts
// are the layout's; they call perform().
class FormatBar : public QWidget
{
    Q_OBJECT

public:
    // Room around the panel for its shadow.
    static constexpr int shadowMargin = 10;

    FormatBar(EditableSlideBody *body, QWidget *parent = nullptr);

    // How each command runs: the owner wraps it into a step of its own. By
    // default it simply runs.
    void setCommandRunner(std::function<void(const std::function<void()> &)> runner);
    void perform(FormatCommand command);

    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);
    bool overflowOpen() const { return m_overflowOpen; }
    void setOverflowOpen(bool open);
    QWidget *popover() const { return m_popover; }

    // Faded out and not clickable, while another field of the slide has the
    // keyboard focus.
    void setConcealed(bool concealed);
    bool isConcealed() const { return m_concealed; }
    // The opacity drawn with now (dimming and concealing together).
    qreal opacity() const;
    // The buttons take clicks: the body has characters.
    bool isActionable() const;
    bool isAnimating() const;

    // The buttons with a symbol, in the bar or in its popover.
    FormatBarButton *button(const QString &symbol) const;
    // The panel, without the shadow's room.
    QRect panelRect() const;

signals:
    // The colour button was clicked; the shared colour dialog opens next.
    void colorPanelOpening();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateStates();
    void applyOpacity();
    void addButtons(QWidget *row, const QList<FormatBarButton *> &buttons);

    EditableSlideBody *m_body;
    std::function<void(const std::function<void()> &)> m_runner;
    QWidget *m_row;
    QWidget *m_fullTail;
    FormatBarButton *m_overflowButton;
    QWidget *m_popover;
    QList<FormatBarButton *> m_buttons;
    bool m_compact = false;
    bool m_overflowOpen = false;
    bool m_concealed = false;
    qreal m_dimFactor = 1;
    qreal m_concealFactor = 1;
    QGraphicsOpacityEffect *m_effect;
    QVariantAnimation *m_dimAnimation;
    QVariantAnimation *m_concealAnimation;
};

} // namespace kestova
