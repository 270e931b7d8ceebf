/*
 * Tests the action editor sheet against a document of two slides, editing the single action of the
 * second. The fixture builds the deck, a presentation state and a local HTTP server that answers
 * the sheet's test runs. open() opens the sheet and waits until it is shown and has finished its
 * first loop turn. Tests check that every edit lands in the document as an undo step and that
 * switching kinds keeps the fields of both kinds. They also cover the running, success and failure
 * states of a test run, a run that outlives its sheet, and when the sheet closes itself.
 */
#include "action_widget_support.h"
#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "sheets/action_automation_section.h"
#include "sheets/action_editor_sheet.h"
#include "sheets/action_form_kit.h"
#include "sheets/action_request_sections.h"
#include "support/focus_ring_checks.h"
#include "support/local_http_server.h"
#include "support/wait.h"
#include "ui/code_text_editor.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace kestova {
namespace {

using test::LocalHttpServer;

// Two slides, the second holding one action, in a window that opens sheets.
struct SheetFixture
{
    // Routes are set per test; the sheet's test button and the live view request from this server.
    LocalHttpServer server;
    QWidget window;
    PresentationState state;
    std::unique_ptr<DeckDocument> document;
    QUuid firstId = QUuid::createUuid();
    QUuid slideId = QUuid::createUuid();
    QUuid actionId = QUuid::createUuid();

    // setUp edits the action before it enters the deck, so its values are the starting state and
    // not an undo step; the first test relies on the undo stack being empty.
    explicit SheetFixture(const std::function<void(SlideAction &)> &setUp = {})
    {
        SlideAction action;
        action.id = actionId;
        if (setUp)
            setUp(action);
        Slide first;
        first.id = firstId;
        Slide slide;
        slide.id = slideId;
        slide.layout = SlideLayout::web;
        slide.actions = {action};
        Deck deck;
        // The action's slide is second, so moving it to index 0 really changes its position.
        deck.slides = {first, slide};
        document = std::make_unique<DeckDocument>(deck);
        window.resize(700, 900);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, test::expectedWaitMs));
    }

    // The QPointer becomes null when the sheet is deleted, which is how tests see that it closed.
    QPointer<ActionEditorSheet> open()
    {
        QPointer<ActionEditorSheet> sheet =
            ActionEditorSheet::openOn(&window, document.get(), &state, slideId, actionId);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet, test::expectedWaitMs));
        // The sheet puts the keys in its first field and fits its form on the
        // next turn of the loop.
        QCoreApplication::processEvents();
        return sheet;
    }
    // Reads the document, not the sheet, and always from slides[1]; after slides move, tests index
    // the deck directly.
    SlideAction action() const { return document->deck().slides[1].actions.first(); }
};

TEST(ActionEditorSheet, NewApiActionStartsInItsAddress)
{
    SheetFixture fixture;
    QPointer<ActionEditorSheet> sheet = fixture.open();
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->width(), ActionEditorSheet::sheetWidth);
    EXPECT_EQ(sheet->tileSymbol(), QStringLiteral("network"));
    EXPECT_EQ(sheet->subtitle()->text(), QStringLiteral("Sends an HTTP request to your backend"));
    EXPECT_EQ(sheet->nameField()->placeholderText(), QStringLiteral("Untitled Action"));
    // Focus reaches the address field only after the loop turns, so this waits instead of checking
    // once.
    KESTOVA_WAIT_TRUE(sheet->requestSections()->requestRow()->addressField()->hasFocus(),
                      test::expectedWaitMs);
    EXPECT_TRUE(sheet->cookiesRow()->isVisible());
    EXPECT_FALSE(sheet->cookiesSwitch()->isChecked());
    EXPECT_FALSE(sheet->reloadSwitch()->isChecked());
    EXPECT_FALSE(sheet->scriptSection()->isVisible());
    EXPECT_TRUE(sheet->resultLine()->shownText().isEmpty());
    // Short forms may be smaller than the cap; the long form below is held at exactly the cap.
    EXPECT_LE(sheet->form()->height(), ActionEditorSheet::maximumFormHeight);
    testing::saveActionGrab(sheet, QStringLiteral("sheet_new_api_action"));
    // Nothing was written by opening.
    EXPECT_EQ(fixture.document->undoStack()->count(), 0);
}

