#include "document/deck_document.h"
#include "navigator/slide_list_model.h"
#include "navigator/slide_list_view.h"
#include "navigator/slide_navigator.h"
#include "navigator/slide_navigator_logic.h"
#include "presentation/presentation_state.h"
#include "stage/layout_picker_row.h"
#include "support/wait.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace kestova {
namespace {

Slide titled(const QString &title)
{
    Slide slide = newSlide();
    slide.title = title;
    return slide;
}

Deck deckOf(const QStringList &titles)
{
    Deck deck;
    for (const QString &title : titles)
        deck.slides.append(titled(title));
    return deck;
}

QStringList titlesOf(const Deck &deck)
{
    QStringList titles;
    for (const Slide &slide : deck.slides)
        titles.append(slide.title);
    return titles;
}

QImage saveGrab(QWidget *widget, const QString &name)
{
    const QString folder =
        qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + QStringLiteral("/navigator");
    QDir().mkpath(folder);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    const QImage picture = widget->grab().toImage();
    EXPECT_TRUE(
        picture.save(folder + QStringLiteral("/navigator-") + name + QStringLiteral(".png")));
    return picture;
}

// A navigator over its own document and state, shown, with a clock the
// test moves.
struct NavigatorFixture
{
    explicit NavigatorFixture(const Deck &deck, qint64 current = 0)
        : document(deck), navigator(followingState(current), &document)
    {
        navigator.setClock([this] { return now; });
        QObject::connect(&navigator, &SlideNavigator::inspectorFocusRequested, &navigator,
                         [this](InspectorFocus focus) { navigator.setInspectorFocus(focus); });
        navigator.resize(280, 560);
        navigator.show();
        QApplication::setActiveWindow(&navigator);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator, test::expectedWaitMs));
        QCoreApplication::processEvents();
    }

    // The state follows the document's changes before anything else does,
    // as in the deck window: the navigator hears of a change after the
    // current slide has moved with it.
    PresentationState *followingState(qint64 current)
    {
        state.setCurrent(current);
        state.followSlides([this]() -> const QList<Slide> & { return document.deck().slides; });
        QObject::connect(&document, &DeckDocument::changed, &state,
                         &PresentationState::followDeckChange);
        return &state;
    }

    const Deck &deck() const { return document.deck(); }
    QWidget *viewport() const { return navigator.listView()->viewport(); }
    QRect rowRect(qsizetype index) const
    {
        return navigator.listView()->rowRectOf(deck().slides.at(index).id);
    }
    void tap(qsizetype index)
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rowRect(index).center());
    }
    QLineEdit *field() const { return navigator.listView()->renameField(); }

    qint64 now = 100000;
    DeckDocument document;
    PresentationState state;
    SlideNavigator navigator;
};

