/*
 * Tests the card reveal order editor, which lists a decisions slide's link cards in reveal order
 * and reorders them by drag. OrderFixture builds a one-slide deck with a labelled card per name
 * and feeds document changes back through setSlide. Cards are addressed by link id, and a drop
 * target is a card id plus whether the dragged card goes after it. Tests cover the free placement
 * function, hit-testing of drop zones, the live preview and glide during a drag, edits made
 * meanwhile, and Escape.
 */
#include "inspector/card_reveal_order.h"
#include "inspector/row_drag.h"
#include "inspector_fixture.h"
#include "support/wait.h"

#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

SlideLink card(const QString &label)
{
    // Cards are told apart by link id, so labels serve only to read orders back.
    SlideLink link = newSlideLink();
    link.label = label;
    return link;
}

QString labels(const QList<SlideLink> &links)
{
    // Concatenation makes an order read as "CABD"; an empty label adds nothing.
    QString text;
    for (const SlideLink &link : links)
        text += link.label;
    return text;
}

struct OrderFixture
{
    explicit OrderFixture(const QStringList &names)
        : document(deckOf({[&] {
              Slide slide = slideOf(SlideLayout::decisions);
              slide.reveal = RevealMode::reveal;
              for (const QString &name : names)
                  slide.links.append(card(name));
              return slide;
          }()})),
          editor(&document)
    {
        QObject::connect(&document, &DeckDocument::changed, &editor,
                         [this] { editor.setSlide(document.deck().slides.at(0)); });
        editor.setSlide(document.deck().slides.at(0));
        editor.setExpanded(true);
        editor.resize(272, editor.sizeHint().height() + 30);
        editor.show();
        settle();
    }

    const QList<SlideLink> &links() const { return document.deck().slides.at(0).links; }
    QUuid id(qsizetype i) const { return links().at(i).id; }

    // A point at `fraction` of the height of card i's row, in the editor.
    QPoint at(qsizetype i, qreal fraction) const
    {
        const QWidget *row = editor.row(id(i));
        return row->mapTo(&editor, QPoint(row->width() / 2, int(row->height() * fraction)));
    }

    DeckDocument document;
    CardRevealOrder editor;
};

} // namespace

// moved(0, 2, true) puts A after C, giving BCAD. Placing B after A returns the unchanged order
// rather than none; only placing a card relative to itself, or an unknown id, yields none.
TEST(CardRevealOrder, MovesCardsAsTheExamplesShow)
{
    OrderFixture fixture({"A", "B", "C", "D"});
    const QList<SlideLink> links = fixture.links();
    auto moved = [&](qsizetype from, qsizetype to, bool after) {
        const auto result = linksWithCardPlaced(links, links.at(from).id, {links.at(to).id, after});
        return result ? labels(*result) : QStringLiteral("none");
    };
    EXPECT_EQ(moved(0, 2, true), "BCAD");
    EXPECT_EQ(moved(3, 1, false), "ADBC");
    EXPECT_EQ(moved(1, 0, true), "ABCD");
    EXPECT_EQ(moved(2, 0, false), "CABD");
    EXPECT_EQ(moved(0, 3, true), "BCDA");
    EXPECT_EQ(moved(1, 1, true), "none");
    EXPECT_FALSE(linksWithCardPlaced(links, QUuid::createUuid(), {links.at(0).id, false}));
    EXPECT_EQ(cardCountText(1), "1 card");
    EXPECT_EQ(cardCountText(4), "4 cards");
}

// Only the outer quarters of another card's row are targets: the top means before it and the
// bottom means after it. The middle, the dragged card's own row and the space between rows give
// none.
TEST(CardRevealOrder, FindsDropPositionsOnlyInTheOuterQuarters)
{
    OrderFixture fixture({"A", "B", "C"});
    const CardRevealOrder &editor = fixture.editor;
    using Target = LinkRevealDropTarget;
    EXPECT_EQ(editor.cardDropTarget(fixture.at(1, 0.1), fixture.id(0)),
              (Target{fixture.id(1), false}));
    EXPECT_EQ(editor.cardDropTarget(fixture.at(1, 0.9), fixture.id(0)),
              (Target{fixture.id(1), true}));
    EXPECT_FALSE(editor.cardDropTarget(fixture.at(1, 0.5), fixture.id(0)));
    EXPECT_FALSE(editor.cardDropTarget(fixture.at(0, 0.1), fixture.id(0)));
    // The space between two rows.
    const QPoint between = (fixture.at(0, 1.0) + fixture.at(1, 0.0)) / 2;
    EXPECT_FALSE(editor.cardDropTarget(between, fixture.id(2)));
}

