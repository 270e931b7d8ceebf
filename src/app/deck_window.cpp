#include "deck_window.h"

#include "actions/action_trust.h"
#include "app/app_info_menu.h"
#include "app/app_updater.h"
#include "app/deck_key_monitor.h"
#include "app/editor_layout.h"
#include "document/deck_document.h"
#include "model/bidi_text.h"
#include "presentation/presentation_state.h"
#include "presentation/presenter_hud.h"
#include "presentation/presenter_panel.h"
#include "sheets/action_trust_review.h"
#include "sheets/web_check_sheet.h"
#include "stage/held_picture.h"
#include "stage/overview_grid.h"
#include "stage/slide_renderer.h"
#include "stage/stage.h"
#include "ui/alerts.h"
#include "ui/color_tokens.h"
#include "ui/screen_fit.h"
#include "web/deck_window_profiles.h"
#include "web/profile_store_maintenance.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QScreen>
#include <QSettings>
#include <QStackedLayout>
#include <QTimer>

namespace kestova {

namespace {

// Whether web views draw into their window through OpenGL: on the desktop
// platforms with a working OpenGL. Elsewhere (the offscreen platform, or no
// OpenGL) they draw in software and an OpenGL child would break the
// window's drawing.
bool webViewsComposeThroughOpenGL()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))
        return false;
    const QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    return shared && shared->isValid();
}

// What `area` leaves a window inside a frame that adds `frame` to its size.
QSize roomWithin(const QRect &area, QSize frame)
{
    return (area.size() - frame).expandedTo(QSize(0, 0));
}

} // namespace

DeckWindow::DeckWindow(std::unique_ptr<DeckDocument> document, QWidget *parent)
    : QMainWindow(parent), m_document(std::move(document)),
      m_state(std::make_unique<PresentationState>())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setPalette(kitPalette(false));
    setAutoFillBackground(true);
    // Qt picks a window's surface when it creates the native window and, once
    // the first web view arrives, destroys and re-creates it for OpenGL: the
    // window flashes and loses where the user moved it. A hidden OpenGL child
    // makes Qt pick that surface from the start.
    if (webViewsComposeThroughOpenGL())
        (new QOpenGLWidget(this))->hide();
    placeOn(screenForNewWindow());
    // Placed with a guess at its frame; the real one may be larger.
    keepFramedInsideScreen(this, [this] { fitInsideFrame(); });
    m_state->setWindow(this);
    // The state keeps its slide through edits before anything else hears of
    // them.
    m_state->followSlides([document = m_document.get()]() -> const QList<Slide> & {
        return document->deck().slides;
    });
    connect(m_document.get(), &DeckDocument::changed, m_state.get(),
            &PresentationState::followDeckChange);

    buildMenus();
    updateTitle();
    updateCommands();
    connect(m_document.get(), &DeckDocument::modifiedChanged, this, [this] {
        updateModifiedMarker();
        updateCommands();
    });
    connect(m_document.get(), &DeckDocument::saveFinished, this, &DeckWindow::finishSave);
    // A save the closing asked for, or one it told was being written, that
    // then waits for another program's.
    connect(m_document.get(), &DeckDocument::saveWaitsForAnotherProgram, this, [this] {
        if (!m_closing)
            return;
        if (m_closeWaitsForSave) {
            if (QMessageBox *prompt = std::exchange(m_closePrompt, nullptr))
                prompt->reject();
        }
        if (!m_closePrompt)
            askWhileSaveWaits();
    });
    connect(m_document.get(), &DeckDocument::pathChanged, this, [this] {
        updateTitle();
        updateCommands();
    });
    connect(m_document.get(), &DeckDocument::changed, this, [this](const DeckChange &change) {
        if (change.wholeDeck || change.deckFieldsChanged)
            publishProfiles();
    });
    m_trustReview = new ActionTrustReview(m_document.get(), m_state.get(), this, nullptr, this);
    connect(m_state.get(), &PresentationState::currentChanged, this, &DeckWindow::scheduleAutoRun);
    connect(m_state.get(), &PresentationState::editorOpenChanged, this,
            &DeckWindow::editorOpenChanged);
    connect(m_state.get(), &PresentationState::isWebCheckPresentedChanged, this,
            &DeckWindow::presentWebCheck);
    // The panel is made on its first showing and kept for the window's life.
    m_presenterPanel = new PresenterPanelController(m_state.get(), m_document.get(), this);
    connect(m_state.get(), &PresentationState::presenterPanelVisibleChanged, this,
            [this] { m_presenterPanel->sync(m_state->presenterPanelVisible()); });
    showComposition();
}

