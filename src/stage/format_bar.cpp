/*
 * Builds a floating formatting panel for an EditableSlideBody: four style toggles, a divider and a
 * tail of list, alignment and colour buttons, plus an overflow button shown only in compact mode,
 * where the tail moves into a popup. Each click goes through perform, which hands a closure over
 * the body to a replaceable runner. The body's text and selection signals call updateStates, which
 * lights the toggles and disables the buttons while the body is empty. Dimming and concealing each
 * animate a factor; their product is the opacity applied through a graphics effect, and the panel
 * paints its own shadow inside shadowMargin.
 */
#include "format_bar.h"

#include "model/body_formatting_operations.h"
#include "resources/symbol_icons.h"
#include "ui/color_tokens.h"
#include "ui/palette_color_panel.h"
#include "ui/rounded_popup.h"
#include "ui/screen_fit.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kestova {

namespace {

// Shared by the panel, the popover's rounded mask and the shadow rings, so their corners follow
// each other.
constexpr int panelRadius = 10;

void paintPanel(QPainter &painter, const QRectF &panel, const QWidget *widget)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(panel, panelRadius, panelRadius);
    painter.fillPath(shape, surfaceColor().resolved(widget));
    painter.setPen(QPen(hairlineColor().resolved(widget), 1));
    // The 1-pixel hairline is inset half a pixel so it falls on pixel centres, with the radius cut
    // by the same half to follow the fill.
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), panelRadius - 0.5,
                            panelRadius - 0.5);
}

// Black at 8 % under the panel, 2 down, blurred over 8: rings of falling
// strength approximate the blur.
void paintShadow(QPainter &painter, const QRectF &panel)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    constexpr int rings = 8;
    // Spread i grows the panel by i/2 on each side, so the eight rings reach 0.5 to 4 pixels out;
    // each has alpha 0.08 × 2.2 / 8 = 0.022, and a point covered by more rings gets more coats,
    // darker towards the panel.
    for (int i = rings; i >= 1; --i) {
        const qreal spread = i;
        QColor color(0, 0, 0);
        color.setAlphaF(0.08f * 2.2f / rings);
        painter.setBrush(color);
        painter.drawRoundedRect(
            panel.translated(0, 2).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
            panelRadius + spread / 2, panelRadius + spread / 2);
    }
}

class Divider : public QWidget
{
public:
    // Nine pixels wide with its 1-pixel line at x 4, leaving 4 pixels on each side.
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedSize(9, 16); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(4, 0, 1, 16), hairlineColor().resolved(this));
    }
};

// The popover of the compact bar; a click outside closes it.
class Popover : public QWidget
{
public:
    // As a Qt::Popup window it is closed by Qt on a click outside; the bar hears of that through
    // its event filter.
    explicit Popover(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    {
        showRoundedOnly(this, panelRadius);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintPanel(painter, QRectF(rect()), this);
    }
};

QHBoxLayout *rowLayout(QWidget *row)
{
    // The row and the tail share these settings, so the tail keeps its 3-pixel spacing wherever it
    // sits.
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    return layout;
}

} // namespace

FormatBarButton::FormatBarButton(Kind kind, const QString &symbol, const QString &help,
                                 QWidget *parent)
    : QAbstractButton(parent), m_kind(kind), m_symbol(symbol)
{
    // A click on the button leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(help);
    setCursor(Qt::ArrowCursor);
    // Fixed to its size hint: 22 by 22 for the swatch, 28 by 24 for the rest.
    setFixedSize(sizeHint());
}

void FormatBarButton::setActive(bool active)
{
    // updateStates calls this for every toggle on each text or selection change; an unchanged
    // state costs no repaint.
    if (active == m_active)
        return;
    m_active = active;
    update();
}

QSize FormatBarButton::sizeHint() const
{
    return m_kind == Kind::swatch ? QSize(22, 22) : QSize(28, 24);
}

void FormatBarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_kind == Kind::swatch) {
        const QRectF circle(2, 2, 18, 18);
        QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
        const QList<QColor> colors{QColor(255, 59, 48), QColor(255, 149, 0), QColor(255, 204, 0),
                                   QColor(52, 199, 89), QColor(0, 122, 255), QColor(175, 82, 222)};
        // Six stops spread evenly: stop i sits at i / 5, from 0 to 1 along the diagonal.
        for (qsizetype i = 0; i < colors.size(); ++i)
            gradient.setColorAt(qreal(i) / qreal(colors.size() - 1), colors[i]);
        painter.setBrush(gradient);
        painter.setPen(QPen(hairlineColor().resolved(this), 0.5));
        // Inset by half the 0.5 pen so the outline stays inside the 18-pixel circle.
        painter.drawEllipse(circle.adjusted(0.25, 0.25, -0.25, -0.25));
        return;
    }
    // Only toggles show their state; a plain button's m_active is ignored here.
    const bool active = m_kind == Kind::toggle && m_active;
    if (active) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accentBackgroundColor().resolved(this));
        // A radius of 12 on the 24-pixel height rounds the ends fully.
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    const QColor glyph =
        active ? accentForegroundColor().resolved(this) : primaryTextColor().resolved(this);
    // A 13-point symbol, centred in its 28 by 24 frame.
    paintSymbol(painter, m_symbol, QRectF(6, 4, 16, 16), glyph);
}

// The default runner calls each command at once; setCommandRunner can replace it.
FormatBar::FormatBar(EditableSlideBody *body, QWidget *parent)
    : QWidget(parent), m_body(body),
      m_runner([](const std::function<void()> &command) { command(); }), m_row(new QWidget(this)),
      m_fullTail(new QWidget(m_row)),
      m_overflowButton(new FormatBarButton(FormatBarButton::Kind::plain, QStringLiteral("ellipsis"),
                                           tr("More formatting"), m_row)),
      m_popover(new Popover(this)), m_effect(new QGraphicsOpacityEffect(this)),
      m_dimAnimation(new QVariantAnimation(this)), m_concealAnimation(new QVariantAnimation(this))
{
    using Kind = FormatBarButton::Kind;
    // Every button goes into m_buttons, which button() searches by symbol; labelled false leaves
    // the accessible name unset, as for the colour swatch.
    const auto make = [this](Kind kind, const char *symbol, const QString &help,
                             std::optional<FormatCommand> command, bool labelled = true) {
        auto *button = new FormatBarButton(kind, QString::fromLatin1(symbol), help, this);
        if (labelled)
            button->setAccessibleName(help);
        if (command)
            connect(button, &QAbstractButton::clicked, this,
                    [this, command = *command] { perform(command); });
        m_buttons.append(button);
        return button;
    };
    const QList<FormatBarButton *> styles{
        make(Kind::toggle, "bold", tr("Bold (Ctrl+B)"), FormatCommand::bold),
        make(Kind::toggle, "italic", tr("Italic (Ctrl+I)"), FormatCommand::italic),
        make(Kind::toggle, "underline", tr("Underline (Ctrl+U)"), FormatCommand::underline),
        make(Kind::toggle, "strikethrough", tr("Strikethrough"), FormatCommand::strikethrough)};
    const QList<FormatBarButton *> lists{
        make(Kind::plain, "list.bullet", tr("Bullet list"), FormatCommand::bulletList),
        make(Kind::plain, "list.number", tr("Numbered list"), FormatCommand::numberedList),
        make(Kind::plain, "increase.indent", tr("Indent list item"), FormatCommand::indent),
        make(Kind::plain, "decrease.indent", tr("Outdent list item"), FormatCommand::outdent),
        make(Kind::toggle, "terminal", tr("Command block"), FormatCommand::commandBlock)};
    const QList<FormatBarButton *> alignments{
        make(Kind::toggle, "text.alignleft", tr("Align left"), FormatCommand::alignLeft),
        make(Kind::toggle, "text.aligncenter", tr("Align center"), FormatCommand::alignCenter),
        make(Kind::toggle, "text.alignright", tr("Align right"), FormatCommand::alignRight)};
    FormatBarButton *color =
        make(Kind::swatch, "color",
             tr("Text color — opens the system colour panel; colour changes apply to the "
                "current text selection."),
             std::nullopt, false);
    connect(color, &QAbstractButton::clicked, this, [this] {
        // Emitted before the panel opens, so listeners run first.
        emit colorPanelOpening();
        openSystemColorPanel(window());
    });
    m_buttons.append(m_overflowButton);
    connect(m_overflowButton, &QAbstractButton::clicked, this,
            [this] { setOverflowOpen(!m_overflowOpen); });

    // The tail: lists, alignment and colour; in the row when full, in the
    // popover when compact.
    QHBoxLayout *tail = rowLayout(m_fullTail);
    for (FormatBarButton *button : lists)
        tail->addWidget(button);
    tail->addWidget(new Divider(m_fullTail));
    for (FormatBarButton *button : alignments)
        tail->addWidget(button);
    tail->addWidget(new Divider(m_fullTail));
    tail->addWidget(color);

    QHBoxLayout *row = rowLayout(m_row);
    for (FormatBarButton *button : styles)
        row->addWidget(button);
    row->addWidget(new Divider(m_row));
    row->addWidget(m_fullTail);
    row->addWidget(m_overflowButton);
    m_overflowButton->hide();

    auto *popoverLayout = new QHBoxLayout(m_popover);
    popoverLayout->setContentsMargins(10, 8, 10, 8);
    m_popover->installEventFilter(this);

    auto *layout = new QHBoxLayout(this);
    // shadowMargin on every side is left for the shadow, which panelRect strips off again; the 12
    // and 7 pixels pad the buttons inside the panel.
    layout->setContentsMargins(shadowMargin + 12, shadowMargin + 7, shadowMargin + 12,
                               shadowMargin + 7);
    layout->addWidget(m_row);
    // The bar takes its layout's size, so it shrinks when the tail moves into the popover and
    // grows when it comes back.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setGraphicsEffect(m_effect);
    m_dimAnimation->setDuration(120);
    m_dimAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_dimAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_dimFactor = value.toReal();
        applyOpacity();
    });
    m_concealAnimation->setDuration(180);
    m_concealAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_concealAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) {
                m_concealFactor = value.toReal();
                applyOpacity();
            });

    connect(body, &EditableSlideBody::textChanged, this, &FormatBar::updateStates);
    connect(body, &EditableSlideBody::selectionChanged, this, &FormatBar::updateStates);
    // The first dim level is set directly; updateStates right after finds the row enabled and, for
    // an empty body, runs the dim animation from 0.55 to 0.55, so nothing visibly moves.
    m_dimFactor = body->text().isEmpty() ? 0.55 : 1.0;
    updateStates();
    applyOpacity();
}