TEST(CardRevealOrder, DragsACardToTheFirstAndLastPlace)
{
    OrderFixture fixture({"A", "B", "C", "D"});
    CardRevealOrder &editor = fixture.editor;
    // C over the top quarter of A: previewed first, numbers kept.
    CardRevealOrder::Row *row = editor.row(fixture.id(2));
    const QPoint start(row->width() / 2, row->height() / 2);
    QTest::mousePress(row, Qt::LeftButton, {}, start);
    const QPoint target = fixture.at(0, 0.1);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(row, start + (row->mapFrom(&editor, target) - start) * i / 4);
    ASSERT_TRUE(row->drag()->isDragging());
    ASSERT_TRUE(editor.dropTarget());
    QStringList shown;
    QList<qsizetype> numbers;
    for (const CardRevealOrder::Row *shownRow : editor.rows()) {
        shown.append(shownRow->label());
        numbers.append(shownRow->number());
    }
    EXPECT_EQ(shown, (QStringList{"C", "A", "B", "D"}));
    EXPECT_EQ(numbers, (QList<qsizetype>{3, 1, 2, 4}));
    saveGrab(&editor, QStringLiteral("inspector-slide-card-order-drag"), 2);
    QTest::mouseRelease(row, Qt::LeftButton, {}, row->mapFrom(&editor, target));
    settle();
    EXPECT_EQ(labels(fixture.links()), "CABD");

    // A over the bottom quarter of the last card.
    EXPECT_TRUE(editor.moveCard(fixture.id(1), {fixture.id(3), true}));
    EXPECT_EQ(labels(fixture.links()), "CBDA");
    // A drop that keeps the order is no edit.
    const int steps = fixture.document.undoStack()->count();
    // Now id(1) is B and id(0) is C; B already follows C, so moveCard refuses it and adds no undo
    // step.
    EXPECT_FALSE(editor.moveCard(fixture.id(1), {fixture.id(0), true}));
    EXPECT_EQ(fixture.document.undoStack()->count(), steps);
    saveGrab(&editor, QStringLiteral("inspector-slide-card-order"), 2);
}

// A long drag is hit-tested against the rows where the list shows them now,
// so the drop lands in the gap the preview showed, not where the rows stood
// when the drag began.
TEST(CardRevealOrder, ALongDragDropsWhereThePreviewShowedIt)
{
    OrderFixture fixture({"A", "B", "C", "D"});
    CardRevealOrder &editor = fixture.editor;
    CardRevealOrder::Row *row = editor.row(fixture.id(3));
    const QPoint start(row->width() / 2, row->height() / 2);
    QTest::mousePress(row, Qt::LeftButton, {}, start);
    const auto moveTo = [&](QPoint target) {
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(row, start + (row->mapFrom(&editor, target) - start) * i / 4);
    };
    // D over the top quarter of A: previewed first, the others glide down.
    moveTo(fixture.at(0, 0.1));
    ASSERT_TRUE(row->drag()->isDragging());
    QStringList shown;
    for (const CardRevealOrder::Row *shownRow : editor.rows())
        shown.append(shownRow->label());
    ASSERT_EQ(shown, (QStringList{"D", "A", "B", "C"}));
    EXPECT_TRUE(editor.isGliding());
    // Waits until the rows stand at their preview positions, which the next hit-test measures.
    KESTOVA_WAIT_TRUE(!editor.isGliding(), test::expectedWaitMs);

    // On to the bottom quarter of B where it stands now, which is where C
    // stood when the drag began.
    const QPoint belowB = fixture.at(1, 0.9);
    moveTo(belowB);
    EXPECT_EQ(editor.dropTarget(), (LinkRevealDropTarget{fixture.id(1), true}));
    QTest::mouseRelease(row, Qt::LeftButton, {}, row->mapFrom(&editor, belowB));
    settle();
    EXPECT_EQ(labels(fixture.links()), "ABDC");
}

TEST(CardRevealOrder, KeepsACardTextEditedMeanwhile)
{
    OrderFixture fixture({"A", "B"});
    // The stage renames A after the list was built.
    const QUuid a = fixture.id(0);
    fixture.document.editSlide(
        fixture.document.deck().slides.at(0).id,
        [](Slide &slide) { slide.links[0].label = QStringLiteral("Z"); }, QStringLiteral("Typing"));
    EXPECT_TRUE(fixture.editor.moveCard(a, {fixture.id(1), true}));
    EXPECT_EQ(labels(fixture.links()), "BZ");
}

TEST(CardRevealOrder, ShowsThePlaceholderAndUnnamedCards)
{
    // No cards shows the placeholder, while a card with an empty label still counts as a card.
    OrderFixture empty({});
    EXPECT_TRUE(empty.editor.showsPlaceholder());
    OrderFixture one({""});
    EXPECT_FALSE(one.editor.showsPlaceholder());
    // A lone card never finds a target.
    EXPECT_FALSE(one.editor.cardDropTarget(one.at(0, 0.1), one.id(0)));
}

TEST(CardRevealOrder, EscapeWritesNothing)
{
    OrderFixture fixture({"A", "B"});
    CardRevealOrder::Row *row = fixture.editor.row(fixture.id(0));
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(20, 10));
    const QPoint end = row->mapFrom(&fixture.editor, fixture.at(1, 0.9));
    // Moving halfway first crosses the drag threshold before the pointer reaches B's bottom
    // quarter.
    QTest::mouseMove(row, QPoint(20, 10) + (end - QPoint(20, 10)) / 2);
    QTest::mouseMove(row, end);
    ASSERT_TRUE(fixture.editor.dropTarget());
    QTest::keyClick(row, Qt::Key_Escape);
    // The release after Escape must leave the order as it was.
    QTest::mouseRelease(row, Qt::LeftButton, {}, end);
    settle();
    EXPECT_EQ(labels(fixture.links()), "AB");
}
