/*
 * Tests the build-order editor that groups a slide's text units into reveal steps, covering both
 * the free regrouping functions on RevealSteps and the widget. A plan is a list of steps, each a
 * list of unit indices, and row (s, p) is the unit at position p of step s. EditorFixture builds a
 * one-slide deck whose body lines become units and feeds each document change back into setSlide,
 * so rows and counts follow stored edits. The widget tests drive the merge and break-out buttons,
 * hover, dragging onto steps or into gaps, and Escape, then read the plan back from the document.
 */
#include "inspector/build_order_editor.h"
#include "inspector/row_drag.h"
#include "inspector_fixture.h"

#include <QLabel>
#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

struct EditorFixture
{
    // The immediately invoked lambda builds the slide in place so it can be set to reveal with an
    // optional stored plan. document is declared before editor, so it exists when editor takes its
    // address.
    explicit EditorFixture(const QString &body,
                           const std::optional<RevealSteps> &plan = std::nullopt)
        : document(deckOf({[&] {
              Slide slide = slideOf(SlideLayout::regular, body);
              slide.reveal = RevealMode::reveal;
              slide.revealPlan = plan;
              return slide;
          }()})),
          editor(&document)
    {
        // Without this link the editor would keep showing the plan it was first given after each
        // edit.
        QObject::connect(&document, &DeckDocument::changed, &editor,
                         [this] { editor.setSlide(document.deck().slides.at(0)); });
        editor.setSlide(document.deck().slides.at(0));
        editor.setExpanded(true);
        editor.resize(272, editor.sizeHint().height() + 40);
        editor.show();
        settle();
    }

    std::optional<RevealSteps> storedPlan() const
    {
        return document.deck().slides.at(0).revealPlan;
    }

    // Presses on row (s, p), then moves the pointer to `to` in the editor's
    // coordinates, in a few steps.
    BuildOrderEditor::Row *dragTo(qsizetype s, qsizetype p, const QPoint &to)
    {
        // Presses a third of the way across at mid-height, then moves in four equal steps. From
        // (30, 10) to (30, 90) it passes (30, 30), (30, 50), (30, 70) and (30, 90), crossing the
        // drag threshold partway, so hover targets along the way are seen.
        BuildOrderEditor::Row *row = editor.row(s, p);
        const QPoint start(row->width() / 3, row->height() / 2);
        QTest::mousePress(row, Qt::LeftButton, {}, start);
        const QPoint end = row->mapFrom(&editor, to);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(row, start + (end - start) * i / 4);
        return row;
    }

    // Maps into editor coordinates, the space that dragTo and the drag moves take.
    QPoint centreOfStep(qsizetype s) const
    {
        const QWidget *box = editor.stepBox(s);
        return box->mapTo(&editor, box->rect().center());
    }

    QPoint centreOfGap(qsizetype g) const
    {
        const QWidget *gap = editor.gap(g);
        return gap->mapTo(&editor, gap->rect().center());
    }

    DeckDocument document;
    BuildOrderEditor editor;
};

const QString fiveLines = QStringLiteral("zero\none\ntwo\nthree\nfour");
// Units 0 to 4, with 1, 2 and 3 revealed together as step 1.
const RevealSteps examplePlan = {{0}, {1, 2, 3}, {4}};

} // namespace

