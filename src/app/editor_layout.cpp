/*
 * Builds and runs the deck editor: a toolbar with a show-sidebar action and a Present action sits
 * above a splitter that holds the slide navigator, a middle column with the stage, the notes
 * drawer and a floating show-notes button, and the inspector. The layout owns two pieces of editor
 * state, the inspector focus and the selected link id. It passes changes to the stage directly and
 * to the navigator and inspector through its signals. It follows the presentation state's current
 * slide and the document's deck changes to keep the current index in range, drop a selected link
 * that has gone, and show or hide the notes drawer. Its own keys duplicate a slide, toggle the
 * sidebar and set a layout, and a slide deletion flagged on the state is confirmed by a prompt
 * before it happens.
 */
#include "editor_layout.h"

#include "app/notes_drawer.h"
#include "document/deck_document.h"
#include "inspector/inspector.h"
#include "model/enum_names.h"
#include "navigator/slide_navigator.h"
#include "presentation/presentation_state.h"
#include "resources/symbol_icons.h"
#include "stage/stage.h"
#include "ui/alerts.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"

#include <QAction>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestova {

namespace {

// Gives the name used both in the layout keys' titles and in the undo label of a layout change; a
// value outside the switch yields an empty string.
QString layoutDisplayName(SlideLayout layout)
{
    switch (layout) {
    case SlideLayout::regular:
        return EditorLayout::tr("Regular");
    case SlideLayout::callout:
        return EditorLayout::tr("Callout");
    case SlideLayout::decisions:
        return EditorLayout::tr("Decisions");
    case SlideLayout::web:
        return EditorLayout::tr("Web");
    case SlideLayout::image:
        return EditorLayout::tr("Image");
    }
    return {};
}

// Writes keys the way the platform shows them, for tooltips that name a key bound elsewhere.
QString nativeKeys(const QKeySequence &keys)
{
    return keys.toString(QKeySequence::NativeText);
}

} // namespace

EditorLayout::EditorLayout(PresentationState *state, DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_state(state), m_document(document)
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_showSidebarAction = m_toolBar->addAction(
        QIcon(symbolPixmap(u"sidebar.leading", 16, palette().color(QPalette::ButtonText),
                           devicePixelRatioF())),
        tr("Show sidebar"));
    // The toolbar puts text beside icons, so this one button is switched back to showing its icon
    // alone.
    if (auto *button = qobject_cast<QToolButton *>(m_toolBar->widgetForAction(m_showSidebarAction)))
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The action stays hidden while the sidebar is shown; setSidebarShown makes it visible only
    // once the sidebar is hidden.
    m_showSidebarAction->setVisible(false);
    connect(m_showSidebarAction, &QAction::triggered, this, [this] { setSidebarShown(true); });
    // The expanding spacer pushes the Present action to the right end of the toolbar.
    auto *spacer = new QWidget(m_toolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBar->addWidget(spacer);
    m_presentAction = m_toolBar->addAction(
        QIcon(symbolPixmap(u"play.fill", presentSymbolSize, palette().color(QPalette::ButtonText),
                           devicePixelRatioF())),
        tr("Present"));
    // The menu's "Present" carries the key; this item only names it.
    m_presentAction->setToolTip(
        tr("Present (%1)").arg(nativeKeys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P))));
    connect(m_presentAction, &QAction::triggered, this, [this] { m_state->togglePresenting(); });

    m_splitter = new QSplitter(Qt::Horizontal, this);
    // With collapsing off, a splitter drag cannot squeeze a column to nothing; the sidebar goes
    // away only through animateSidebar.
    m_splitter->setChildrenCollapsible(false);
    m_navigator = makeNavigator();
    m_middle = makeMiddleColumn();
    m_inspector = makeInspector();
    m_splitter->addWidget(m_navigator);
    m_splitter->addWidget(m_middle);
    m_splitter->addWidget(m_inspector);
    // Only the middle column takes extra width as the window grows; the side columns start at
    // their ideal widths and keep them.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    m_splitter->setSizes({navigatorIdealWidth, 1, inspectorIdealWidth});

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_toolBar);
    column->addWidget(m_splitter, 1);

    // The stage reads and sets the selected link through these two callbacks, so m_selectedLinkId
    // stays the only place the selection is held; m_stage already exists because makeMiddleColumn
    // created it above.
    m_stage->context()->setLinkSelection(
        {[this] { return m_selectedLinkId; },
         [this](const std::optional<QUuid> &linkId) { setSelectedLinkId(linkId); }});
    addEditorKeys();

    // Baselines that followDeckChange compares against to tell whether the slide count or the
    // current slide's links really changed.
    m_shownSlideCount = m_document->deck().slides.size();
    m_shownLinkIds = currentSlideLinkIds();
    // A link selected on the previous slide means nothing on the new one, so the selection is
    // cleared before the new link ids are taken.
    connect(m_state, &PresentationState::currentChanged, this, [this] {
        setSelectedLinkId(std::nullopt);
        m_shownLinkIds = currentSlideLinkIds();
        updateNotes(false);
    });
    connect(m_document, &DeckDocument::deckChanged, this, &EditorLayout::followDeckChange);
    connect(m_state, &PresentationState::notesHiddenChanged, this, [this] {
        updateNotes(true);
        // The user opened the drawer to type in it; the words must not land
        // in whatever had the focus before.
        if (!m_state->notesHidden() && m_notesDrawer->editor()->isVisibleTo(m_notesDrawer))
            m_notesDrawer->editor()->setFocus(Qt::OtherFocusReason);
    });
    // The slot runs on every change of the flag, including when it is cleared; askToDeleteSlide
    // returns early in that case.
    connect(m_state, &PresentationState::pendingSlideDeletionChanged, this,
            &EditorLayout::askToDeleteSlide);
    // The drawer starts out in its right state with no animation.
    updateNotes(false);
}