DeckWindow::~DeckWindow()
{
    // The document finishes a running save as it goes; nobody here waits
    // for its report any more.
    m_document->disconnect(this);
    tearDown();
    // The views read the document and the state until they go, so they go
    // first.
    delete takeCentralWidget();
    for (const QPointer<QWidget> &replaced : std::as_const(m_replacedCompositions))
        delete replaced;
}

void DeckWindow::placeOn(QScreen *screen, const QWidget *previous,
                         const QList<DeckWindow *> &others)
{
    if (!screen)
        return;
    setScreen(screen);
    const QRect area = screen->availableGeometry();
    // The window manager frames this window as it framed the one before; the
    // first window's margin leaves room for a frame.
    const QMargins frame = previous ? expectedFrameMargins(previous) : QMargins();
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize room = roomWithin(area, frameSize);
    const QSize smallest = keepSmallestSizeWithin(room);
    const QSize size = firstWindowSize(defaultSize, smallestSize, area).boundedTo(room);
    WindowCascade cascade{.smallest = smallest + frameSize, .titleBarHeight = frame.top()};
    if (previous)
        cascade.previous = previous->frameGeometry();
    for (const DeckWindow *other : others) {
        if (other != this)
            cascade.others.append(other->frameGeometry());
    }
    // The place is the frame's; the window is what the frame holds.
    setGeometry(firstWindowGeometry(size + frameSize, area, cascade).marginsRemoved(frame));
}

QSize DeckWindow::keepSmallestSizeWithin(QSize room)
{
    // A screen smaller than the smallest window gets a window that fills it,
    // never one reaching past its edges.
    const QSize smallest = smallestSize.boundedTo(room);
    setMinimumSize(smallest);
    return smallest;
}

void DeckWindow::fitInsideFrame()
{
    const QSize room = roomWithin(availableArea(this), frameGeometry().size() - geometry().size());
    keepSmallestSizeWithin(room);
    // Only a window placed before its frame was known on a screen too small
    // for it reaches past: it shrinks, a window the user sized never grows.
    const QSize fitted = size().boundedTo(room);
    if (!room.isEmpty() && size() != fitted)
        resize(fitted);
}

QString DeckWindow::displayName() const
{
    const QString &path = m_document->path();
    if (!path.isEmpty())
        return QFileInfo(path).completeBaseName();
    return m_untitledNumber == 1 ? tr("Untitled") : tr("Untitled %1").arg(m_untitledNumber);
}

void DeckWindow::setUntitledNumber(int number)
{
    m_untitledNumber = number;
    updateTitle();
}

void DeckWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("New"), QKeySequence::New, this, &DeckWindow::newDeckRequested);
    file->addAction(tr("Open…"), QKeySequence::Open, this, &DeckWindow::openRequested);
    m_openRecentMenu = file->addMenu(tr("Open Recent"));
    file->addSeparator();
    file->addAction(tr("Close"), QKeySequence::Close, this, [this] { closeAsking(); });
    file->addAction(tr("Save"), QKeySequence::Save, this, [this] { save(); });
    QAction *saveAsItem = file->addAction(tr("Save As…"), this, [this] { saveAs(); });
    // Qt's generic and KDE key schemes give Save As no key; Ctrl+Shift+S is
    // the one users know.
    saveAsItem->setShortcuts(QKeySequence::keyBindings(QKeySequence::SaveAs));
    if (saveAsItem->shortcuts().isEmpty())
        saveAsItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    m_revertAction = file->addAction(tr("Revert to Saved"), this, &DeckWindow::revertToSaved);
    file->addSeparator();
    QAction *quit =
        file->addAction(tr("Quit"), QKeySequence::Quit, this, &DeckWindow::quitRequested);
    quit->setMenuRole(QAction::QuitRole);

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    QAction *undo = m_document->undoStack()->createUndoAction(this, tr("Undo"));
    // Every binding of the platform: the text fields let them all through,
    // Ctrl+Shift+Z as well as Ctrl+Y.
    undo->setShortcuts(QKeySequence::Undo);
    QAction *redo = m_document->undoStack()->createRedoAction(this, tr("Redo"));
    redo->setShortcuts(QKeySequence::Redo);
    edit->addAction(undo);
    edit->addAction(redo);
    edit->addSeparator();
    QAction *settings = edit->addAction(tr("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
                                        this, &DeckWindow::settingsRequested);
    settings->setMenuRole(QAction::PreferencesRole);

    buildDeckMenus();
    addAppInfoMenu(menuBar(), AppUpdater::shared());

    // The window carries the commands too, so that their keys work while the
    // menu bar is hidden for presenting.
    for (const QAction *menu : menuBar()->actions())
        addActions(menu->menu()->actions());
}