TEST(NavigatorLogic, HitTestBandsAndIndent)
{
    const QRectF row(10, 100, 200, 100);
    const QUuid id = QUuid::createUuid();
    using Side = SlideDropEdge::Side;
    struct Case
    {
        QPointF point;
        RowHit expected;
    };
    const Case cases[] = {
        {{20, 100}, {SlideDropEdge{Side::top, id, false}, std::nullopt}},
        {{20, 134.9}, {SlideDropEdge{Side::top, id, false}, std::nullopt}},
        {{20, 135}, {std::nullopt, id}},
        {{20, 164.9}, {std::nullopt, id}},
        {{20, 165}, {SlideDropEdge{Side::bottom, id, false}, std::nullopt}},
        {{20, 199}, {SlideDropEdge{Side::bottom, id, false}, std::nullopt}},
        {{40, 110}, {SlideDropEdge{Side::top, id, false}, std::nullopt}},
        {{40.5, 110}, {SlideDropEdge{Side::top, id, true}, std::nullopt}},
        {{41, 190}, {SlideDropEdge{Side::bottom, id, true}, std::nullopt}},
        {{20, 201}, {}},
        {{5, 150}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hitRow(row, id, c.point), c.expected) << c.point.x() << "," << c.point.y();
}

TEST(NavigatorLogic, NamesCountsAndPlaces)
{
    Deck deck;
    EXPECT_EQ(deckDisplayName(deck, QString()), QStringLiteral("Untitled"));
    EXPECT_EQ(deckDisplayName(deck, QStringLiteral("/tmp/v1.2 review.kestova")),
              QStringLiteral("v1.2 review"));
    deck.title = QStringLiteral("  ");
    EXPECT_EQ(deckDisplayName(deck, QStringLiteral("/tmp/x.kestova")), QStringLiteral("  "));
    EXPECT_EQ(slideCountText(0), QStringLiteral("0 slides"));
    EXPECT_EQ(slideCountText(1), QStringLiteral("1 slide"));
    EXPECT_EQ(slideCountText(2), QStringLiteral("2 slides"));

    EXPECT_EQ(newSlideIndex(3, 1), 2);
    EXPECT_EQ(newSlideIndex(3, 2), 3);
    EXPECT_EQ(newSlideIndex(0, 0), 0);
    EXPECT_EQ(newSlideIndex(3, 7), 3);

    EXPECT_EQ(moveDestination(5, 3, 99), 4);
    EXPECT_EQ(moveDestination(5, 2, -4), 0);
    EXPECT_EQ(moveDestination(5, 7, 0), std::nullopt);

    EXPECT_EQ(trimmedTitle(QStringLiteral(" \t Intro \t")), QStringLiteral("Intro"));
    EXPECT_EQ(trimmedTitle(QStringLiteral("   ")), QString());
}

TEST(NavigatorLogic, SectionsEndAndDropsJoin)
{
    // H (header), M1, M2 members of H, P plain, then H2 header with M3.
    Deck deck = deckOf({"H", "M1", "M2", "P", "H2", "M3"});
    QList<Slide> &s = deck.slides;
    s[0].isSection = true;
    s[1].sectionId = s[0].id;
    s[2].sectionId = s[0].id;
    s[4].isSection = true;
    s[5].sectionId = s[4].id;
    const bool ends[] = {false, false, true, false, false, true};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(endsSection(s, i), ends[i]) << i;
    EXPECT_FALSE(endsSection(s, 6));
    // A header directly followed by another header gets no hairline.
    QList<Slide> twoHeaders = {s[0], s[4]};
    EXPECT_FALSE(endsSection(twoHeaders, 0));

    using Side = SlideDropEdge::Side;
    EXPECT_EQ(sectionIdForDrop(s, {Side::bottom, s[0].id, true}), s[0].id);
    EXPECT_EQ(sectionIdForDrop(s, {Side::top, s[0].id, true}), std::nullopt);
    EXPECT_EQ(sectionIdForDrop(s, {Side::top, s[2].id, true}), s[0].id);
    EXPECT_EQ(sectionIdForDrop(s, {Side::bottom, s[2].id, false}), std::nullopt);
    EXPECT_EQ(sectionIdForDrop(s, {Side::bottom, s[3].id, true}), std::nullopt);
    EXPECT_EQ(sectionIdForDrop(s, {Side::bottom, QUuid::createUuid(), true}), std::nullopt);
}

// Drops go through the navigator and are each one undo step.
TEST(NavigatorDrop, MovesGroupsAndUndoes)
{
    using Side = SlideDropEdge::Side;
    struct Case
    {
        const char *name;
        int dragged;
        std::optional<Side> side;
        int anchor;
        QStringList order;
    };
    const Case cases[] = {
        {"A below C", 0, Side::bottom, 2, {"B", "C", "A", "D"}},
        {"D above B", 3, Side::top, 1, {"A", "D", "B", "C"}},
        {"B below A", 1, Side::bottom, 0, {"A", "B", "C", "D"}},
        {"group A into C", 0, std::nullopt, 2, {"B", "C", "A", "D"}},
        {"group D into B", 3, std::nullopt, 1, {"A", "B", "D", "C"}},
        {"on itself", 1, std::nullopt, 1, {"A", "B", "C", "D"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NavigatorFixture f(deckOf({"A", "B", "C", "D"}), 3);
        const Deck before = f.deck();
        const QUuid current = before.slides.at(3).id;
        const QUuid dragged = before.slides.at(c.dragged).id;
        const QUuid anchor = before.slides.at(c.anchor).id;
        RowHit hit;
        if (c.side)
            hit.edge = SlideDropEdge{*c.side, anchor, false};
        else
            hit.groupTarget = anchor;
        const int steps = f.document.undoStack()->count();
        f.navigator.commitDrop(dragged, hit);
        EXPECT_EQ(titlesOf(f.deck()), c.order);
        EXPECT_EQ(f.deck().slides.at(f.state.current()).id, current);
        if (!c.side && c.dragged != c.anchor) {
            const qsizetype header = c.order.indexOf(before.slides.at(c.anchor).title);
            EXPECT_TRUE(f.deck().slides.at(header).isSection);
            EXPECT_EQ(f.deck().slides.at(header + 1).sectionId, anchor);
        }
        if (f.deck() == before) {
            EXPECT_EQ(f.document.undoStack()->count(), steps);
        } else {
            EXPECT_EQ(f.document.undoStack()->count(), steps + 1);
            f.document.undoStack()->undo();
            EXPECT_EQ(f.deck(), before);
        }
    }
}

TEST(NavigatorDrop, LastMemberOutEndsSectionInOneStep)
{
    Deck deck = deckOf({"H", "M", "P"});
    deck.slides[0].isSection = true;
    deck.slides[1].sectionId = deck.slides[0].id;
    NavigatorFixture f(deck);
    const Deck before = f.deck();
    f.navigator.commitDrop(
        before.slides.at(1).id,
        {SlideDropEdge{SlideDropEdge::Side::bottom, before.slides.at(2).id, false}, std::nullopt});
    EXPECT_EQ(titlesOf(f.deck()), (QStringList{"H", "P", "M"}));
    EXPECT_FALSE(f.deck().slides.at(0).isSection);
    EXPECT_FALSE(f.deck().slides.at(2).sectionId);
    f.document.undoStack()->undo();
    EXPECT_EQ(f.deck(), before);
}

// What the list shows, to compare with a navigator that never moved.
QImage listImage(const NavigatorFixture &f)
{
    QCoreApplication::processEvents();
    return f.viewport()->grab().toImage();
}

TEST(NavigatorWidget, TapsSelectAndRenameByTheClock)
{
    NavigatorFixture f(deckOf({"A", "B", "C"}));
    f.tap(1);
    EXPECT_EQ(f.state.current(), 1);
    f.now += 500;
    f.tap(1);
    EXPECT_FALSE(f.navigator.renamingSlideId());
    f.now += 500;
    f.tap(2);
    f.now += 100;
    f.tap(1);
    EXPECT_FALSE(f.navigator.renamingSlideId());
    EXPECT_EQ(f.state.current(), 1);
    f.now += 300;
    f.tap(1);
    ASSERT_EQ(f.navigator.renamingSlideId(), f.deck().slides.at(1).id);
    ASSERT_TRUE(f.field());
    EXPECT_EQ(f.field()->text(), QStringLiteral("B"));
}

TEST(NavigatorWidget, RenameCommitsOrCancels)
{
    enum class End { returnKey, escape, focusLoss };
    struct Case
    {
        const char *typed;
        End end;
        QString title;
    };
    const Case cases[] = {
        {"  New name ", End::returnKey, "New name"},
        {"Dropped", End::escape, "B"},
        {"Kept", End::focusLoss, "Kept"},
        {"   ", End::returnKey, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        NavigatorFixture f(deckOf({"A", "B"}));
        QLineEdit other(&f.navigator);
        other.show();
        f.navigator.beginRename(f.deck().slides.at(1).id);
        QLineEdit *field = f.field();
        ASSERT_TRUE(field);
        KESTOVA_WAIT_TRUE(field->hasFocus(), test::expectedWaitMs);
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        if (c.end == End::returnKey)
            QTest::keyClick(field, Qt::Key_Return);
        else if (c.end == End::escape)
            QTest::keyClick(field, Qt::Key_Escape);
        else
            other.setFocus();
        KESTOVA_WAIT_TRUE(!f.navigator.renamingSlideId(), test::expectedWaitMs);
        EXPECT_EQ(f.deck().slides.at(1).title, c.title);
        EXPECT_EQ(f.document.undoStack()->count(), c.title == "B" ? 0 : 1);
        // The closed field fades out over the row and leaves it as a list
        // that was never renamed shows it.
        EXPECT_TRUE(f.navigator.listView()->isAnimating());
        KESTOVA_WAIT_TRUE(!f.navigator.listView()->isAnimating(), test::expectedWaitMs);
        EXPECT_FALSE(f.field());
        const NavigatorFixture untouched(deckOf({"A", c.title}));
        EXPECT_EQ(listImage(f), listImage(untouched));
    }
}

TEST(NavigatorWidget, RenameFieldSurvivesEditOfAnotherSlide)
{
    NavigatorFixture f(deckOf({"A", "B", "C"}));
    f.navigator.beginRename(f.deck().slides.at(1).id);
    QLineEdit *field = f.field();
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("Draft"));
    f.document.editSlide(
        f.deck().slides.at(2).id, [](Slide &slide) { slide.title = QStringLiteral("C2"); },
        QStringLiteral("Edit"));
    f.document.editSlide(
        f.deck().slides.at(1).id, [](Slide &slide) { slide.isSkipped = true; },
        QStringLiteral("Edit"));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.field(), field);
    EXPECT_EQ(field->text(), QStringLiteral("Draft"));
    EXPECT_TRUE(f.navigator.renamingSlideId());
    saveGrab(&f.navigator, QStringLiteral("rename"));
}

TEST(NavigatorWidget, DragStartsPastThresholdAndEscapeCancels)
{
    NavigatorFixture f(deckOf({"A", "B", "C", "D"}));
    const Deck before = f.deck();
    SlideListView *view = f.navigator.listView();
    const QPoint start = f.rowRect(0).center();
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(f.viewport(), start + QPoint(0, 7));
    EXPECT_FALSE(view->draggingId());
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, start + QPoint(0, 7));
    EXPECT_EQ(f.deck(), before);

    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, start);
    const QRect target = f.rowRect(2);
    QTest::mouseMove(f.viewport(), QPoint(target.left() + 50, target.bottom() - 2));
    ASSERT_EQ(view->draggingId(), before.slides.at(0).id);
    ASSERT_TRUE(view->dropEdge());
    EXPECT_EQ(view->dropEdge()->id, before.slides.at(2).id);
    saveGrab(&f.navigator, QStringLiteral("ghost"));
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->draggingId());
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, target.center());
    EXPECT_EQ(f.deck(), before);

    // A full drag and release moves the slide.
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(f.viewport(), QPoint(target.left() + 10, target.bottom() - 2));
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {},
                        QPoint(target.left() + 10, target.bottom() - 2));
    EXPECT_EQ(titlesOf(f.deck()), (QStringList{"B", "C", "A", "D"}));
}