// A prompt still open at destruction is disconnected first, so its finished signal cannot reach
// this layout once it is gone; the pending flag is cleared so the state is not left waiting for an
// answer.
EditorLayout::~EditorLayout()
{
    if (m_deletePrompt) {
        m_deletePrompt->disconnect(this);
        m_deletePrompt->close();
        m_state->setPendingSlideDeletion(false);
    }
}

QWidget *EditorLayout::makeNavigator()
{
    // The navigator gets no parent here; the splitter takes ownership when the constructor adds
    // it.
    auto *navigator = new SlideNavigator(m_state, m_document);
    navigator->setMinimumWidth(navigatorMinimumWidth);
    navigator->setMaximumWidth(navigatorMaximumWidth);
    navigator->setInspectorFocus(m_inspectorFocus);
    // Keeps the navigator's copy of the inspector focus in step with the layout's.
    connect(this, &EditorLayout::inspectorFocusChanged, navigator,
            [this, navigator] { navigator->setInspectorFocus(m_inspectorFocus); });
    connect(navigator, &SlideNavigator::inspectorFocusRequested, this,
            &EditorLayout::setInspectorFocus);
    // Typing goes on into the new slide, not into the control that made it.
    connect(navigator, &SlideNavigator::newSlideInserted, this,
            [this] { m_stage->focusFirstField(); });
    connect(navigator, &SlideNavigator::hideSidebarRequested, this,
            [this] { setSidebarShown(false); });
    return navigator;
}

QWidget *EditorLayout::makeInspector()
{
    auto *inspector = new Inspector(m_state, m_document);
    inspector->setMinimumWidth(inspectorMinimumWidth);
    inspector->setMaximumWidth(inspectorMaximumWidth);
    inspector->setInspectorFocus(m_inspectorFocus);
    connect(this, &EditorLayout::inspectorFocusChanged, inspector,
            [this, inspector] { inspector->setInspectorFocus(m_inspectorFocus); });
    // The inspector is told of every selection change, including one made from the stage.
    connect(this, &EditorLayout::selectedLinkIdChanged, inspector,
            [this, inspector] { inspector->setSelectedLinkId(m_selectedLinkId); });
    // "Remove card" in the inspector takes the selection with the card.
    connect(inspector, &Inspector::selectedLinkIdCleared, this,
            [this] { setSelectedLinkId(std::nullopt); });
    return inspector;
}

