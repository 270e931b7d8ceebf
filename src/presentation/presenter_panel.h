#pragma once

#include "actions/action_runner.h"
#include "model/deck.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QPointer>
#include <QTextDocument>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QSettings;
class QScrollArea;
class QTimer;

namespace kestova {

class DeckDocument;
class PresentationState;
class PresenterButton;
class SectionCaption;

// The panel's clock: the timer text, coloured by the time left; a click
// starts or stops the timer.
class PanelTimerText : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PanelTimerText(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setTextAndColor(const QString &text, const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// Text of any length wrapped over as many lines as it needs, kept exactly
// as given (leading blank lines too), with extra space between lines.
class WrappedText : public QWidget
{
    Q_OBJECT

public:
    WrappedText(const QFont &font, qreal lineSpacing, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    void setText(const QString &text, const QColor &color, bool italic);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    qreal m_lineSpacing;
    QFont m_font;
    mutable QTextDocument m_document;
};

// One line of text, cut off with an ellipsis where it does not fit.
class OneLineText : public QWidget
{
    Q_OBJECT

public:
    explicit OneLineText(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    void setText(const QString &text, const QColor &color, const QFont &font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
};

// A demo action of the current slide as a capsule: its last run state, its
// name and, for automatic runs, a bolt and a repeat symbol. Disabled while
// the action runs.
class ActionChip : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ActionChip(const SlideAction &action, QWidget *parent = nullptr);

    const SlideAction &action() const { return m_action; }
    ActionRunner::RunState runState() const { return m_runState; }
    void setRunState(const ActionRunner::RunState &state);
    // The name as shown.
    QString displayName() const;
    // The name as it fits the chip: cut at the end with an ellipsis only
    // where the chip is narrower than its natural width.
    QString shownName() const;
    // The symbols drawn, left to right; a running action shows a spinner
    // instead of a symbol first.
    QStringList symbols() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The automatic-run symbols after the name.
    QStringList flags() const;
    // The room the name has between the run state and those symbols.
    qreal nameWidth() const;

    SlideAction m_action;
    ActionRunner::RunState m_runState;
    QTimer *m_spinner;
    int m_spinnerAngle = 0;
};

// The chips of the current slide, in as many columns of 140 to 220 pixels
// as the width allows.
class ActionChipGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 140;
    static constexpr int maximumColumnWidth = 220;
    static constexpr int spacing = 6;

    explicit ActionChipGrid(QWidget *parent = nullptr);

    // Keeps the chips while the actions are the same.
    void setActions(const QList<SlideAction> &actions);
    const QList<ActionChip *> &chips() const { return m_chips; }
    int columnCount(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chipClicked(const QUuid &actionId);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChips();

    QList<SlideAction> m_actions;
    QList<ActionChip *> m_chips;
};

// The presenter's floating window of one deck window: the timer, the moves
// through the deck, the current slide's title, browser profile and notes,
// the next slide's title and the slide's demo actions. It never takes the
// keyboard focus, so the presenter's keys stay with the deck window, and it
// keeps nothing of its own: everything is read from the window's state and
// document when they change.
class PresenterPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize defaultSize{340, 480};
    static constexpr QSize smallestSize{300, 400};

    PresenterPanel(PresentationState *state, DeckDocument *document, QWidget *deckWindow);

    // Puts the panel at the bottom left of the deck window's screen's
    // available area, where the window system lets a client place its
    // windows; once framed, the whole framed panel lies inside that area.
    void placeAtBottomLeft();

    // Where the trusted actions are kept; the application's settings unless
    // a settings file is given.
    void setSettingsFile(const QString &path) { m_settingsFile = path; }

    PanelTimerText *timerText() const { return m_timer; }
    PresenterButton *resetButton() const { return m_reset; }
    PresenterButton *previousButton() const { return m_previous; }
    PresenterButton *overviewButton() const { return m_overview; }
    PresenterButton *nextButton() const { return m_next; }
    QLabel *titleLabel() const { return m_title; }
    QWidget *profileBadge() const { return m_profileBadge; }
    QLabel *profileName() const { return m_profileName; }
    WrappedText *notesText() const { return m_notes; }
    QWidget *actionsSection() const { return m_actionsSection; }
    ActionChipGrid *actionGrid() const { return m_grid; }
    OneLineText *nextSlideLine() const { return m_nextLine; }

signals:
    // The presenter closed the panel with its close button.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh();
    void refreshTimer();
    void refreshRunState(const QUuid &actionId);
    void runAction(const QUuid &actionId);
    QList<Slide> slides() const;
    std::unique_ptr<QSettings> settings() const;
    ActionRunner &runner() const;

    PresentationState *m_state;
    QPointer<DeckDocument> m_document;
    QString m_settingsFile;
    // Where the left button went down on the background, until a drag
    // starts or the button comes up.
    std::optional<QPoint> m_pressedAt;
    // Whether the presenter has dragged the panel somewhere of their own.
    bool m_movedByPresenter = false;

    PanelTimerText *m_timer;
    PresenterButton *m_reset;
    PresenterButton *m_previous;
    PresenterButton *m_overview;
    PresenterButton *m_next;
    QScrollArea *m_scroll;
    QWidget *m_slideInfo;
    QLabel *m_title;
    QWidget *m_profileBadge;
    QLabel *m_profileName;
    WrappedText *m_notes;
    QWidget *m_actionsDivider;
    QWidget *m_actionsSection;
    ActionChipGrid *m_grid;
    OneLineText *m_nextLine;
};

// Keeps the presenter panel of one deck window: makes it the first time it
// is to be shown, shows and hides that one panel after the state's
// `presenterPanelVisible`, clears the flag when the presenter closes the
// panel, and closes the panel for good when the deck window goes away.
class PresenterPanelController : public QObject
{
    Q_OBJECT

public:
    PresenterPanelController(PresentationState *state, DeckDocument *document, QWidget *deckWindow);

    // Null until first shown, and after tearDown().
    PresenterPanel *panel() const { return m_panel; }

    // Shows the panel (making it the first time) or hides it.
    void sync(bool visible);
    // Stops listening to the panel's close button, then closes the panel;
    // no panel is shown after this.
    void tearDown();

private:
    QPointer<PresentationState> m_state;
    QPointer<DeckDocument> m_document;
    QPointer<QWidget> m_deckWindow;
    QPointer<PresenterPanel> m_panel;
    QMetaObject::Connection m_closeObserver;
    bool m_tornDown = false;
};

} // namespace kestova
