#pragma once

#include "actions/action_runner.h"
#include "model/deck.h"
#include "presentation/presentation_state.h"
#include "sheets/action_editor_sheet.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kestova {

class DeckDocument;

// The line of a run's result message shown in the list: its first non-empty
// line, or the whole text when it has none.
QString resultHeadline(const QString &text);

// The content of a slide's "Actions" section: a row per demo action with its
// kind, name, automatic-run mark, run, edit and delete buttons and the result
// of its last run from here, then "Add Action". Runs started here are the
// author's test runs: they use the list's own runner, whatever the deck's
// trust. Leaving the list does not stop a run; the runner lives until its
// last run has ended.
class SlideActionsList : public QWidget
{
    Q_OBJECT

public:
    class Row;

    explicit SlideActionsList(DeckDocument *document, QWidget *parent = nullptr);
    ~SlideActionsList() override;

    // Gives the window's live web views to page scripts and a parent to the
    // action editor.
    void setPresentationState(PresentationState *state) { m_state = state; }
    void setSlide(const Slide &slide);

    ActionRunner *runner() const { return m_runner; }
    QList<Row *> rows() const { return m_rows; }
    QAbstractButton *addButton() const { return m_add; }
    ActionEditorSheet *editor() const { return m_editor; }
    std::optional<QUuid> editingAction() const;

    // Adds "Action n" and opens the editor on it.
    bool addAction();
    void runAction(const SlideAction &action);
    void editAction(const QUuid &actionId);
    bool deleteAction(const QUuid &actionId);

private:
    void rebuild();
    void refreshStates(const QUuid &actionId);

    DeckDocument *m_document;
    QPointer<PresentationState> m_state;
    ActionRunner *m_runner;
    QList<QPointer<ActionRun>> m_runs;
    Slide m_slide;
    bool m_built = false;
    QVBoxLayout *m_rowColumn;
    QList<Row *> m_rows;
    QAbstractButton *m_add;
    QPointer<ActionEditorSheet> m_editor;
    QUuid m_editingId;
};

class SlideActionsList::Row : public QWidget
{
    Q_OBJECT

public:
    Row(SlideActionsList *list, const SlideAction &action);

    const SlideAction &action() const { return m_action; }
    // The name as it fits the row, and where it is drawn.
    QString shownName() const;
    QWidget *nameLine() const { return m_name; }
    bool showsAutoRunMark() const;
    bool showsSpinner() const;
    QAbstractButton *runButton() const { return m_run; }
    QAbstractButton *editButton() const { return m_edit; }
    QAbstractButton *deleteButton() const { return m_delete; }
    QLabel *resultLine() const { return m_result; }
    void setState(const ActionRunner::RunState &state);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The result's first line cut to the row's width.
    void elideResult();

    SlideAction m_action;
    QString m_headline;
    QWidget *m_name;
    QWidget *m_bolt;
    QWidget *m_spinner;
    QAbstractButton *m_run;
    QAbstractButton *m_edit;
    QAbstractButton *m_delete;
    QLabel *m_result;
};

} // namespace kestova
