#pragma once

#include "actions/action_runner.h"
#include "document/deck_change.h"
#include "model/deck.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace kestova {

class ActionAutomationSection;
class ActionCodeEditor;
class ActionFormRow;
class ActionFormSection;
class ActionFormSwitch;
class ActionRequestSections;
class DeckDocument;
class PresentationState;
class SymbolTile;

// The first non-empty line of a result text, or the whole text when it has
// none.
QString resultFirstLine(const QString &text);

// The outcome of the editor's last test: nothing, "Running…", or a green or
// red dot with the first line of the result (the whole text as tooltip).
class ActionTestResultLine : public QWidget
{
    Q_OBJECT

public:
    explicit ActionTestResultLine(QWidget *parent = nullptr);

    void setState(const ActionRunner::RunState &state);
    const ActionRunner::RunState &state() const { return m_state; }
    // The line as shown, elided to the width when too long.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ActionRunner::RunState m_state;
    QProgressBar *m_progress;
    QLabel *m_running;
};

// The window-modal sheet in which one demo action of one slide is edited and
// tried. It keeps no copy: every control writes into the document at once,
// and the sheet closes itself when the action or its slide goes away.
class ActionEditorSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int sheetWidth = 540;
    static constexpr int initialFormHeight = 420;
    static constexpr int maximumFormHeight = 640;
    // The least the form shrinks to on a screen too low for the whole sheet.
    static constexpr int smallestFormHeight = 160;

    // `state` gives the window's live web views to tests of page scripts;
    // without it scripts find no page.
    ActionEditorSheet(DeckDocument *document, PresentationState *state, const QUuid &slideId,
                      const QUuid &actionId, QWidget *parent = nullptr);
    // A test still running goes on to its end; only its result is not shown.
    ~ActionEditorSheet() override;

    // Opens a sheet window-modal on `parent`; it deletes itself when closed.
    static ActionEditorSheet *openOn(QWidget *parent, DeckDocument *document,
                                     PresentationState *state, const QUuid &slideId,
                                     const QUuid &actionId);

    // The edited action, or the default action when it is gone.
    SlideAction editedAction() const;
    bool actionExists() const;

    ActionRunner &testRunner() { return *m_runner; }
    void runTest();

    QLineEdit *nameField() const { return m_name; }
    QLabel *subtitle() const { return m_subtitle; }
    QToolButton *apiKindButton() const { return m_apiKind; }
    QToolButton *scriptKindButton() const { return m_scriptKind; }
    // The tile's symbol: "network" or "curlybraces".
    QString tileSymbol() const;
    ActionRequestSections *requestSections() const { return m_request; }
    ActionFormSection *scriptSection() const { return m_scriptSection; }
    ActionCodeEditor *scriptEditor() const { return m_script; }
    ActionFormRow *cookiesRow() const { return m_cookiesRow; }
    ActionFormSwitch *cookiesSwitch() const { return m_cookies; }
    ActionFormSwitch *reloadSwitch() const { return m_reload; }
    ActionAutomationSection *automation() const { return m_automation; }
    QScrollArea *form() const { return m_form; }
    QPushButton *testButton() const { return m_test; }
    QPushButton *doneButton() const { return m_done; }
    ActionTestResultLine *resultLine() const { return m_result; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Writes the changed action into the document. Typing into one field
    // merges into one undo step; other changes are steps of their own.
    void write(const SlideAction &action, const QString &field, bool typing);
    void edit(const QString &field, bool typing, const std::function<void(SlideAction &)> &change);
    void follow(const DeckChange &change);
    void showAction();
    void showTestState();
    // The form's greatest height: its largest, or less where the screen
    // leaves less room below the sheet's top.
    int formHeightLimit() const;
    void fitForm();

    QPointer<DeckDocument> m_document;
    QPointer<PresentationState> m_state;
    QUuid m_slideId;
    QUuid m_actionId;
    // Outlives the sheet while a test runs.
    ActionRunner *m_runner;
    bool m_showing = false;
    bool m_focusedOnce = false;

    SymbolTile *m_apiTile;
    SymbolTile *m_scriptTile;
    QLineEdit *m_name;
    QLabel *m_subtitle;
    QToolButton *m_apiKind;
    QToolButton *m_scriptKind;
    QScrollArea *m_form;
    QWidget *m_formContent;
    ActionRequestSections *m_request;
    ActionFormSection *m_scriptSection;
    ActionCodeEditor *m_script;
    ActionFormRow *m_cookiesRow;
    QWidget *m_cookiesDivider;
    ActionFormSwitch *m_cookies;
    ActionFormSwitch *m_reload;
    ActionAutomationSection *m_automation;
    QPushButton *m_test;
    ActionTestResultLine *m_result;
    QPushButton *m_done;
};

} // namespace kestova