TEST(NavigatorWidget, IndicatorAndDroppedRowSettleOnTheirPlaces)
{
    NavigatorFixture f(deckOf({"A", "B", "C", "D"}));
    SlideListView *view = f.navigator.listView();
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.rowRect(0).center());
    const QRect b = f.rowRect(1);
    QTest::mouseMove(f.viewport(), QPoint(b.left() + 10, b.bottom() - 2));
    // A new indicator appears right on its edge.
    ASSERT_TRUE(view->indicatorY());
    EXPECT_EQ(*view->indicatorY(), b.bottom() + 1);
    EXPECT_FALSE(view->isAnimating());
    // The middle band groups and shows none.
    QTest::mouseMove(f.viewport(), f.rowRect(2).center());
    EXPECT_FALSE(view->indicatorY());
    QTest::mouseMove(f.viewport(), QPoint(b.left() + 10, b.bottom() - 2));
    // A shown one springs to its next edge and comes to rest there.
    const QRect d = f.rowRect(3);
    QTest::mouseMove(f.viewport(), QPoint(d.left() + 10, d.top() + 2));
    EXPECT_TRUE(view->isAnimating());
    KESTOVA_WAIT_TRUE(!view->isAnimating(), test::expectedWaitMs);
    ASSERT_TRUE(view->indicatorY());
    EXPECT_EQ(*view->indicatorY(), d.top());

    // The dropped row's copy lands on its new place and becomes the row.
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, QPoint(d.left() + 10, d.top() + 2));
    EXPECT_EQ(titlesOf(f.deck()), (QStringList{"B", "C", "A", "D"}));
    EXPECT_TRUE(view->isAnimating());
    EXPECT_TRUE(f.navigator.model()->index(2).data(SlideListModel::DraggedRole).toBool());
    KESTOVA_WAIT_TRUE(!view->isAnimating(), test::expectedWaitMs);
    EXPECT_FALSE(f.navigator.model()->index(2).data(SlideListModel::DraggedRole).toBool());
    EXPECT_FALSE(
        view->viewport()->findChild<QWidget *>(QStringLiteral("dragOverlay"))->isVisible());
    const NavigatorFixture untouched(deckOf({"B", "C", "A", "D"}), f.state.current());
    EXPECT_EQ(listImage(f), listImage(untouched));
}