TEST(ActionEditorSheet, SwitchingKindKeepsRequestAndScript)
{
    // The action holds both a URL and a script so that a kind switch can show both surviving.
    SheetFixture fixture([](SlideAction &action) {
        action.request.urlString = QStringLiteral("http://127.0.0.1:9/api/x");
        action.script = QStringLiteral("return 1");
    });
    QPointer<ActionEditorSheet> sheet = fixture.open();
    sheet->scriptKindButton()->click();
    // A click on the kind button writes to the document at once, without Done.
    EXPECT_EQ(fixture.action().kindCase, SlideActionKindCase::pageScript);
    EXPECT_EQ(sheet->tileSymbol(), QStringLiteral("curlybraces"));
    EXPECT_EQ(sheet->subtitle()->text(),
              QStringLiteral("Runs JavaScript in the slide's live view"));
    EXPECT_TRUE(sheet->scriptSection()->isVisible());
    EXPECT_FALSE(sheet->requestSections()->isVisible());
    EXPECT_FALSE(sheet->cookiesRow()->isVisible());
    EXPECT_EQ(sheet->scriptEditor()->text(), QStringLiteral("return 1"));
    sheet->scriptEditor()->setText(QString());
    // The placeholder shows only while the editor is empty; the text is put back before the
    // picture is saved.
    EXPECT_TRUE(sheet->scriptEditor()->placeholder()->isVisible());
    sheet->scriptEditor()->setText(QStringLiteral("return 1"));
    testing::saveActionGrab(sheet, QStringLiteral("sheet_page_script"));

    sheet->apiKindButton()->click();
    EXPECT_EQ(fixture.action().request.urlString, QStringLiteral("http://127.0.0.1:9/api/x"));
    EXPECT_EQ(fixture.action().script, QStringLiteral("return 1"));
    EXPECT_EQ(sheet->requestSections()->requestRow()->addressField()->text(),
              QStringLiteral("http://127.0.0.1:9/api/x"));
}

TEST(ActionEditorSheet, TypedNameIsOneUndoStepAndReopensEmptyResult)
{
    SheetFixture fixture;
    QPointer<ActionEditorSheet> sheet = fixture.open();
    sheet->nameField()->setFocus();
    // Ten typed characters make a single undo step.
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Reset demo"));
    EXPECT_EQ(fixture.action().name, QStringLiteral("Reset demo"));
    EXPECT_EQ(fixture.document->undoStack()->count(), 1);
    // Undo empties both the stored name and the field, so the field follows the document.
    fixture.document->undoStack()->undo();
    EXPECT_TRUE(fixture.action().name.isEmpty());
    EXPECT_TRUE(sheet->nameField()->text().isEmpty());
    fixture.document->undoStack()->redo();
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Reset demo"));

    sheet->doneButton()->click();
    KESTOVA_WAIT_TRUE(sheet.isNull(), test::expectedWaitMs);
    EXPECT_EQ(fixture.action().name, QStringLiteral("Reset demo"));
}

