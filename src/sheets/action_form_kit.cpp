/*
 * Provides the action form's pieces, built from plain Qt layouts and custom painting. Labels take
 * their colour by resolving a colour token into their palette. Cards fill a rounded shape and mask
 * themselves to that same shape on every resize. Rows put a stretching title column beside a
 * trailing control, and dividers paint an inset hairline. The code editor floats a placeholder
 * label over a CodeTextEditor and shows it while the document is empty. Nothing here touches the
 * deck: owners connect the signals.
 */
#include "sheets/action_form_kit.h"

#include "resources/symbol_icons.h"
#include "ui/code_text_editor.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"
#include "ui/section_caption.h"

#include "snapshots/quick_look_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kestova {

namespace {

// Text is set as plain, so any markup in it is shown as typed. The colour token is resolved once
// against the new label and put into its WindowText role.
QLabel *plainLabel(const QString &text, const QFont &font, const ColorToken &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.resolved(label));
    label->setPalette(palette);
    return label;
}

QPainterPath cardShape(const QRectF &rect)
{
    QPainterPath path;
    // Paint and mask both take their outline from here, so the fill and the clip have the same
    // corners.
    path.addRoundedRect(rect, ActionFormCard::cornerRadius, ActionFormCard::cornerRadius);
    return path;
}

} // namespace

QIcon actionSymbolIcon(QStringView symbol, const QColor &color, int size)
{
    // Drawn at twice the density so that it stays sharp on high-density
    // screens.
    return QIcon(symbolPixmap(symbol, size, color, 2));
}

ActionFormSection::ActionFormSection(const QString &title, const std::optional<QString> &footnote,
                                     QWidget *accessory, QWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(2, 0, 2, 0);
    // The caption and the accessory sit on the row's bottom edge, and the stretch pushes any
    // accessory to the trailing end.
    titleRow->addWidget(new SectionCaption(title, this), 0, Qt::AlignBottom);
    titleRow->addSpacing(8);
    titleRow->addStretch(1);
    if (accessory)
        titleRow->addWidget(accessory, 0, Qt::AlignBottom);
    stack->addLayout(titleRow);

    stack->addWidget(content);

    // Without a footnote no label is made, and m_footnote stays null.
    if (footnote) {
        m_footnote = plainLabel(*footnote, captionFont(), secondaryTextColor(), this);
        m_footnote->setWordWrap(true);
        m_footnote->setContentsMargins(2, 0, 2, 0);
        stack->addWidget(m_footnote);
    }
}

ActionFormCard::ActionFormCard(QWidget *parent) : QWidget(parent), m_stack(new QVBoxLayout(this))
{
    // There are no margins or spacing, so stacked rows and dividers meet edge to edge and the
    // card's outline is theirs.
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
}

void ActionFormCard::addWidget(QWidget *widget)
{
    m_stack->addWidget(widget);
}

void ActionFormCard::insertWidget(int index, QWidget *widget)
{
    m_stack->insertWidget(index, widget);
}

void ActionFormCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(cardShape(rect()), subtleFillColor().resolved(this));
}

void ActionFormCard::resizeEvent(QResizeEvent *event)
{
    // Clips the content to the rounded shape, so that nothing drawn by a
    // row pokes out of the corners.
    setMask(QRegion(cardShape(rect()).toFillPolygon().toPolygon()));
    QWidget::resizeEvent(event);
}

ActionFormRow::ActionFormRow(const QString &title, const std::optional<QString> &subtitle,
                             QWidget *control, QWidget *parent)
    : QWidget(parent), m_title(plainLabel(title, labelFont(), primaryTextColor(), this)),
      m_control(control)
{
    setMinimumHeight(minimumRowHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(m_title);
    if (subtitle) {
        m_subtitle = plainLabel(*subtitle, captionFont(), secondaryTextColor(), this);
        m_subtitle->setWordWrap(true);
        titles->addWidget(m_subtitle);
    }
    // Only the title column stretches, so the control keeps its own width at the trailing edge.
    row->addLayout(titles, 1);
    row->addSpacing(0);
    row->addWidget(control, 0, Qt::AlignVCenter);
}

ActionFormSwitch::ActionFormSwitch(QWidget *parent) : ToggleSwitch(parent)
{}

ActionFormDivider::ActionFormDivider(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ActionFormDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Only the leading side moves in: on a divider 300 pixels wide, the line covers x 12 to 299.
    painter.fillRect(rect().adjusted(leadingInset, 0, 0, 0), hairlineColor().resolved(this));
}

ActionCodeEditor::ActionCodeEditor(const QString &placeholder, int height, QWidget *parent)
    : QWidget(parent), m_editor(new CodeTextEditor(this)),
      m_placeholder(
          plainLabel(placeholder, monospacedFont(systemFont(11)), tertiaryTextColor(), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_editor);
    // The fixed height includes the 8-pixel margins, so a height of 120 leaves 104 for the editor.
    setFixedHeight(height);

    // The placeholder lies outside the layout. It is placed by hand over the editor's first line,
    // raised above it, and lets mouse events fall through to the editor.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->move(15, 12);
    m_placeholder->adjustSize();
    m_placeholder->raise();

    // Typing refreshes the placeholder before the edit is passed on to listeners.
    connect(m_editor, &CodeTextEditor::textEdited, this, [this](const QString &text) {
        updatePlaceholder();
        emit textEdited(text);
    });
    updatePlaceholder();
}

QString ActionCodeEditor::text() const
{
    return m_editor->text();
}

void ActionCodeEditor::setText(const QString &text)
{
    m_editor->setText(text);
    // Text set from outside hides or shows the placeholder just as typing does.
    updatePlaceholder();
}

void ActionCodeEditor::updatePlaceholder()
{
    // Only a text without any character shows it: spaces are typed text.
    m_placeholder->setVisible(m_editor->document()->isEmpty());
}

} // namespace kestova