TEST(NavigatorWidget, HeaderTurnsTheInspectorAndHidesTheSidebar)
{
    NavigatorFixture f(deckOf({"A", "B"}), 1);
    int hides = 0;
    QObject::connect(&f.navigator, &SlideNavigator::hideSidebarRequested, [&hides] { ++hides; });
    QTest::mouseClick(f.navigator.header()->findChild<QWidget *>(QStringLiteral("deckNameButton")),
                      Qt::LeftButton);
    EXPECT_EQ(f.navigator.inspectorFocus(), InspectorFocus::deck);
    EXPECT_FALSE(f.navigator.model()->index(1).data(SlideListModel::SelectedRole).toBool());
    EXPECT_TRUE(f.navigator.model()->index(1).data(SlideListModel::CurrentRole).toBool());
    // A tap on the current row turns the inspector back without moving.
    f.state.setRevealIndex(1);
    f.tap(1);
    EXPECT_EQ(f.navigator.inspectorFocus(), InspectorFocus::slide);
    EXPECT_EQ(f.state.revealIndex(), 1);
    QTest::mouseClick(f.navigator.hideSidebarButton(), Qt::LeftButton);
    EXPECT_EQ(hides, 1);
    QTest::mouseClick(f.navigator.newSlideButton(), Qt::LeftButton);
    EXPECT_EQ(f.deck().slides.size(), 3);
    EXPECT_EQ(f.state.current(), 2);
}