// Each case applies one regrouping to examplePlan, and nullopt means the arguments were refused.
// For example, "unit 4 into gap 1" takes step 2, position 0, and inserts it as a new step before
// step 1, giving {0}, {4}, {1, 2, 3}. Gap indices clamp: 99 means the end and -4 the start. Moving
// unit 0 onto step 2 first empties step 0, so the target {4} gains it at its end.
TEST(BuildOrderSteps, RegroupsAsTheExamplesShow)
{
    struct Case
    {
        const char *name;
        std::function<std::optional<RevealSteps>(const RevealSteps &)> edit;
        std::optional<RevealSteps> result;
    };
    const QList<Case> cases = {
        {"merge step 2", [](auto &p) { return stepsWithStepMergedUp(p, 2); },
         RevealSteps{{0}, {1, 2, 3, 4}}},
        {"break out 1 of step 1", [](auto &p) { return stepsWithUnitBrokenOut(p, 1, 1); },
         RevealSteps{{0}, {1}, {2}, {3}, {4}}},
        {"break out first of step 1", [](auto &p) { return stepsWithUnitBrokenOut(p, 1, 0); },
         RevealSteps{{0}, {1}, {2, 3}, {4}}},
        {"unit 4 into gap 1", [](auto &p) { return stepsWithUnitInGap(p, 2, 0, 1); },
         RevealSteps{{0}, {4}, {1, 2, 3}}},
        {"unit 0 onto step 2", [](auto &p) { return stepsWithUnitOnStep(p, 0, 0, 2); },
         RevealSteps{{1, 2, 3}, {4, 0}}},
        {"gap past the end is the end", [](auto &p) { return stepsWithUnitInGap(p, 0, 0, 99); },
         RevealSteps{{1, 2, 3}, {4}, {0}}},
        {"negative gap is the start", [](auto &p) { return stepsWithUnitInGap(p, 2, 0, -4); },
         RevealSteps{{4}, {0}, {1, 2, 3}}},
        {"own single step's lower gap keeps the plan",
         [](auto &p) { return stepsWithUnitInGap(p, 0, 0, 1); }, examplePlan},
        {"unit 2 onto step 0", [](auto &p) { return stepsWithUnitOnStep(p, 1, 1, 0); },
         RevealSteps{{0, 2}, {1, 3}, {4}}},
        // Checks of the arguments.
        {"merge step 0", [](auto &p) { return stepsWithStepMergedUp(p, 0); }, std::nullopt},
        {"merge past the end", [](auto &p) { return stepsWithStepMergedUp(p, 3); }, std::nullopt},
        {"break out a missing unit", [](auto &p) { return stepsWithUnitBrokenOut(p, 1, 3); },
         std::nullopt},
        {"break out of a missing step", [](auto &p) { return stepsWithUnitBrokenOut(p, -1, 0); },
         std::nullopt},
        {"gap move of a missing unit", [](auto &p) { return stepsWithUnitInGap(p, 0, 1, 0); },
         std::nullopt},
        {"onto its own step", [](auto &p) { return stepsWithUnitOnStep(p, 1, 0, 1); },
         std::nullopt},
        // Step 2 becomes step 1 once step 0 empties, so 3 lies past the end.
        {"target past the end after the source went",
         [](auto &p) { return stepsWithUnitOnStep(p, 0, 0, 3); }, std::nullopt},
        {"target before the start", [](auto &p) { return stepsWithUnitOnStep(p, 1, 0, -1); },
         std::nullopt},
    };
    // Streaming the name makes a failure report which case broke.
    for (const Case &c : cases)
        EXPECT_EQ(c.edit(examplePlan), c.result) << c.name;
}

TEST(BuildOrderSteps, CountsSteps)
{
    // Only 1 takes the singular; 0 is plural.
    EXPECT_EQ(stepCountText(1), "1 step");
    EXPECT_EQ(stepCountText(0), "0 steps");
    EXPECT_EQ(stepCountText(3), "3 steps");
}

// A whitespace-only body yields no units, so only the placeholder shows.
TEST(BuildOrderEditor, ShowsOnlyThePlaceholderWithoutUnits)
{
    EditorFixture fixture(QStringLiteral("  \n\t\n"));
    EXPECT_TRUE(fixture.editor.showsPlaceholder());
    EXPECT_EQ(fixture.editor.placeholderText(),
              "Type content on the stage to build a reveal sequence.");
    EXPECT_TRUE(fixture.editor.header()->isHidden());
    EXPECT_TRUE(fixture.editor.list()->isHidden());
}

// Without a stored plan each line is its own step. The first merge stores the whole plan; the
// refused merge of step 0 adds no undo step, leaving one.
TEST(BuildOrderEditor, ListsStepsAndStoresTheWholePlanOnTheFirstEdit)
{
    EditorFixture fixture(QStringLiteral("a\nb\nc"));
    EXPECT_FALSE(fixture.editor.showsPlaceholder());
    EXPECT_EQ(fixture.editor.countText(), "3 steps");
    EXPECT_EQ(fixture.editor.steps(), (RevealSteps{{0}, {1}, {2}}));
    EXPECT_TRUE(fixture.editor.mergeStepUp(2));
    EXPECT_EQ(fixture.storedPlan(), (RevealSteps{{0}, {1, 2}}));
    EXPECT_EQ(fixture.editor.countText(), "2 steps");
    EXPECT_FALSE(fixture.editor.mergeStepUp(0));
    EXPECT_EQ(fixture.document.undoStack()->count(), 1);
}

TEST(BuildOrderEditor, CleansAStalePlan)
{
    // Units 7 and 9 are gone; unit 2 was never planned.
    EditorFixture fixture(QStringLiteral("a\nb\nc"), RevealSteps{{1, 7}, {9}, {0}});
    // Units absent from the body drop out, the step left empty goes, and unplanned unit 2 is
    // appended as its own last step.
    EXPECT_EQ(fixture.editor.steps(), (RevealSteps{{1}, {0}, {2}}));
    // Breaking out a lone unit changes no grouping, but stores the clean plan.
    EXPECT_TRUE(fixture.editor.breakOutUnit(0, 0));
    EXPECT_EQ(fixture.storedPlan(), (RevealSteps{{1}, {0}, {2}}));
    // The plan is now stored clean, so the same break-out changes nothing and is refused.
    EXPECT_FALSE(fixture.editor.breakOutUnit(0, 0));
    // Unit 2, at step 2 position 0, joins step 0 after unit 1, and its emptied step goes.
    EXPECT_TRUE(fixture.editor.moveUnitToStep(2, 0, 0));
    EXPECT_EQ(fixture.storedPlan(), (RevealSteps{{1, 2}, {0}}));
}