QAction *DeckWindow::addCommand(QMenu *menu, const QString &title, const QKeySequence &keys,
                                void (DeckCommands::*action)() const,
                                bool (DeckCommands::*enabled)() const)
{
    QAction *item = menu->addAction(title, this, [this, action] { (commands().*action)(); });
    item->setShortcut(keys);
    if (enabled)
        m_commandEnablement.append({item, enabled});
    return item;
}

void DeckWindow::buildDeckMenus()
{
    using C = DeckCommands;
    QMenu *slide = menuBar()->addMenu(tr("S&lide"));
    QAction *newSlide =
        addCommand(slide, tr("New Slide"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
                   &C::insertSlide, &C::canInsertSlide);
    // Typing goes on into the new slide's first field.
    connect(newSlide, &QAction::triggered, this, [this] {
        if (auto *stage = qobject_cast<Stage *>(m_stage.data()); stage && m_state->editorOpen())
            stage->focusFirstField();
    });
    addCommand(slide, tr("Delete Slide…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace),
               &C::requestDeleteSlide, &C::canDeleteSlide);

    QMenu *presentation = menuBar()->addMenu(tr("&Presentation"));
    addCommand(presentation, tr("Previous Slide"), QKeySequence(Qt::CTRL | Qt::Key_Left),
               &C::previousSlide, &C::hasState);
    addCommand(presentation, tr("Next Slide"), QKeySequence(Qt::CTRL | Qt::Key_Right),
               &C::nextSlide, &C::hasState);
    addCommand(presentation, tr("Advance"), {}, &C::advance, &C::hasState);
    presentation->addSeparator();
    addCommand(presentation, tr("Overview"), QKeySequence(Qt::Key_Escape), &C::toggleOverview,
               &C::canToggleOverview);
    addCommand(presentation, tr("Toggle Notes"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I),
               &C::toggleNotes, &C::hasState);
    addCommand(presentation, tr("Toggle HUD"), QKeySequence(Qt::CTRL | Qt::Key_J), &C::toggleHud,
               &C::hasState);
    addCommand(presentation, tr("Toggle Presenter Display"),
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), &C::togglePresenterDisplay,
               &C::hasState);
    presentation->addSeparator();
    addCommand(presentation, tr("Toggle Editor"), QKeySequence(Qt::CTRL | Qt::Key_E),
               &C::toggleEditor, &C::hasState);
    addCommand(presentation, tr("Present"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
               &C::present, &C::hasState);
    presentation->addSeparator();
    addCommand(presentation, tr("Start / Stop Timer"), QKeySequence(Qt::CTRL | Qt::Key_T),
               &C::toggleTimer, &C::hasState);
    presentation->addSeparator();
    addCommand(presentation, tr("Reset Web Page"), QKeySequence(Qt::CTRL | Qt::Key_R),
               &C::resetWebPage, &C::hasCurrentWebSlide);
    addCommand(presentation, tr("Zoom In"), QKeySequence(Qt::CTRL | Qt::Key_Equal), &C::zoomIn,
               &C::hasCurrentWebSlide);
    addCommand(presentation, tr("Zoom Out"), QKeySequence(Qt::CTRL | Qt::Key_Minus), &C::zoomOut,
               &C::hasCurrentWebSlide);
    addCommand(presentation, tr("Actual Size"), QKeySequence(Qt::CTRL | Qt::Key_0), &C::actualSize,
               &C::hasCurrentWebSlide);
    addCommand(presentation, tr("Check Web Slides…"), {}, &C::checkWebSlides, &C::hasWebSlides);
    presentation->addSeparator();
    presentation->addAction(tr("Clear Shared Web Session"), QKeySequence(Qt::CTRL | Qt::Key_K),
                            this, &DeckCommands::clearSharedWebSession);

    // Enablement follows what the rules read: the mode, the slide shown and
    // the deck's slides.
    connect(m_state.get(), &PresentationState::editorOpenChanged, this,
            &DeckWindow::updateDeckCommands);
    connect(m_state.get(), &PresentationState::currentChanged, this,
            &DeckWindow::updateDeckCommands);
    connect(m_document.get(), &DeckDocument::deckChanged, this, &DeckWindow::updateDeckCommands);
    updateDeckCommands();
}

DeckCommands DeckWindow::commands() const
{
    return {m_state.get(), m_document.get()};
}

void DeckWindow::updateDeckCommands()
{
    const DeckCommands current = commands();
    for (const auto &[item, enabled] : std::as_const(m_commandEnablement))
        item->setEnabled((current.*enabled)());
}

void DeckWindow::updateTitle()
{
    // Editing names the deck and its file, so the window list tells which deck
    // is open and whether it is saved; the presented slides stand under a bare
    // title bar.
    const bool editing = m_state->editorOpen();
    setWindowFilePath(editing ? m_document->path() : QString());
    setWindowTitle(editing ? withoutBidiControls(displayName()) + QStringLiteral("[*]")
                           : QString());
    updateModifiedMarker();
    // Another deck's inspector names this one when both have a profile.
    if (!m_tornDown)
        setDeckWindowName(m_state->windowId(), displayName());
}

void DeckWindow::updateModifiedMarker()
{
    // A save under way already counts as saved for the document; the marker
    // stays until the package is written. The bare title bar of the presented
    // slides has no place for it.
    setWindowModified(m_state->editorOpen() &&
                      (m_document->isModified() || m_document->isSaving()));
}

void DeckWindow::updateCommands()
{
    m_revertAction->setEnabled(!m_document->path().isEmpty() && m_document->isModified());
}

void DeckWindow::showComposition()
{
    // A slide's live page needs a moment to be drawn in its new place; the
    // window shows what it showed until then.
    const std::optional<Slide> slide = m_state->currentSlide(m_document->deck().slides);
    QPixmap shown;
    if (isVisible() && centralWidget() && slide && slide->layout == SlideLayout::web && slide->url)
        shown = centralWidget()->grab();
    // The composition it replaces may be handling the very event that
    // switched it, so it goes on a later turn. Its stage lets the slide go
    // now, before the new one is made: the slide's live page then goes over
    // to the new stage as it is, not loaded again.
    if (auto *stage = qobject_cast<Stage *>(m_stage.data()))
        stage->letGo();
    if (QWidget *replaced = takeCentralWidget()) {
        replaced->hide();
        replaced->deleteLater();
        m_replacedCompositions.removeAll(nullptr);
        m_replacedCompositions.append(replaced);
    }
    QWidget *content = m_state->editorOpen() ? makeEditor() : makePresentation();
    setCentralWidget(content);
    // The presented slide fills the whole window; the menus' keys still work.
    menuBar()->setVisible(m_state->editorOpen());
    // Shown now rather than on the layout's next turn, so that the stage can
    // take the focus at once.
    content->show();
    if (!m_state->editorOpen())
        m_stage->setFocus(Qt::OtherFocusReason);
    const auto *stage = qobject_cast<Stage *>(m_stage.data());
    if (!shown.isNull() && stage && stage->renderer())
        (new HeldPicture(shown, content))->letGoWhenPainted(stage->renderer()->layoutView(), 0);
}

QWidget *DeckWindow::makeEditor()
{
    auto *editor = new EditorLayout(m_state.get(), m_document.get());
    watchStage(editor->stage());
    return editor;
}

QWidget *DeckWindow::makePresentation()
{
    auto *composition = new QWidget;
    auto *layers = new QStackedLayout(composition);
    layers->setStackingMode(QStackedLayout::StackAll);
    Stage *stage = makeStage();
    // Decision cards route through the state over the deck as it is then.
    stage->context()->setJump([this](const QString &target) {
        m_state->followLinkTarget(target, m_document->deck().slides);
    });
    // Focusable without a ring, so that the presented slide takes the keys.
    stage->setFocusPolicy(Qt::StrongFocus);
    stage->setAttribute(Qt::WA_MacShowFocusRect, false);
    layers->addWidget(stage);
    // The deck's index, shown over the stage while the overview is open.
    auto *grid = new OverviewGrid(m_state.get(), m_document.get());
    layers->addWidget(grid);
    composition->setFocusProxy(stage);
    // Laid over the slide at its foot; it places itself. The open overview
    // covers it.
    auto *hud = new PresenterHud(m_state.get(), m_document.get(), composition);
    hud->raise();
    grid->raise();
    return composition;
}

Stage *DeckWindow::makeStage()
{
    auto *stage = new Stage(m_state.get(), m_document.get());
    watchStage(stage);
    return stage;
}

void DeckWindow::watchStage(Stage *stage)
{
    if (!m_painted)
        stage->installEventFilter(this);
    m_stage = stage;
}

bool DeckWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched == m_stage && !m_painted) {
        m_painted = true;
        watched->removeEventFilter(this);
        // Reported one turn later, once the painting has reached the screen.
        QTimer::singleShot(0, this, &DeckWindow::firstPainted);
    }
    return QMainWindow::eventFilter(watched, event);
}

void DeckWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_tornDown)
        return;
    installKeyMonitor();
    if (!m_publishedProfiles)
        publishProfiles();
    if (!std::exchange(m_toldOfUnreadableMedia, true) && !m_document->unreadableMedia().isEmpty()) {
        // Posted, so that the alert sits on the window once it is up.
        QTimer::singleShot(0, this, [this] {
            openAlert(this, QMessageBox::Warning,
                      tr("Some images of “%1” could not be read.").arg(isolatedText(displayName())),
                      unreadableMediaWarning(m_document->unreadableMedia()));
        });
    }
}

void DeckWindow::presentWebCheck()
{
    if (!m_state->isWebCheckPresented() || m_webCheckSheet)
        return;
    m_webCheckSheet = new WebCheckSheet(*m_document, *m_state, WebProfileStore::shared(), this);
    m_webCheckSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_webCheckSheet, &QDialog::finished, this, [this] {
        // The closed sheet goes later; a new request gets a new sheet.
        m_webCheckSheet = nullptr;
        m_state->setIsWebCheckPresented(false);
    });
    m_webCheckSheet->open();
}

void DeckWindow::editorOpenChanged()
{
    showComposition();
    updateTitle();
    // Presenting asks first whether the deck's untrusted actions may run,
    // unless the presenter declined them already.
    if (!m_state->editorOpen() && !m_state->hasDeclinedUntrustedActions())
        m_state->setActionsAwaitingTrust(
            ActionTrust::pendingRequests(m_document->deck(), QSettings()));
    scheduleAutoRun();
}