void FormatBar::setCommandRunner(std::function<void(const std::function<void()> &)> runner)
{
    m_runner = std::move(runner);
}

void FormatBar::perform(FormatCommand command)
{
    EditableSlideBody &body = *m_body;
    // The body is captured by reference and the switch picks one operation per command; the runner
    // decides how the closure is called.
    m_runner([&body, command] {
        switch (command) {
        case FormatCommand::bold:
            return toggleBoldItalic(body, FontTrait::bold);
        case FormatCommand::italic:
            return toggleBoldItalic(body, FontTrait::italic);
        case FormatCommand::underline:
            return toggleLineStyle(body, LineStyleKey::underline);
        case FormatCommand::strikethrough:
            return toggleLineStyle(body, LineStyleKey::strikethrough);
        case FormatCommand::bulletList:
            // The flag picks numbered lists; in changeListIndent below, true means outdent.
            return toggleList(body, false);
        case FormatCommand::numberedList:
            return toggleList(body, true);
        case FormatCommand::indent:
            return changeListIndent(body, false);
        case FormatCommand::outdent:
            return changeListIndent(body, true);
        case FormatCommand::commandBlock:
            return toggleCommandBlock(body);
        case FormatCommand::alignLeft:
            return setAlignment(body, SlideBodyAlignment::leading);
        case FormatCommand::alignCenter:
            return setAlignment(body, SlideBodyAlignment::center);
        case FormatCommand::alignRight:
            return setAlignment(body, SlideBodyAlignment::trailing);
        }
    });
}

void FormatBar::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    // Adding the tail to the popover's layout takes it out of the row. Going back, index 5 is
    // after the four style buttons (0–3) and their divider (4), before the overflow button.
    if (compact) {
        m_popover->layout()->addWidget(m_fullTail);
    } else {
        // The popover closes before the tail leaves it.
        setOverflowOpen(false);
        // The tail goes before the (now hidden) overflow button.
        static_cast<QHBoxLayout *>(m_row->layout())->insertWidget(5, m_fullTail);
    }
    // A widget moved to a new parent becomes hidden, so the tail is shown again after each move.
    m_fullTail->show();
    m_overflowButton->setVisible(compact);
}

