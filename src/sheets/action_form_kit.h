#pragma once

#include "ui/toggle_switch.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace kestova {

class CodeTextEditor;

// The building blocks of the action editor's form: sections with a caption,
// rounded cards grouping rows, rows with a trailing control, switches,
// inset dividers and a code editor with a placeholder. They only arrange and
// draw; their owners bind the controls to the deck.

// A symbol drawn in one colour as an icon of `size` pixels.
QIcon actionSymbolIcon(QStringView symbol, const QColor &color, int size);

// A caption (with an optional control at its trailing end) over content and
// an optional footnote.
class ActionFormSection : public QWidget
{
    Q_OBJECT

public:
    ActionFormSection(const QString &title, const std::optional<QString> &footnote,
                      QWidget *accessory, QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // Nothing when the section has no footnote.
    QLabel *footnote() const { return m_footnote; }

private:
    QWidget *m_content;
    QLabel *m_footnote = nullptr;
};

// A rounded, filled background shared by the rows stacked on it.
class ActionFormCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 10;

    explicit ActionFormCard(QWidget *parent = nullptr);

    // Stacks `widget` below the card's other content.
    void addWidget(QWidget *widget);
    void insertWidget(int index, QWidget *widget);
    QVBoxLayout *stack() const { return m_stack; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QVBoxLayout *m_stack;
};

// A title, an optional subtitle below it, and a control at the trailing end.
class ActionFormRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int minimumRowHeight = 38;

    ActionFormRow(const QString &title, const std::optional<QString> &subtitle, QWidget *control,
                  QWidget *parent = nullptr);

    QLabel *title() const { return m_title; }
    QLabel *subtitle() const { return m_subtitle; }
    QWidget *control() const { return m_control; }

private:
    QLabel *m_title;
    QLabel *m_subtitle = nullptr;
    QWidget *m_control;
};

// A switch without a visible title. `clicked(bool)` reports the user's
// changes; setChecked() shows the bound value without reporting it.
class ActionFormSwitch : public ToggleSwitch
{
    Q_OBJECT

public:
    explicit ActionFormSwitch(QWidget *parent = nullptr);
};

// A hairline between rows of a card, starting a little in from the leading
// edge and running to the trailing edge.
class ActionFormDivider : public QWidget
{
    Q_OBJECT

public:
    static constexpr int leadingInset = 12;

    explicit ActionFormDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A code editor of a fixed height with a faint placeholder over it while the
// text is empty. The placeholder lets clicks through to the editor.
class ActionCodeEditor : public QWidget
{
    Q_OBJECT

public:
    ActionCodeEditor(const QString &placeholder, int height, QWidget *parent = nullptr);

    CodeTextEditor *editor() const { return m_editor; }
    QLabel *placeholder() const { return m_placeholder; }
    QString text() const;
    // Shows the bound text; see CodeTextEditor::setText.
    void setText(const QString &text);

signals:
    // The user changed the text; `text` is the whole of it.
    void textEdited(const QString &text);

private:
    void updatePlaceholder();

    CodeTextEditor *m_editor;
    QLabel *m_placeholder;
};

} // namespace kestova
