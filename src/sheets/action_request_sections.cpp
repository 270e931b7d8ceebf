/*
 * Builds the request part of the action form: a method menu and URL field, a card of header rows,
 * and a body editor shown only for POST, PUT and PATCH. The widgets keep the last spec shown in
 * m_spec. Each user change runs through edit(), which applies it to a copy and drops it when
 * nothing differs. Otherwise edit() emits requestEdited with a field key such as "url" or
 * "header.<id>.name". m_spec and the fields change only through showRequest, which refreshes texts
 * without moving the cursor and rebuilds the header rows only when the sequence of header ids
 * differs.
 */
#include "sheets/action_request_sections.h"

#include "sheets/action_form_kit.h"
#include "ui/code_text_editor.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"

#include "snapshots/quick_look_theme.h"

#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestova {

namespace {

constexpr qreal rowCornerRadius = 8;

QFont monospaced(int size, QFont::Weight weight = QFont::Normal)
{
    return monospacedFont(systemFont(size, weight));
}

// Resolves the token against the widget itself and writes it into the given palette role.
void setTextColor(QWidget *widget, QPalette::ColorRole role, const ColorToken &color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color.resolved(widget));
    widget->setPalette(palette);
}

// A single-line field without a frame, in the form's monospaced text.
QLineEdit *plainField(const QString &placeholder, int size, QWidget *parent)
{
    // The field is frameless with a transparent base, so the row or card painted behind it shows
    // through. Prediction and auto-capitals are off because names and URLs are typed exactly. Qt's
    // macOS focus rectangle is off, since the request row draws its own focus border.
    auto *field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setFont(monospaced(size));
    field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, primaryTextColor().resolved(field));
    field->setPalette(palette);
    return field;
}

QWidget *verticalSeparator(int height, QWidget *parent)
{
    // A one-pixel-wide strip filled with the hairline colour through its Window palette role.
    auto *line = new QWidget(parent);
    line->setFixedSize(1, height);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, hairlineColor().resolved(line));
    line->setPalette(palette);
    return line;
}

// Sets the text of a field only when it differs, so that the echo of the
// user's own typing leaves the cursor where it is.
void showText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

} // namespace

const QStringList &requestMethods()
{
    // The order here is the order of the method menu.
    static const QStringList methods{QStringLiteral("GET"), QStringLiteral("POST"),
                                     QStringLiteral("PUT"), QStringLiteral("PATCH"),
                                     QStringLiteral("DELETE")};
    return methods;
}

bool requestMethodHasBody(const QString &method)
{
    // GET and DELETE are left out, so the body section hides for them; "patch" upper-cases to
    // "PATCH" and counts.
    static const QSet<QString> bodyMethods{QStringLiteral("POST"), QStringLiteral("PUT"),
                                           QStringLiteral("PATCH")};
    // The full Unicode mapping, so that only a real spelling of these verbs
    // counts.
    return bodyMethods.contains(method.toUpper());
}

ActionRequestRow::ActionRequestRow(QWidget *parent)
    : QWidget(parent), m_methodButton(new QToolButton(this)), m_methodMenu(new QMenu(this)),
      m_address(plainField(QStringLiteral("https://127.0.0.1:8000/api/\u2026"), 12, this))
{
    setFixedHeight(34);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The group belongs to the menu and goes with it.
    auto *choices = new QActionGroup(m_methodMenu);
    // A stored method that is none of the offered ones checks no item.
    choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const QString &method : requestMethods()) {
        QAction *item = m_methodMenu->addAction(method);
        item->setCheckable(true);
        choices->addAction(item);
        // Choosing only reports the method. The button text and check mark change when showMethod
        // is called with the resulting spec.
        connect(item, &QAction::triggered, this, [this, method] { emit methodChosen(method); });
    }
    m_methodButton->setMenu(m_methodMenu);
    // A click opens the menu at once, with no press-and-hold needed.
    m_methodButton->setPopupMode(QToolButton::InstantPopup);
    m_methodButton->setAutoRaise(true);
    m_methodButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_methodButton->setFont(monospaced(12, QFont::DemiBold));
    m_methodButton->setAccessibleName(tr("Method"));
    FocusRingStyle::apply(m_methodButton);
    m_methodButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTextColor(m_methodButton, QPalette::ButtonText, primaryTextColor());

    m_address->setAccessibleName(tr("URL"));
    // The filter repaints the row when the address gains or loses focus, which switches the
    // border.
    m_address->installEventFilter(this);

    row->addSpacing(8);
    row->addWidget(m_methodButton);
    row->addSpacing(4);
    row->addWidget(verticalSeparator(18, this));
    row->addSpacing(10);
    row->addWidget(m_address, 1);
    row->addSpacing(10);
}