void FormatBar::setOverflowOpen(bool open)
{
    // The popover opens only in compact mode; a request otherwise counts as closing.
    open = open && m_compact;
    if (open == m_overflowOpen)
        return;
    m_overflowOpen = open;
    if (open) {
        m_popover->adjustSize();
        // Hung from the button's bottom edge, centred under it, unless the
        // screen ends there.
        const QRect anchor(m_overflowButton->mapToGlobal(QPoint(0, 0)), m_overflowButton->size());
        // For a 28-pixel button at x 100 and a 200-pixel popover, the left edge is 100 + 14 − 100
        // = 14 and the top 7 pixels under the button's last row; fitPopup gets the anchor and the
        // screen area.
        const QRect below(QPoint(anchor.left() + anchor.width() / 2 - m_popover->width() / 2,
                                 anchor.bottom() + 7),
                          m_popover->size());
        m_popover->move(fitPopup(below, anchor, availableArea(m_overflowButton)).topLeft());
        m_popover->show();
    } else {
        m_popover->hide();
    }
}

void FormatBar::setConcealed(bool concealed)
{
    if (concealed == m_concealed)
        return;
    m_concealed = concealed;
    // Opacity alone would still take clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, concealed);
    m_concealAnimation->stop();
    // Starting from the current factor lets a reversal mid-fade carry on from where it is, without
    // a jump.
    m_concealAnimation->setStartValue(m_concealFactor);
    m_concealAnimation->setEndValue(concealed ? 0.0 : 1.0);
    m_concealAnimation->start();
}

qreal FormatBar::opacity() const
{
    // An empty body half-way through concealing gives 0.55 × 0.5 = 0.275.
    return m_dimFactor * m_concealFactor;
}

bool FormatBar::isActionable() const
{
    // updateStates enables the row exactly when the body has text.
    return m_row->isEnabled();
}

bool FormatBar::isAnimating() const
{
    return m_dimAnimation->state() == QAbstractAnimation::Running ||
           m_concealAnimation->state() == QAbstractAnimation::Running;
}

FormatBarButton *FormatBar::button(const QString &symbol) const
{
    // First match by symbol, or null; updateStates dereferences the result, so each symbol it
    // names must belong to a made button.
    for (FormatBarButton *button : m_buttons) {
        if (button->symbol() == symbol)
            return button;
    }
    return nullptr;
}

QRect FormatBar::panelRect() const
{
    return rect().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void FormatBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Shadow first, so the panel covers the rings' inner part.
    paintShadow(painter, panelRect());
    paintPanel(painter, panelRect(), this);
}

bool FormatBar::eventFilter(QObject *watched, QEvent *event)
{
    // A click outside closes the popover; the bar learns of it here.
    if (watched == m_popover && event->type() == QEvent::Hide)
        m_overflowOpen = false;
    return QWidget::eventFilter(watched, event);
}

void FormatBar::updateStates()
{
    const EditableSlideBody &body = *m_body;
    const auto set = [this](const char *symbol, bool active) {
        button(QString::fromLatin1(symbol))->setActive(active);
    };
    set("bold", formatIsFontActive(body, FontTrait::bold));
    set("italic", formatIsFontActive(body, FontTrait::italic));
    set("underline", isLineStyleActive(body, LineStyleKey::underline));
    set("strikethrough", isLineStyleActive(body, LineStyleKey::strikethrough));
    set("terminal", isCommandBlockActive(body));
    set("text.alignleft", isAlignmentActive(body, SlideBodyAlignment::leading));
    set("text.aligncenter", isAlignmentActive(body, SlideBodyAlignment::center));
    set("text.alignright", isAlignmentActive(body, SlideBodyAlignment::trailing));

    const bool actionable = !body.text().isEmpty();
    if (actionable != m_row->isEnabled()) {
        m_row->setEnabled(actionable);
        // The tail is enabled on its own: in compact mode it sits in the popover, not in the row,
        // so disabling the row would not reach it.
        m_fullTail->setEnabled(actionable);
        m_dimAnimation->stop();
        // As with concealing, the fade starts from the current factor: 120 ms to 1.0 with text, to
        // 0.55 without.
        m_dimAnimation->setStartValue(m_dimFactor);
        m_dimAnimation->setEndValue(actionable ? 1.0 : 0.55);
        m_dimAnimation->start();
    }
}

void FormatBar::applyOpacity()
{
    m_effect->setOpacity(opacity());
}

} // namespace kestova