QWidget *EditorLayout::makeMiddleColumn()
{
    auto *middle = new QWidget;
    auto *stack = new QVBoxLayout(middle);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_stage = new Stage(m_state, m_document, middle);
    m_notesDrawer = new NotesDrawer(m_state, m_document, middle);
    stack->addWidget(m_stage, 1);
    stack->addWidget(m_notesDrawer);

    // The button is a free child of the middle column, outside its layout; placeShowNotesButton
    // positions it on each resize.
    m_showNotesButton = new QToolButton(middle);
    m_showNotesButton->setIcon(
        QIcon(symbolPixmap(u"quote.bubble", showNotesSymbolSize, accentForegroundColor().light(),
                           devicePixelRatioF())));
    m_showNotesButton->setIconSize(QSize(showNotesSymbolSize, showNotesSymbolSize));
    // The fixed 28 px square is what placeShowNotesButton measures to pin the button 16 px from
    // the bottom-right corner.
    m_showNotesButton->setFixedSize(28, 28);
    m_showNotesButton->setAutoRaise(true);
    m_showNotesButton->setToolTip(
        tr("Show Presenter Notes (%1)")
            .arg(nativeKeys(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I))));
    auto *shadow = new QGraphicsDropShadowEffect(m_showNotesButton);
    // A nearly transparent black, alpha 13 of 255, gives only a faint shadow.
    shadow->setColor(QColor(0, 0, 0, 13));
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 1.5);
    m_showNotesButton->setGraphicsEffect(shadow);
    m_showNotesButton->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: %3px; }")
            .arg(surfaceColor().light().name(), hairlineColor().light().name(QColor::HexArgb))
            .arg(showNotesButtonRadius));
    showFocusRingAround(m_showNotesButton, showNotesButtonRadius);
    connect(m_showNotesButton, &QToolButton::clicked, this,
            [this] { m_state->setNotesHidden(false); });
    // The filter watches the middle column's resizes so the floating button can follow the corner.
    middle->installEventFilter(this);
    return middle;
}