TEST(BuildOrderEditor, OffersTheHoverButtonsOfEachRow)
{
    EditorFixture fixture(fiveLines, examplePlan);
    struct Case
    {
        qsizetype step, pos;
        bool merge, breakOut;
    };
    // Merge is offered on the first row of every step but step 0, and break-out on every row after
    // the first of a multi-unit step.
    for (const Case &c :
         {Case{0, 0, false, false}, Case{1, 0, true, false}, Case{1, 1, false, true},
          Case{1, 2, false, true}, Case{2, 0, true, false}}) {
        BuildOrderEditor::Row *row = fixture.editor.row(c.step, c.pos);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->mergeButton() != nullptr, c.merge) << c.step << c.pos;
        EXPECT_EQ(row->breakButton() != nullptr, c.breakOut) << c.step << c.pos;
    }
    BuildOrderEditor::Row *row = fixture.editor.row(1, 1);
    // Unseen until hovered, and then it acts.
    EXPECT_TRUE(row->breakButton()->isHidden());
    // One synthetic enter event stands in for hovering and is reused on a second row below.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(row, &enter);
    EXPECT_FALSE(row->breakButton()->isHidden());
    EXPECT_EQ(row->breakButton()->toolTip(), "Break into its own step");
    QTest::mouseClick(row->breakButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(fixture.storedPlan(), (RevealSteps{{0}, {1}, {2}, {3}, {4}}));
    QEvent leave(QEvent::Leave);
    // After the break-out, unit 2 heads step 2 and so has a merge button; entering and then
    // leaving hides it again.
    BuildOrderEditor::Row *merged = fixture.editor.row(2, 0);
    QCoreApplication::sendEvent(merged, &enter);
    QCoreApplication::sendEvent(merged, &leave);
    EXPECT_TRUE(merged->mergeButton()->isHidden());
}

TEST(BuildOrderEditor, DragsOntoStepsAndIntoGaps)
{
    EditorFixture fixture(fiveLines, examplePlan);
    BuildOrderEditor &editor = fixture.editor;

    // Seven pixels start nothing.
    BuildOrderEditor::Row *row = editor.row(0, 0);
    // From y 8 to y 15 is seven pixels, too little to start a drag, so the plan stays.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(20, 8));
    QTest::mouseMove(row, QPoint(20, 15));
    EXPECT_FALSE(row->drag()->isDragging());
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(fixture.storedPlan(), examplePlan);

    // The own step is no target.
    row = fixture.dragTo(1, 1, fixture.centreOfStep(1) + QPoint(0, 6));
    EXPECT_TRUE(row->drag()->isDragging());
    EXPECT_TRUE(row->drag()->isLifted());
    EXPECT_FALSE(editor.dropTargetStep());
    EXPECT_FALSE(editor.dropTargetGap());
    // Another step is.
    const QPoint overStep = fixture.centreOfStep(2);
    QTest::mouseMove(row, row->mapFrom(&editor, overStep));
    EXPECT_EQ(editor.dropTargetStep(), 2);
    // A gap beats the step beside it.
    const QPoint overGap = fixture.centreOfGap(2);
    QTest::mouseMove(row, row->mapFrom(&editor, overGap));
    EXPECT_EQ(editor.dropTargetGap(), 2);
    EXPECT_FALSE(editor.dropTargetStep());
    saveGrab(&editor, QStringLiteral("inspector-slide-build-order-drag"), 2);
    QTest::mouseRelease(row, Qt::LeftButton, {}, row->mapFrom(&editor, overGap));
    settle();
    EXPECT_EQ(fixture.storedPlan(), (RevealSteps{{0}, {1, 3}, {2}, {4}}));
    EXPECT_FALSE(editor.isDragging());
}

TEST(BuildOrderEditor, EscapeCancelsADrag)
{
    EditorFixture fixture(fiveLines, examplePlan);
    // Unit 0 is dragged over step 2, and the target is confirmed before Escape.
    BuildOrderEditor::Row *row = fixture.dragTo(0, 0, fixture.centreOfStep(2));
    ASSERT_EQ(fixture.editor.dropTargetStep(), 2);
    QTest::keyClick(row, Qt::Key_Escape);
    EXPECT_FALSE(row->drag()->isDragging());
    EXPECT_FALSE(fixture.editor.dropTargetStep());
    // Releasing after Escape must write nothing: the plan is unchanged and the undo stack stays
    // empty.
    QTest::mouseRelease(row, Qt::LeftButton, {},
                        row->mapFrom(&fixture.editor, fixture.centreOfStep(2)));
    settle();
    EXPECT_EQ(fixture.storedPlan(), examplePlan);
    EXPECT_EQ(fixture.document.undoStack()->count(), 0);
}

TEST(BuildOrderEditor, ShowsUnitTextsLiterally)
{
    EditorFixture fixture(QStringLiteral("<b>x</b>\nsecond"));
    // Markup in a unit shows as its literal characters.
    EXPECT_EQ(fixture.editor.row(0, 0)->text(), "<b>x</b>");
    saveGrab(&fixture.editor, QStringLiteral("inspector-slide-build-order"), 2);
}