void DeckWindow::scheduleAutoRun()
{
    m_trustReview->scheduleAutoRun();
}

void DeckWindow::publishProfiles()
{
    QSet<QUuid> profiles;
    for (const BrowserProfile &profile : m_document->deck().browserProfiles)
        profiles.insert(profile.id);
    if (m_publishedProfiles == profiles)
        return;
    m_publishedProfiles = profiles;
    setDeckWindowProfiles(m_state->windowId(), profiles);
}

void DeckWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closeApproved && m_document->isSaving()) {
        // Whether a save under way leaves anything unsaved is for the asking
        // to find out, once this close is over: it may close the window
        // itself, which a close under way would ignore.
        event->ignore();
        QMetaObject::invokeMethod(
            this, [this] { closeAsking(); }, Qt::QueuedConnection);
        return;
    }
    if (!m_closeApproved && m_document->isModified()) {
        event->ignore();
        closeAsking();
        return;
    }
    tearDown();
    QMainWindow::closeEvent(event);
}

void DeckWindow::installKeyMonitor()
{
    if (m_keyMonitor)
        return;
    m_keyMonitor = new DeckKeyMonitor(this, m_state.get(), m_document.get(), this);
    qApp->installEventFilter(m_keyMonitor);
}

void DeckWindow::removeKeyMonitor()
{
    if (!m_keyMonitor)
        return;
    qApp->removeEventFilter(m_keyMonitor);
    delete std::exchange(m_keyMonitor, nullptr);
}

void DeckWindow::tearDown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    removeKeyMonitor();
    m_presenterPanel->tearDown();
    m_state->autoRun().cancelAll();
    WebPrefetcher::shared().setWanted(m_state->windowId(), {});
    // The deck goes: the profiles it had that no saved package names go too.
    removeProfilesNoPackageNames(m_state->windowId(), m_document->path(), this);
    removeDeckWindowProfiles(m_state->windowId());
}

} // namespace kestova