void EditorLayout::addEditorKeys()
{
    // Bound to the layout, so they act in its window only while the editor
    // is shown, wherever the focus is.
    const auto addKey = [this](const QString &title, const QKeySequence &keys, auto action) {
        auto *key = new QAction(title, this);
        key->setShortcut(keys);
        connect(key, &QAction::triggered, this, action);
        addAction(key);
    };
    addKey(tr("Duplicate"), QKeySequence(Qt::CTRL | Qt::Key_D),
           [this] { duplicateCurrentSlide(); });
    addKey(tr("Toggle Sidebar"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
           [this] { toggleSidebar(); });
    // Each layout's digit is its enum value plus one, so a value of 0 gets Ctrl+Alt+1 and a value
    // of 2 gets Ctrl+Alt+3; only values up to 8 map to a digit key.
    for (const SlideLayout layout : allCases<SlideLayout>()) {
        const int digit = static_cast<int>(layout) + 1;
        addKey(tr("Layout ") + layoutDisplayName(layout),
               QKeySequence(Qt::CTRL | Qt::ALT | (Qt::Key_0 + digit)),
               [this, layout] { setCurrentSlideLayout(layout); });
    }
}

void EditorLayout::setInspectorFocus(InspectorFocus focus)
{
    // An unchanged focus is neither passed on nor signalled. Otherwise the stage is set directly,
    // and the navigator and inspector follow through inspectorFocusChanged.
    if (focus == m_inspectorFocus)
        return;
    m_inspectorFocus = focus;
    m_stage->setInspectorFocus(focus);
    emit inspectorFocusChanged();
}

void EditorLayout::setSelectedLinkId(const std::optional<QUuid> &linkId)
{
    // An unchanged selection does nothing. Otherwise the stage's context announces it and the
    // inspector follows through selectedLinkIdChanged.
    if (linkId == m_selectedLinkId)
        return;
    m_selectedLinkId = linkId;
    m_stage->context()->announceLinkSelection();
    emit selectedLinkIdChanged();
}

void EditorLayout::setSidebarShown(bool shown)
{
    if (shown == m_sidebarShown)
        return;
    m_sidebarShown = shown;
    // The toolbar's show-sidebar button appears exactly when the sidebar is hidden.
    m_showSidebarAction->setVisible(!shown);
    animateSidebar(shown);
    emit sidebarShownChanged();
}

void EditorLayout::toggleSidebar()
{
    setSidebarShown(!m_sidebarShown);
}

void EditorLayout::animateSidebar(bool shown)
{
    // The column slides by its width limit; its own limits come back at the
    // end, when the splitter gives it its ideal width again.
    auto *slide = new QPropertyAnimation(m_navigator, "maximumWidth", this);
    slide->setDuration(animationMilliseconds);
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    // The minimum width is dropped to 0 so the animated maximum can go below
    // navigatorMinimumWidth.
    m_navigator->setMinimumWidth(0);
    if (shown) {
        // When opening, the column is made visible at zero width before it grows.
        m_navigator->setMaximumWidth(0);
        m_navigator->show();
        slide->setStartValue(0);
        slide->setEndValue(navigatorIdealWidth);
    } else {
        // When closing, the column shrinks from its current width, not from its ideal width.
        slide->setStartValue(m_navigator->width());
        slide->setEndValue(0);
    }
    connect(slide, &QPropertyAnimation::finished, this, [this] {
        // Visibility is read from m_sidebarShown at the end rather than from `shown`, so a toggle
        // made during the animation wins.
        m_navigator->setVisible(m_sidebarShown);
        m_navigator->setMinimumWidth(navigatorMinimumWidth);
        m_navigator->setMaximumWidth(navigatorMaximumWidth);
        if (m_sidebarShown) {
            // Whatever the navigator's width differs from its ideal is handed to the middle
            // column, which leaves the inspector's width alone; for example, a navigator at 200
            // with an ideal of 240 takes 40 from the middle.
            QList<int> sizes = m_splitter->sizes();
            sizes[1] += sizes[0] - navigatorIdealWidth;
            sizes[0] = navigatorIdealWidth;
            m_splitter->setSizes(sizes);
        }
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void EditorLayout::updateNotes(bool animated)
{
    // Whether the drawer should show is decided by notesDrawerShown from both the state and the
    // document.
    const bool shown = notesDrawerShown(*m_state, *m_document);
    m_showNotesButton->setVisible(!shown);
    // Raising keeps the floating button drawn above the stage and the drawer.
    m_showNotesButton->raise();
    // isVisibleTo(m_middle) checks the drawer's own visibility flag, so the comparison holds even
    // while the editor itself is hidden.
    if (shown == m_notesDrawer->isVisibleTo(m_middle))
        return;
    if (!animated) {
        m_notesDrawer->setVisible(shown);
        return;
    }
    // The drawer grows from, or shrinks to, nothing; its height itself stays.
    auto *grow = new QPropertyAnimation(m_notesDrawer, "maximumHeight", this);
    grow->setDuration(animationMilliseconds);
    grow->setEasingCurve(QEasingCurve::InOutQuad);
    // The drawer's height is read before its minimum is dropped, so the animation runs between 0
    // and its real height.
    const int height = m_notesDrawer->displayedHeight();
    m_notesDrawer->setMinimumHeight(0);
    grow->setStartValue(shown ? 0 : height);
    grow->setEndValue(shown ? height : 0);
    if (shown)
        m_notesDrawer->show();
    connect(grow, &QPropertyAnimation::finished, this, [this] {
        // At the end the height is fixed again, which undoes the maximum the animation left
        // behind; visibility is read afresh so a change made during the animation wins.
        m_notesDrawer->setFixedHeight(m_notesDrawer->displayedHeight());
        m_notesDrawer->setVisible(notesDrawerShown(*m_state, *m_document));
    });
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

void EditorLayout::placeShowNotesButton()
{
    m_showNotesButton->move(m_middle->width() - 16 - m_showNotesButton->width(),
                            m_middle->height() - 16 - m_showNotesButton->height());
}

bool EditorLayout::eventFilter(QObject *watched, QEvent *event)
{
    // The floating button is re-pinned whenever the middle column changes size.
    if (watched == m_middle && event->type() == QEvent::Resize)
        placeShowNotesButton();
    return QWidget::eventFilter(watched, event);
}

void EditorLayout::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeShowNotesButton();
    // Every show re-pins the button, but only the first show clamps the current index to the
    // deck's slide count.
    if (m_firstShown)
        return;
    m_firstShown = true;
    m_state->clamp(m_document->deck().slides.size());
}

void EditorLayout::followDeckChange()
{
    // The index is clamped only when the slide count really changed, not on every edit.
    const qsizetype count = m_document->deck().slides.size();
    if (count != m_shownSlideCount) {
        m_shownSlideCount = count;
        m_state->clamp(count);
    }
    const QList<QUuid> linkIds = currentSlideLinkIds();
    if (linkIds != m_shownLinkIds) {
        m_shownLinkIds = linkIds;
        // A selected link that is no longer on the current slide is dropped.
        if (m_selectedLinkId && !linkIds.contains(*m_selectedLinkId))
            setSelectedLinkId(std::nullopt);
    }
    updateNotes(false);
}

QList<QUuid> EditorLayout::currentSlideLinkIds() const
{
    // The list is empty when there is no current slide.
    QList<QUuid> ids;
    if (const std::optional<Slide> slide = m_state->currentSlide(m_document->deck().slides)) {
        for (const SlideLink &link : slide->links)
            ids.append(link.id);
    }
    return ids;
}

void EditorLayout::duplicateCurrentSlide()
{
    const std::optional<Slide> slide = m_state->currentSlide(m_document->deck().slides);
    if (!slide)
        return;
    const qint64 index = m_state->current();
    Slide copy = *slide;
    // The copy gets new ids for itself and for each of its actions, so it never shares an identity
    // with the original.
    copy.id = QUuid::createUuid();
    // Runs are kept by action: the copy's actions are actions of their own.
    for (SlideAction &action : copy.actions)
        action.id = QUuid::createUuid();
    // The copy goes right after the original, under the undo label "Duplicate Slide".
    m_document->insertSlides(index + 1, {copy}, tr("Duplicate Slide"));
    // The target index is index + 1, kept inside 0 through count − 1; for example, duplicating
    // index 2 of 3 slides makes 4 slides and moves to 3.
    const qint64 next =
        std::min<qint64>(index + 1, std::max<qint64>(m_document->deck().slides.size() - 1, 0));
    if (next != m_state->current())
        m_state->goTo(next, false);
}

void EditorLayout::setCurrentSlideLayout(SlideLayout layout)
{
    const std::optional<Slide> slide = m_state->currentSlide(m_document->deck().slides);
    if (!slide)
        return;
    // The layout is changed through editSlide, keyed by the slide's id and labelled with the
    // layout's name for undo.
    m_document->editSlide(
        slide->id, [layout](Slide &edited) { edited.layout = layout; },
        tr("Layout ") + layoutDisplayName(layout));
}

QString EditorLayout::deletionMessage() const
{
    const std::optional<Slide> slide = m_state->currentSlide(m_document->deck().slides);
    // With no current slide the message has no subject to name.
    if (!slide)
        return tr("This can't be undone from the menu bar.");
    const QString subject = slide->title.isEmpty()
                                ? tr("This untitled slide")
                                : QStringLiteral("“") + slide->title + QStringLiteral("”");
    return subject + tr(" will be removed from the deck. This can't be undone.");
}

void EditorLayout::askToDeleteSlide()
{
    // The prompt opens only while a deletion is pending and no prompt is already open, so a
    // repeated request never stacks prompts.
    if (!m_state->pendingSlideDeletion() || m_deletePrompt)
        return;
    const std::optional<Slide> slide = m_state->currentSlide(m_document->deck().slides);
    QMessageBox *ask = openAlert(window(), QMessageBox::Warning, tr("Delete this slide?"),
                                 deletionMessage(), QMessageBox::Cancel);
    QPushButton *remove = ask->addButton(tr("Delete Slide"), QMessageBox::DestructiveRole);
    ask->setDefaultButton(QMessageBox::Cancel);
    m_deletePrompt = ask;
    // The id is captured now, so the deletion targets the slide shown when the prompt was asked,
    // even if the current slide changes before the answer.
    const std::optional<QUuid> slideId = slide ? std::optional(slide->id) : std::nullopt;
    connect(ask, &QMessageBox::finished, this, [this, ask, remove, slideId] {
        if (ask->clickedButton() == remove && slideId)
            deleteSlide(*slideId);
        // The pending flag is cleared whatever the answer, including Cancel.
        m_state->setPendingSlideDeletion(false);
    });
}

void EditorLayout::deleteSlide(const QUuid &slideId)
{
    const QList<Slide> &slides = m_document->deck().slides;
    const auto found = std::find_if(slides.cbegin(), slides.cend(),
                                    [&slideId](const Slide &slide) { return slide.id == slideId; });
    // A slide already gone by the time the answer comes leaves the deck untouched.
    if (found == slides.cend())
        return;
    const qint64 index = found - slides.cbegin();
    m_document->deleteSlides({slideId});
    const qint64 count = m_document->deck().slides.size();
    const qint64 last = count > 0 ? count - 1 : 0;
    // If the deleted slide was not the last, clamping is enough. If it was, the view moves to the
    // new last slide; for example, deleting index 4 of 5 leaves 4 slides, so last is 3 and goTo(3)
    // runs unless slide 3 is already current.
    if (last >= index)
        m_state->clamp(count);
    else if (last != m_state->current())
        m_state->goTo(last, false);
}

} // namespace kestova