TEST(ActionEditorSheet, PostWithHeadersAndBody)
{
    SheetFixture fixture([](SlideAction &action) {
        action.name = QStringLiteral("Create order");
        action.request.method = QStringLiteral("POST");
        action.request.urlString = QStringLiteral("https://127.0.0.1:8000/api/orders");
        action.request.headers = {{QUuid::createUuid(), "Authorization", "Bearer demo"},
                                  {QUuid::createUuid(), "X-Trace", "1"}};
        action.request.body = QStringLiteral("{ \"item\": 42 }");
        // Automation rows on top of headers and a body make the form taller than the cap, so it
        // scrolls.
        action.autoRun = true;
        action.repeats = true;
    });
    QPointer<ActionEditorSheet> sheet = fixture.open();
    EXPECT_TRUE(sheet->requestSections()->bodySection()->isVisible());
    EXPECT_EQ(sheet->requestSections()->headerRows().size(), 2);
    // A long form scrolls inside the sheet.
    EXPECT_EQ(sheet->form()->height(), ActionEditorSheet::maximumFormHeight);
    testing::saveActionGrab(sheet, QStringLiteral("sheet_post_headers_body"));
    // Return in a number field submits the number and leaves the sheet open.
    DraftStepperField *delay = sheet->automation()->delayField();
    delay->numberField()->setFocus();
    delay->numberField()->selectAll();
    QTest::keyClicks(delay->numberField(), QStringLiteral("2.5"));
    QTest::keyClick(delay->numberField(), Qt::Key_Return);
    // Return stores 2.5 and the sheet stays visible, so Return does not act as Done.
    EXPECT_EQ(fixture.action().autoRunDelaySeconds, 2.5);
    EXPECT_TRUE(sheet->isVisible());
    sheet->form()->ensureWidgetVisible(sheet->automation());
    testing::saveActionGrab(sheet, QStringLiteral("sheet_automation_open"));
}

TEST(ActionEditorSheet, TestShowsRunningThenTheOutcome)
{
    SheetFixture fixture;
    // A two-line reply: the result must show its first line and never "second line".
    fixture.server.setRoute("/ok", "{\"status\":\"ready\"}\nsecond line", "application/json");
    LocalHttpServer::Response slow;
    // A route that never answers keeps the run in its running state.
    slow.neverAnswer = true;
    fixture.server.setRoute("/slow", slow);
    LocalHttpServer::Response broken;
    broken.status = 500;
    broken.body = "<b>boom</b>";
    fixture.server.setRoute("/fail", broken);
    // The URL is changed through the document, and each run requests whatever URL the document
    // holds when Test is clicked.
    const auto setUrl = [&fixture](const QString &path) {
        fixture.document->editSlide(
            fixture.slideId,
            [&](Slide &slide) {
                slide.actions.first().request.urlString = fixture.server.url(path).toString();
            },
            QStringLiteral("URL"));
    };
    QPointer<ActionEditorSheet> sheet = fixture.open();

    setUrl(QStringLiteral("/slow"));
    sheet->testButton()->click();
    // While a run is going, the button is disabled, so a second run cannot start.
    EXPECT_FALSE(sheet->testButton()->isEnabled());
    EXPECT_EQ(sheet->resultLine()->state().kind, ActionRunner::RunState::Kind::running);
    EXPECT_TRUE(sheet->resultLine()->findChild<QLabel *>()->isVisible());
    EXPECT_EQ(sheet->resultLine()->findChild<QLabel *>()->text(), QStringLiteral("Running\u2026"));
    testing::saveActionGrab(sheet->resultLine()->parentWidget(), QStringLiteral("result_running"));
    sheet->close();
    KESTOVA_WAIT_TRUE(sheet.isNull(), test::expectedWaitMs);

    // A reopened sheet starts idle with Test enabled, even though the earlier run never got an
    // answer.
    sheet = fixture.open();
    EXPECT_EQ(sheet->resultLine()->state().kind, ActionRunner::RunState::Kind::idle);
    EXPECT_TRUE(sheet->testButton()->isEnabled());
    setUrl(QStringLiteral("/ok"));
    sheet->testButton()->click();
    KESTOVA_WAIT_EQ(sheet->resultLine()->state().kind, ActionRunner::RunState::Kind::success,
                    test::expectedWaitMs);
    EXPECT_TRUE(sheet->testButton()->isEnabled());
    EXPECT_FALSE(sheet->resultLine()->shownText().contains(QStringLiteral("second line")));
    EXPECT_FALSE(sheet->resultLine()->shownText().isEmpty());
    testing::saveActionGrab(sheet->resultLine()->parentWidget(), QStringLiteral("result_success"));

    setUrl(QStringLiteral("/fail"));
    // The last result stays until the next test.
    EXPECT_EQ(sheet->resultLine()->state().kind, ActionRunner::RunState::Kind::success);
    sheet->testButton()->click();
    KESTOVA_WAIT_EQ(sheet->resultLine()->state().kind, ActionRunner::RunState::Kind::failure,
                    test::expectedWaitMs);
    // The whole reply shows in the tooltip as text, never as markup.
    EXPECT_TRUE(sheet->resultLine()->toolTip().contains(QStringLiteral("&lt;b&gt;")))
        << sheet->resultLine()->toolTip().toStdString();
    testing::saveActionGrab(sheet->resultLine()->parentWidget(), QStringLiteral("result_failure"));
}