TEST(NavigatorWidget, ReleaseOverACaptionOrAGapChangesNothing)
{
    Deck deck = deckOf({"A", "H", "M", "B"});
    deck.slides[1].isSection = true;
    deck.slides[2].sectionId = deck.slides[1].id;
    NavigatorFixture f(deck);
    const Deck before = f.deck();
    const QPoint start = f.rowRect(0).center();
    const QPoint caption = f.rowRect(1).topLeft() + QPoint(40, -10);
    const QPoint gap = f.rowRect(3).bottomLeft() + QPoint(40, 60);
    for (const QPoint &end : {caption, gap}) {
        QTest::mousePress(f.viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(f.viewport(), end);
        ASSERT_TRUE(f.navigator.listView()->draggingId());
        EXPECT_FALSE(f.navigator.listView()->dropEdge());
        EXPECT_FALSE(f.navigator.listView()->groupTarget());
        QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, end);
        EXPECT_EQ(f.deck(), before);
        EXPECT_EQ(f.document.undoStack()->count(), 0);
    }
}

QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text().section(u'\t', 0, 0) == text)
            return action;
    }
    return nullptr;
}

TEST(NavigatorMenu, ItemsFollowTheSlide)
{
    Deck deck = deckOf({"H", "M", "P"});
    deck.slides[0].isSection = true;
    deck.slides[0].sectionId = QUuid::createUuid();
    deck.slides[1].sectionId = deck.slides[0].id;
    NavigatorFixture f(deck);
    struct Case
    {
        int index;
        bool removeSection;
        bool removeFromSection;
        bool up;
        bool down;
    };
    const Case cases[] = {
        {0, true, true, false, true}, {1, false, true, true, true}, {2, false, false, true, false}};
    for (const Case &c : cases) {
        std::unique_ptr<QMenu> menu(
            f.navigator.contextMenu(f.deck().slides.at(c.index).id, nullptr));
        EXPECT_EQ(actionNamed(menu.get(), "Remove section") != nullptr, c.removeSection);
        EXPECT_EQ(actionNamed(menu.get(), "Remove from section") != nullptr, c.removeFromSection);
        EXPECT_EQ(actionNamed(menu.get(), "Move Up")->isEnabled(), c.up);
        EXPECT_EQ(actionNamed(menu.get(), "Move Down")->isEnabled(), c.down);
        EXPECT_TRUE(actionNamed(menu.get(), "Duplicate")->shortcut().isEmpty());
    }
}