void ActionRequestRow::showMethod(const QString &method)
{
    // The comparison is exact: a stored "post" or "HEAD" appears on the button but checks no menu
    // item.
    m_methodButton->setText(method);
    for (QAction *item : m_methodMenu->actions())
        item->setChecked(item->text() == method);
}

qreal ActionRequestRow::borderWidth() const
{
    return m_address->hasFocus() ? 1.5 : 1.0;
}

QColor ActionRequestRow::borderColor() const
{
    return (m_address->hasFocus() ? accentForegroundColor() : hairlineColor()).resolved(this);
}

void ActionRequestRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    QPainterPath fill;
    fill.addRoundedRect(shape, rowCornerRadius, rowCornerRadius);
    painter.fillPath(fill, surfaceColor().resolved(this));
    // The border lies inside the shape.
    const qreal width = borderWidth();
    // Insetting by half the pen width keeps the stroke inside the shape. At width 1.5 the
    // rectangle shrinks by 0.75 on each side and the radius drops from 8 to 7.25, so the stroke's
    // outer edge follows the fill's corner.
    const QRectF inner = shape.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(borderColor(), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, rowCornerRadius - width / 2, rowCornerRadius - width / 2);
}

bool ActionRequestRow::eventFilter(QObject *watched, QEvent *event)
{
    // QWidget::eventFilter lets the event go on to the field, so the field's own focus handling
    // still runs.
    if (watched == m_address &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

ActionHeaderRow::ActionHeaderRow(const HTTPHeaderField &header, QWidget *parent)
    : QWidget(parent), m_id(header.id), m_name(plainField(tr("Name"), 11, this)),
      m_value(plainField(tr("Value"), 11, this)), m_remove(new QToolButton(this))
{
    setMinimumHeight(34);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(0);
    m_name->setAccessibleName(tr("Name"));
    // The name column has a fixed width, so the separators of all header rows line up; the value
    // takes the rest.
    m_name->setFixedWidth(170);
    m_value->setAccessibleName(tr("Value"));
    m_remove->setAutoRaise(true);
    m_remove->setIcon(
        actionSymbolIcon(u"minus.circle.fill", tertiaryTextColor().resolved(this), 14));
    m_remove->setToolTip(tr("Remove header"));
    FocusRingStyle::apply(m_remove);
    row->addWidget(m_name);
    row->addSpacing(10);
    row->addWidget(verticalSeparator(16, this));
    row->addSpacing(10);
    row->addWidget(m_value, 1);
    row->addSpacing(8);
    row->addWidget(m_remove);
    show(header);
}

void ActionHeaderRow::show(const HTTPHeaderField &header)
{
    showText(m_name, header.name);
    showText(m_value, header.value);
}

ActionRequestSections::ActionRequestSections(QWidget *parent)
    : QWidget(parent), m_requestRow(new ActionRequestRow), m_addHeader(new QToolButton),
      m_headerCard(new ActionFormCard), m_noHeaders(new QLabel(tr("No custom headers"))),
      m_body(new ActionCodeEditor(QStringLiteral("{ \"key\": \"value\" }"), 120))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(26);

    // Children made without a parent in the initializer list are adopted when the layouts take
    // them.
    stack->addWidget(new ActionFormSection(tr("Request"), std::nullopt, nullptr, m_requestRow));

    m_addHeader->setText(tr("Add Header"));
    m_addHeader->setIcon(actionSymbolIcon(u"plus", accentForegroundColor().resolved(this), 11));
    m_addHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addHeader->setAutoRaise(true);
    m_addHeader->setFont(systemFont(12, QFont::Medium));
    setTextColor(m_addHeader, QPalette::ButtonText, accentForegroundColor());
    FocusRingStyle::apply(m_addHeader);
    m_noHeaders->setFont(captionFont());
    m_noHeaders->setAlignment(Qt::AlignCenter);
    m_noHeaders->setMinimumHeight(38);
    setTextColor(m_noHeaders, QPalette::WindowText, secondaryTextColor());
    // The card starts with only the empty-list label; showHeaders rearranges it.
    m_headerCard->addWidget(m_noHeaders);
    stack->addWidget(new ActionFormSection(tr("Headers"), std::nullopt, m_addHeader, m_headerCard));

    auto *bodyCard = new ActionFormCard;
    bodyCard->addWidget(m_body);
    m_bodySection = new ActionFormSection(
        tr("Body"), tr("Sent as application/json unless a Content-Type header is set."), nullptr,
        bodyCard);
    stack->addWidget(m_bodySection);

    connect(m_requestRow, &ActionRequestRow::methodChosen, this, [this](const QString &method) {
        edit(QStringLiteral("method"), [&](APIRequestSpec &spec) { spec.method = method; });
    });
    connect(m_requestRow->addressField(), &QLineEdit::textEdited, this,
            [this](const QString &text) {
                edit(QStringLiteral("url"), [&](APIRequestSpec &spec) { spec.urlString = text; });
            });
    // Focus changes anywhere in the application arrive here, but only those into or out of the
    // address field are reported.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const QWidget *address = m_requestRow->addressField();
        if (old == address || now == address)
            emit focusedFieldChanged(focusedField());
    });
    connect(m_addHeader, &QToolButton::clicked, this, [this] {
        edit(QStringLiteral("headers"), [](APIRequestSpec &spec) {
            // A new header gets a fresh id and an empty name and value.
            spec.headers.append({QUuid::createUuid(), {}, {}});
        });
    });
    connect(m_body, &ActionCodeEditor::textEdited, this, [this](const QString &text) {
        edit(QStringLiteral("body"), [&](APIRequestSpec &spec) { spec.body = text; });
    });
    // Showing the initial spec sets the method button, the empty-headers label and the body
    // section's visibility before any spec arrives.
    showRequest(m_spec);
}