// Closing the sheet while its test waits for an answer lets the test run to
// its end: the answer arrives and the live view reloads, unseen.
TEST(ActionEditorSheet, ATestStillRunningWhenTheSheetClosesRunsToItsEnd)
{
    SheetFixture fixture;
    fixture.server.setRoute("/page", "<html><body>page</body></html>", "text/html");
    fixture.server.setRoute("/seed", "{}", "application/json");
    QWebEngineView view;
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.load(fixture.server.url(QStringLiteral("/page")));
    // The view has now loaded /page once; registered as the slide's live view, its reload becomes
    // the second /page request.
    ASSERT_TRUE(loaded.wait(test::expectedWaitMs));
    fixture.state.liveWebViews().registerView(fixture.slideId, &view);
    fixture.document->editSlide(
        fixture.slideId,
        [&](Slide &slide) {
            SlideAction &action = slide.actions.first();
            action.request.method = QStringLiteral("POST");
            action.request.urlString = fixture.server.url(QStringLiteral("/seed")).toString();
            // reloadsLiveView makes the view reload after the POST is answered.
            action.reloadsLiveView = true;
        },
        QStringLiteral("Edit"));
    const auto requestsTo = [&fixture](const QByteArray &path) {
        return std::count_if(fixture.server.requests().begin(), fixture.server.requests().end(),
                             [&](const auto &request) { return request.target == path; });
    };
    QPointer<ActionEditorSheet> sheet = fixture.open();

    sheet->testButton()->click();
    sheet->doneButton()->click();
    // Gone before the request could have been answered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(sheet.isNull());
    EXPECT_EQ(requestsTo("/seed"), 0);

    // Afterwards the POST arrives once and the view reloads, both with no sheet left.
    KESTOVA_WAIT_EQ(requestsTo("/seed"), 1, test::expectedWaitMs);
    KESTOVA_WAIT_EQ(requestsTo("/page"), 2, test::expectedWaitMs);
}

TEST(ActionEditorSheet, ResultFirstLine)
{
    // The first non-empty line is returned, skipping leading blank lines; empty text stays empty,
    // and text made only of newlines comes back unchanged.
    const QList<std::pair<QString, QString>> cases{
        {"one\ntwo\nthree", "one"},
        {"\n\nfirst", "first"},
        {"", ""},
        {"\n\n", "\n\n"},
    };
    for (const auto &[text, line] : cases)
        EXPECT_EQ(resultFirstLine(text), line) << text.toStdString();
}

