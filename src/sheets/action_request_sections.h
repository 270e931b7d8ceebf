#pragma once

#include "model/deck.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace kestova {

class ActionCodeEditor;
class ActionFormCard;
class ActionFormSection;

// The fields of the action editor whose keyboard focus its owner follows.
enum class ActionEditorField { url };

// The methods the method menu offers, in menu order.
const QStringList &requestMethods();
// True when the method's requests carry a body: POST, PUT or PATCH in any
// letter case.
bool requestMethodHasBody(const QString &method);

// The method, address and address border of a request, on one rounded row.
class ActionRequestRow : public QWidget
{
    Q_OBJECT

public:
    explicit ActionRequestRow(QWidget *parent = nullptr);

    QToolButton *methodButton() const { return m_methodButton; }
    QMenu *methodMenu() const { return m_methodMenu; }
    QLineEdit *addressField() const { return m_address; }
    // The border is drawn thicker in the accent colour while the address has
    // the focus.
    qreal borderWidth() const;
    QColor borderColor() const;

    void showMethod(const QString &method);

signals:
    void methodChosen(const QString &method);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *m_methodButton;
    QMenu *m_methodMenu;
    QLineEdit *m_address;
};

// One header's name and value fields and its remove button.
class ActionHeaderRow : public QWidget
{
    Q_OBJECT

public:
    ActionHeaderRow(const HTTPHeaderField &header, QWidget *parent = nullptr);

    QUuid headerId() const { return m_id; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *valueField() const { return m_value; }
    QToolButton *removeButton() const { return m_remove; }
    void show(const HTTPHeaderField &header);

private:
    QUuid m_id;
    QLineEdit *m_name;
    QLineEdit *m_value;
    QToolButton *m_remove;
};

// The "Request", "Headers" and (for methods with a body) "Body" sections of
// an API action. They show the request handed to showRequest() and report
// each change as a whole new request with the name of the field it changed,
// so that a run of typing into one field can become one undo step.
class ActionRequestSections : public QWidget
{
    Q_OBJECT

public:
    explicit ActionRequestSections(QWidget *parent = nullptr);

    // Updates the controls in place; a field the user is typing in keeps its
    // cursor.
    void showRequest(const APIRequestSpec &spec);
    const APIRequestSpec &request() const { return m_spec; }

    // Which tracked field has the keyboard focus.
    std::optional<ActionEditorField> focusedField() const;
    // Puts the keyboard focus into the field, or takes it out of the tracked
    // fields.
    void setFocusedField(std::optional<ActionEditorField> field);

    ActionRequestRow *requestRow() const { return m_requestRow; }
    QToolButton *addHeaderButton() const { return m_addHeader; }
    QLabel *noHeadersLabel() const { return m_noHeaders; }
    const QList<ActionHeaderRow *> &headerRows() const { return m_headerRows; }
    // The dividers in the header card, in order.
    int headerDividerCount() const;
    // True for a row that has a divider above it.
    bool hasDividerBefore(const ActionHeaderRow *row) const;
    ActionFormSection *bodySection() const { return m_bodySection; }
    ActionCodeEditor *bodyEditor() const { return m_body; }

signals:
    // `field` names the edited field: "method", "url", "headers",
    // "header.<id>.name", "header.<id>.value" or "body".
    void requestEdited(const APIRequestSpec &spec, const QString &field);
    void focusedFieldChanged(std::optional<ActionEditorField> field);

private:
    void edit(const QString &field, const std::function<void(APIRequestSpec &)> &change);
    void showHeaders();

    APIRequestSpec m_spec;
    ActionRequestRow *m_requestRow;
    QToolButton *m_addHeader;
    ActionFormCard *m_headerCard;
    QLabel *m_noHeaders;
    QList<ActionHeaderRow *> m_headerRows;
    ActionFormSection *m_bodySection;
    ActionCodeEditor *m_body;
};

} // namespace kestova