TEST(NavigatorMenu, CommandsActOnTheCapturedSlide)
{
    NavigatorFixture f(deckOf({"A", "B", "C"}), 2);
    const QUuid b = f.deck().slides.at(1).id;
    std::unique_ptr<QMenu> menu(f.navigator.contextMenu(b, nullptr));
    f.navigator.insertNewSlide(SlideLayout::decisions);
    EXPECT_EQ(f.state.current(), 3);
    f.state.goTo(0, false);
    f.navigator.insertNewSlide(SlideLayout::regular);
    ASSERT_EQ(f.deck().slides.at(2).id, b);
    actionNamed(menu.get(), "Skip in Presentation")->trigger();
    EXPECT_TRUE(f.deck().slides.at(2).isSkipped);
    actionNamed(menu.get(), "Move Up")->trigger();
    EXPECT_EQ(f.deck().slides.at(1).id, b);
    const int steps = f.document.undoStack()->count();
    actionNamed(menu.get(), "Delete")->trigger();
    EXPECT_EQ(f.document.undoStack()->count(), steps + 1);
    // The slide is gone: its commands now do nothing.
    const Deck after = f.deck();
    actionNamed(menu.get(), "Move Down")->trigger();
    actionNamed(menu.get(), "Duplicate")->trigger();
    EXPECT_EQ(f.deck(), after);
}

TEST(NavigatorMenu, DuplicateAndDeleteKeepTheCurrentSlide)
{
    NavigatorFixture f(deckOf({"A", "B", "C", "D", "E"}), 3);
    Slide withAction = f.deck().slides.at(1);
    f.document.editSlide(
        withAction.id, [](Slide &slide) { slide.actions.append(SlideAction{}); },
        QStringLiteral("Add"));
    f.state.setRevealIndex(2);
    f.navigator.duplicateSlide(withAction.id);
    EXPECT_EQ(titlesOf(f.deck()), (QStringList{"A", "B", "B", "C", "D", "E"}));
    EXPECT_EQ(f.state.current(), 2);
    EXPECT_EQ(f.state.revealIndex(), 0);
    EXPECT_NE(f.deck().slides.at(2).actions.at(0).id, f.deck().slides.at(1).actions.at(0).id);

    f.state.goTo(4, false);
    f.navigator.deleteSlide(f.deck().slides.at(1).id);
    EXPECT_EQ(f.state.current(), 3);
    EXPECT_EQ(f.deck().slides.at(3).title, QStringLiteral("D"));
    f.navigator.deleteSlide(f.deck().slides.at(4).id);
    EXPECT_EQ(f.state.current(), 3);
    f.navigator.deleteSlide(f.deck().slides.at(3).id);
    EXPECT_EQ(f.state.current(), 2);
}