std::optional<ActionEditorField> ActionRequestSections::focusedField() const
{
    // Only the URL field is tracked; focus in any other field reads as none.
    if (m_requestRow->addressField()->hasFocus())
        return ActionEditorField::url;
    return std::nullopt;
}

void ActionRequestSections::setFocusedField(std::optional<ActionEditorField> field)
{
    // Asking for no field, or for one other than the URL, takes focus away from the URL only when
    // it has it, and leaves focus elsewhere alone.
    if (field == ActionEditorField::url)
        m_requestRow->addressField()->setFocus(Qt::OtherFocusReason);
    else if (m_requestRow->addressField()->hasFocus())
        m_requestRow->addressField()->clearFocus();
}

void ActionRequestSections::showRequest(const APIRequestSpec &spec)
{
    // m_spec is replaced first, because showHeaders reads it and edit() compares against it.
    m_spec = spec;
    m_requestRow->showMethod(spec.method);
    showText(m_requestRow->addressField(), spec.urlString);
    showHeaders();
    m_bodySection->setVisible(requestMethodHasBody(spec.method));
    m_body->setText(spec.body);
}

void ActionRequestSections::showHeaders()
{
    QList<QUuid> shownIds;
    for (const ActionHeaderRow *row : m_headerRows)
        shownIds.append(row->headerId());
    QList<QUuid> ids;
    for (const HTTPHeaderField &header : m_spec.headers)
        ids.append(header.id);

    // When the ids are the same and in the same order, rows stay where they are and only their
    // texts are refreshed.
    if (shownIds == ids) {
        for (qsizetype i = 0; i < ids.size(); ++i)
            m_headerRows[i]->show(m_spec.headers[i]);
        return;
    }

    // The list itself changed: rows of headers still there are kept (with
    // their cursor), the others go, and the card is laid out afresh.
    QList<ActionHeaderRow *> rows;
    for (const HTTPHeaderField &header : m_spec.headers) {
        ActionHeaderRow *row = nullptr;
        // Each header takes an unused row with its id, so duplicate ids get separate rows. When
        // several rows fit, the last one in the old list wins.
        for (ActionHeaderRow *shown : std::as_const(m_headerRows)) {
            if (shown->headerId() == header.id && !rows.contains(shown))
                row = shown;
        }
        if (row) {
            row->show(header);
        } else {
            row = new ActionHeaderRow(header, m_headerCard);
            const QUuid id = header.id;
            // The handlers capture the header's id, not its position, so they keep editing the
            // right header after others are added or removed. The field key names both the header
            // and the part.
            connect(row->nameField(), &QLineEdit::textEdited, this, [this, id](const QString &t) {
                edit(QStringLiteral("header.%1.name").arg(id.toString(QUuid::WithoutBraces)),
                     [&](APIRequestSpec &spec) {
                         for (HTTPHeaderField &field : spec.headers) {
                             if (field.id == id)
                                 field.name = t;
                         }
                     });
            });
            connect(row->valueField(), &QLineEdit::textEdited, this, [this, id](const QString &t) {
                edit(QStringLiteral("header.%1.value").arg(id.toString(QUuid::WithoutBraces)),
                     [&](APIRequestSpec &spec) {
                         for (HTTPHeaderField &field : spec.headers) {
                             if (field.id == id)
                                 field.value = t;
                         }
                     });
            });
            // Removal drops every header with this id and is reported under the list's key,
            // "headers".
            connect(row->removeButton(), &QToolButton::clicked, this, [this, id] {
                edit(QStringLiteral("headers"), [&](APIRequestSpec &spec) {
                    spec.headers.removeIf(
                        [&](const HTTPHeaderField &field) { return field.id == id; });
                });
            });
        }
        rows.append(row);
    }
    for (ActionHeaderRow *row : std::as_const(m_headerRows)) {
        if (!rows.contains(row)) {
            // Rows no longer used are hidden at once and deleted later, so a row whose own signal
            // is still being handled is not destroyed under it.
            row->hide();
            row->deleteLater();
        }
    }
    m_headerRows = rows;

    QVBoxLayout *stack = m_headerCard->stack();
    // Emptying the layout deletes its items and the old dividers. Rows and the empty label only
    // leave the layout and stay children of the card.
    while (QLayoutItem *item = stack->takeAt(0)) {
        if (auto *divider = qobject_cast<ActionFormDivider *>(item->widget()))
            divider->deleteLater();
        delete item;
    }
    m_noHeaders->setVisible(m_headerRows.isEmpty());
    if (m_headerRows.isEmpty())
        stack->addWidget(m_noHeaders);
    // The first header goes without a divider: headers a, b and c stack as a, divider, b, divider,
    // c.
    const QUuid firstId = ids.isEmpty() ? QUuid() : ids.first();
    for (ActionHeaderRow *row : std::as_const(m_headerRows)) {
        // Only the row of the list's first header goes without a divider.
        if (row->headerId() != firstId)
            stack->addWidget(new ActionFormDivider(m_headerCard));
        stack->addWidget(row);
        // New rows need this, because a child added to a widget that is already shown stays hidden
        // until it is shown.
        row->setVisible(true);
    }
}

int ActionRequestSections::headerDividerCount() const
{
    int count = 0;
    // After showHeaders, three headers with distinct ids give a count of 2.
    for (int i = 0; i < m_headerCard->stack()->count(); ++i)
        count +=
            qobject_cast<ActionFormDivider *>(m_headerCard->stack()->itemAt(i)->widget()) ? 1 : 0;
    return count;
}

bool ActionRequestSections::hasDividerBefore(const ActionHeaderRow *row) const
{
    // indexOf gives -1 for a row not in the card, and the first item has nothing before it; both
    // read as false.
    const int index = m_headerCard->stack()->indexOf(row);
    return index > 0 &&
           qobject_cast<ActionFormDivider *>(m_headerCard->stack()->itemAt(index - 1)->widget());
}

void ActionRequestSections::edit(const QString &field,
                                 const std::function<void(APIRequestSpec &)> &change)
{
    // The change runs on a copy, and m_spec stays as it is until showRequest shows the result. An
    // edit that changes nothing, such as choosing the method already set, emits nothing.
    APIRequestSpec spec = m_spec;
    change(spec);
    if (spec == m_spec)
        return;
    emit requestEdited(spec, field);
}

} // namespace kestova