TEST(ActionEditorSheet, ClosesWhenItsActionGoesButNotWhenSlidesMove)
{
    struct Case
    {
        const char *name;
        std::function<void(SheetFixture &)> change;
        bool closes;
    };
    const QList<Case> cases{
        {"slides moved", [](SheetFixture &f) { f.document->moveSlides({f.slideId}, 0); }, false},
        {"action deleted",
         [](SheetFixture &f) {
             f.document->editSlide(
                 f.slideId, [](Slide &slide) { slide.actions.clear(); }, QStringLiteral("Delete"));
         },
         true},
        {"slide deleted", [](SheetFixture &f) { f.document->deleteSlides({f.slideId}); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SheetFixture fixture;
        QPointer<ActionEditorSheet> sheet = fixture.open();
        c.change(fixture);
        if (c.closes) {
            KESTOVA_WAIT_TRUE(sheet.isNull(), test::expectedWaitMs);
        } else {
            // The wait gives a wrong close time to happen before the check that none did.
            QTest::qWait(100);
            ASSERT_FALSE(sheet.isNull());
            EXPECT_TRUE(sheet->isVisible());
            // It still writes to its action.
            sheet->reloadSwitch()->click();
            // After the move, the action is on slides[0], so it is read there and not through
            // fixture.action().
            EXPECT_TRUE(fixture.document->deck().slides[0].actions.first().reloadsLiveView);
        }
    }
}

TEST(ActionEditorSheet, ClosesWhenItsNewActionIsUndoneAway)
{
    SheetFixture fixture;
    // A second action with a fresh id is added as its own undo step, so undo removes only it.
    fixture.actionId = QUuid::createUuid();
    fixture.document->editSlide(
        fixture.slideId,
        [&](Slide &slide) {
            SlideAction added;
            added.id = fixture.actionId;
            slide.actions.append(added);
        },
        QStringLiteral("Add Action"));
    QPointer<ActionEditorSheet> sheet = fixture.open();
    ASSERT_FALSE(sheet.isNull());
    fixture.document->undoStack()->undo();
    KESTOVA_WAIT_TRUE(sheet.isNull(), test::expectedWaitMs);
    // Nothing was written for the action that went.
    EXPECT_EQ(fixture.document->deck().slides[1].actions.size(), 1);

    // A sheet opened on an action that does not exist closes at once.
    fixture.actionId = QUuid::createUuid();
    // openOn still returns a sheet for an unknown id; the QPointer shows it closing itself.
    sheet = ActionEditorSheet::openOn(&fixture.window, fixture.document.get(), &fixture.state,
                                      fixture.slideId, fixture.actionId);
    KESTOVA_WAIT_TRUE(sheet.isNull(), test::expectedWaitMs);
}

TEST(ActionEditorSheet, EveryControlReachedByTabShowsTheFocusRing)
{
    struct Case
    {
        const char *name;
        std::function<void(SlideAction &)> setUp;
        // Where the walk starts: the script's editor keeps Tab, so the walk
        // of a script starts after it and ends there.
        std::function<QWidget *(ActionEditorSheet &)> start;
    };
    const Case cases[] = {
        {"repeating request with a header",
         [](SlideAction &action) {
             action.request.headers = {
                 {QUuid::createUuid(), QStringLiteral("Accept"), QStringLiteral("text/plain")}};
             action.autoRun = true;
             action.repeats = true;
         },
         [](ActionEditorSheet &sheet) -> QWidget * { return sheet.nameField(); }},
        {"page script",
         [](SlideAction &action) { action.kindCase = SlideActionKindCase::pageScript; },
         [](ActionEditorSheet &sheet) -> QWidget * { return sheet.testButton(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SheetFixture fixture(c.setUp);
        QPointer<ActionEditorSheet> sheet = fixture.open();
        // The sheet must be the active window, or Tab would move focus elsewhere.
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, test::expectedWaitMs));
        c.start(*sheet)->setFocus(Qt::TabFocusReason);
        const test::TabWalk walk = test::walkTabForFocusRings();
        EXPECT_TRUE(walk.reached.contains(sheet->doneButton()));
        EXPECT_TRUE(walk.withoutRing.isEmpty()) << walk.withoutRing.join(u", ").toStdString();
        // Rejecting closes the sheet before the next case builds its own fixture.
        sheet->reject();
    }
}

} // namespace
} // namespace kestova