TEST(NavigatorWidget, Looks)
{
    Deck deck = deckOf({"Opening", "Agenda", "Demo", "Pricing", "", "Q&A"});
    deck.title = QStringLiteral("Quarterly review");
    deck.slides[1].isSection = true;
    deck.slides[1].sectionTitle = QStringLiteral("Part one");
    deck.slides[2].sectionId = deck.slides[1].id;
    deck.slides[3].sectionId = deck.slides[1].id;
    deck.slides[3].isSkipped = true;
    deck.slides[4].isSkipped = true;
    NavigatorFixture f(deck, 2);
    f.navigator.setInspectorFocus(InspectorFocus::slide);
    const QImage sections = saveGrab(&f.navigator, QStringLiteral("sections"));
    // The current row is marked, the others are not: each row's middle,
    // right of its title, against the first row's.
    const auto rowMiddle = [&](const QImage &picture, qsizetype index) {
        const QRect row = f.rowRect(index);
        return picture.pixelColor(
            f.viewport()->mapTo(&f.navigator, QPoint(row.right() - 12, row.center().y())));
    };
    const QColor plain = rowMiddle(sections, 0);
    EXPECT_NE(rowMiddle(sections, 2), plain);
    EXPECT_EQ(rowMiddle(sections, 5), plain);
    f.state.goTo(3, false);
    saveGrab(&f.navigator, QStringLiteral("skipped-selected"));
    f.state.goTo(2, false);

    // Dragged indented below a member, the slide would join its section.
    const QRect member = f.rowRect(2);
    const QPoint grip(member.left() + 50, f.rowRect(5).center().y());
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, grip);
    QTest::mouseMove(f.viewport(), QPoint(grip.x(), member.bottom() - 2));
    KESTOVA_WAIT_TRUE(!f.navigator.listView()->isAnimating(), test::expectedWaitMs);
    saveGrab(&f.navigator, QStringLiteral("indicator-indented"));
    QTest::keyClick(f.navigator.listView(), Qt::Key_Escape);
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, member.center());

    f.navigator.setInspectorFocus(InspectorFocus::deck);
    saveGrab(&f.navigator, QStringLiteral("header-selected"));
    f.navigator.openLayoutPicker();
    ASSERT_TRUE(f.navigator.layoutPickerOpen());
    QWidget *popover = f.navigator.layoutPopover();
    saveGrab(popover, QStringLiteral("popover"));
    const auto rows = popover->findChildren<LayoutPickerRow *>();
    ASSERT_EQ(rows.size(), 5);
    rows.at(2)->click();
    EXPECT_FALSE(f.navigator.layoutPickerOpen());
    EXPECT_EQ(f.deck().slides.at(3).layout, SlideLayout::decisions);
    EXPECT_EQ(f.state.current(), 3);
    EXPECT_FALSE(f.deck().slides.at(3).sectionId);
}

TEST(NavigatorTest, UndoShowsTheSlideItChangesInTheList)
{
    QStringList titles;
    for (int i = 1; i <= 40; ++i)
        titles.append(QStringLiteral("Slide %1").arg(i));
    NavigatorFixture f(deckOf(titles));
    const QUuid last = f.deck().slides.last().id;
    f.document.editSlide(
        last, [](Slide &slide) { slide.title = QStringLiteral("Last XYZ"); },
        QStringLiteral("Typing"));
    f.state.goTo(0, false);
    QCoreApplication::processEvents();
    ASSERT_FALSE(f.viewport()->rect().intersects(f.rowRect(39)));

    f.document.undoStack()->undo();
    EXPECT_EQ(f.state.current(), 39);
    KESTOVA_WAIT_TRUE(f.viewport()->rect().contains(f.rowRect(39)), test::expectedWaitMs);
    f.state.goTo(0, false);
    KESTOVA_WAIT_TRUE(f.viewport()->rect().contains(f.rowRect(0)), test::expectedWaitMs);
    f.document.undoStack()->redo();
    EXPECT_EQ(f.state.current(), 39);
    KESTOVA_WAIT_TRUE(f.viewport()->rect().contains(f.rowRect(39)), test::expectedWaitMs);

    // A slide that undo brings back shows too, once the list holds its row.
    f.document.deleteSlides({last});
    f.state.goTo(0, false);
    KESTOVA_WAIT_TRUE(f.viewport()->rect().contains(f.rowRect(0)), test::expectedWaitMs);
    f.document.undoStack()->undo();
    EXPECT_EQ(f.state.current(), 39);
    KESTOVA_WAIT_TRUE(f.viewport()->rect().contains(f.rowRect(39)), test::expectedWaitMs);
}

} // namespace
} // namespace kestova
