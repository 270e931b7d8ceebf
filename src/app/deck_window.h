#pragma once

#include "presentation/deck_commands.h"

#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QMessageBox;
class QScreen;

namespace kestova {

class ActionTrustReview;
class DeckDocument;
class DeckKeyMonitor;
struct FoundFolder;
class PresentationState;
class PresenterPanelController;
class Stage;
class WebCheckSheet;

// The window of one open deck. It owns the deck's document and presentation
// state and hands both down; it shows the editor while the editor is open and
// the presentation otherwise, carries the File, Edit, Slide, Presentation
// and Help menus (their keys work with the menu bar hidden), drives the
// slides with the presenter's keys and cleans up the window's services when
// it closes. It is drawn in the light appearance whatever the desktop's.
class DeckWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1440, 900};
    static constexpr QSize smallestSize{1024, 640};

    explicit DeckWindow(std::unique_ptr<DeckDocument> document, QWidget *parent = nullptr);
    ~DeckWindow() override;

    DeckDocument *document() const { return m_document.get(); }
    PresentationState *state() const { return m_state.get(); }
    // The package's name without its suffix; for a deck never saved,
    // "Untitled", or "Untitled 2" and on for later ones.
    QString displayName() const;
    // Which of the untitled decks open this one is, counted from 1; it names
    // the deck until it is saved.
    int untitledNumber() const { return m_untitledNumber; }
    void setUntitledNumber(int number);
    // What the shown composition puts on the stage.
    QWidget *stage() const { return m_stage; }
    QMenu *openRecentMenu() const { return m_openRecentMenu; }
    bool hasKeyMonitor() const { return m_keyMonitor != nullptr; }
    // Sizes and places the window, before it first shows, so that it opens
    // framed inside the available area of `screen`: a cascade step from
    // `previous` when given, and apart from the corners of `others`.
    void placeOn(QScreen *screen, const QWidget *previous = nullptr,
                 const QList<DeckWindow *> &others = {});

    // Asks whether to save a modified deck (Save, Don't Save, Cancel) and
    // saves it on Save, or, while a save waits for another program, what to
    // do meanwhile (Don't Save, Cancel), or, while one is still being
    // written a moment on, tells so (Cancel); the window stays open. `done`
    // learns whether the window may close: the deck is saved or was never
    // changed, or the user chose to lose its changes.
    void askBeforeClosing(const std::function<void(bool mayClose)> &done);
    // Closes the window without asking, once askBeforeClosing let it; a save
    // still waiting for another program's is stopped.
    void closeAsked();
    // Closes the window, first asking as askBeforeClosing does. `done`
    // learns whether the window closed.
    void closeAsking(const std::function<void(bool closed)> &done = {});
    // Saves in place; an untitled deck asks where, as Save As does.
    void save(const std::function<void(bool saved)> &done = {});
    // Asks where to save the deck, then saves it there.
    void saveAs(const std::function<void(bool saved)> &done = {});
    // Saves the deck as the package at `path`: asks before replacing another
    // deck package and refuses to replace anything else.
    void saveAsTo(const QString &path, const std::function<void(bool saved)> &done = {});
    // Asks, then goes back to the deck as last saved with an empty undo history.
    void revertToSaved();

signals:
    void newDeckRequested();
    void openRequested();
    void settingsRequested();
    void quitRequested();
    // The deck was saved at `path`.
    void saved(const QString &path);
    // The first time the window's stage was drawn.
    void firstPainted();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The smallest size, made no larger than `room`, what the screen leaves
    // the window inside its frame.
    QSize keepSmallestSizeWithin(QSize room);
    // Takes no more than the room the window's real frame leaves it on its
    // screen, once the window manager has framed it.
    void fitInsideFrame();
    void buildMenus();
    void buildDeckMenus();
    QAction *addCommand(QMenu *menu, const QString &title, const QKeySequence &keys,
                        void (DeckCommands::*action)() const,
                        bool (DeckCommands::*enabled)() const);
    DeckCommands commands() const;
    void updateDeckCommands();
    void watchStage(Stage *stage);
    void showComposition();
    Stage *makeStage();
    QWidget *makeEditor();
    QWidget *makePresentation();
    void updateTitle();
    void updateCommands();
    void scheduleAutoRun();
    void presentWebCheck();
    void editorOpenChanged();
    void publishProfiles();
    // Saves at `target`, or in place over the folder `over` found at the
    // package's name.
    void startSave(const QString &target, const std::function<void(bool saved)> &done,
                   const FoundFolder *over = nullptr);
    void finishSave(bool succeeded, const QString &message, const QString &leftBehind,
                    const QString &lacking, const QString &lackingDetails);
    // Asks what to do of the folder that a save found at the package's name
    // instead of the package (Save Over It, Save As…, Cancel), does it, and
    // tells `done` whether the deck was saved.
    void askToSaveOver(const FoundFolder &found,
                       const QList<std::function<void(bool saved)>> &done);
    // What saving over the folder found replaces, and what stays, in words.
    QString saveOverText(const FoundFolder &found) const;
    void updateModifiedMarker();
    void startRevert();
    void askWhileSaveWaits();
    void finishAsking(bool mayClose);
    void installKeyMonitor();
    void removeKeyMonitor();
    void tearDown();

    std::unique_ptr<DeckDocument> m_document;
    std::unique_ptr<PresentationState> m_state;
    QPointer<QWidget> m_stage;
    // Compositions replaced but not yet deleted.
    QList<QPointer<QWidget>> m_replacedCompositions;
    DeckKeyMonitor *m_keyMonitor = nullptr;
    ActionTrustReview *m_trustReview = nullptr;
    QPointer<WebCheckSheet> m_webCheckSheet;
    PresenterPanelController *m_presenterPanel = nullptr;
    QMenu *m_openRecentMenu = nullptr;
    QAction *m_revertAction = nullptr;
    QList<std::pair<QAction *, bool (DeckCommands::*)() const>> m_commandEnablement;
    std::optional<QSet<QUuid>> m_publishedProfiles;
    bool m_toldOfUnreadableMedia = false;
    int m_untitledNumber = 1;
    struct RunningSave
    {
        QString target;
        // Of every request the save answers.
        QList<std::function<void(bool saved)>> done;
    };
    QList<RunningSave> m_runningSaves;
    QPointer<QMessageBox> m_closePrompt;
    // Closing was asked about and is not answered yet.
    bool m_closing = false;
    // The close prompt tells what a save waits for, or that it is still
    // being written.
    bool m_closeWaitsForSave = false;
    QList<std::function<void(bool)>> m_closeWaiters;
    bool m_closeApproved = false;
    bool m_painted = false;
    bool m_tornDown = false;
};

} // namespace kestova
