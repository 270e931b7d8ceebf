/*
 * Tests the list of actions on a web slide: adding, naming, deleting and editing rows, how names
 * and run results are shown, and how runs behave when the list goes away. ListFixture owns a local
 * HTTP server, a one-slide document, a presentation state and a window. The list is given the
 * state, re-reads slide 0 on each document change and is parented to the window. resultHeadline is
 * tested alone as the rule for one-line result text. Runs go through the list's runner, whose
 * per-action state the tests either wait for or set directly with finish().
 */
#include "inspector/slide_actions_list.h"
#include "inspector_fixture.h"
#include "sheets/action_editor_sheet.h"
#include "support/local_http_server.h"
#include "support/picture_checks.h"
#include "support/wait.h"
#include "ui/color_tokens.h"
#include "web/live_web_view_registry.h"

#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

using namespace kestova;
using namespace kestova::testing;
using Server = kestova::test::LocalHttpServer;
using Kind = ActionRunner::RunState::Kind;

namespace {

constexpr auto longWait = test::expectedWaitMs;

// Gives each action a new random id; the default QUrl leaves urlString empty, giving an action
// with no address.
SlideAction actionNamed(const QString &name, const QUrl &url = QUrl())
{
    SlideAction action;
    action.id = QUuid::createUuid();
    action.name = name;
    action.request.urlString = url.toString();
    return action;
}

struct ListFixture
{
    explicit ListFixture(const QList<SlideAction> &actions = {})
        : document(deckOf({[&] {
              Slide slide = slideOf(SlideLayout::web);
              slide.actions = actions;
              return slide;
          }()})),
          list(new SlideActionsList(&document))
    {
        list->setPresentationState(&state);
        // list is the context object, so the connection is dropped when the list is deleted.
        QObject::connect(&document, &DeckDocument::changed, list,
                         [this] { list->setSlide(document.deck().slides.at(0)); });
        // Fills the rows once by hand, since the connection fires only on later changes.
        list->setSlide(document.deck().slides.at(0));
        window.resize(300, 300);
        list->setParent(&window);
        list->resize(272, 260);
        window.show();
    }

    // Deleting the list in the destructor body runs before window is destroyed, and deleting a
    // child removes it from its parent, so it is not deleted twice.
    ~ListFixture() { delete list; }

    const Slide &slide() const { return document.deck().slides.at(0); }
    // The text each row shows, which may be cut to fit.
    QStringList names() const
    {
        QStringList shown;
        for (const SlideActionsList::Row *row : list->rows())
            shown.append(row->shownName());
        return shown;
    }

    // server is declared first, so it is destroyed last of the members.
    Server server;
    DeckDocument document;
    PresentationState state;
    QWidget window;
    SlideActionsList *list;
};

} // namespace

TEST(ResultHeadline, TakesTheFirstNonEmptyLine)
{
    // Leading empty lines are skipped and only the first line with text is kept.
    EXPECT_EQ(resultHeadline("\n\nfirst\nsecond"), "first");
    EXPECT_EQ(resultHeadline("one line"), "one line");
    // When every line is empty the input comes back whole, and empty stays empty.
    EXPECT_EQ(resultHeadline("\n\n"), "\n\n");
    EXPECT_EQ(resultHeadline(""), "");
}

TEST(SlideActionsList, AddsNumberedActionsAndOpensTheEditor)
{
    ListFixture fixture;
    EXPECT_TRUE(fixture.list->rows().isEmpty());
    // A new action is named by count, defaults to a GET API request, and its editor opens at once.
    QTest::mouseClick(fixture.list->addButton(), Qt::LeftButton);
    ASSERT_EQ(fixture.slide().actions.size(), 1);
    EXPECT_EQ(fixture.slide().actions.at(0).name, "Action 1");
    EXPECT_EQ(fixture.slide().actions.at(0).kindCase, SlideActionKindCase::apiRequest);
    EXPECT_EQ(fixture.slide().actions.at(0).request.method, "GET");
    EXPECT_EQ(fixture.list->editingAction(), fixture.slide().actions.at(0).id);

    fixture.list->addAction();
    EXPECT_EQ(fixture.names(), (QStringList{"Action 1", "Action 2"}));
    // After a delete the count names the new one, even a name in use.
    QTest::mouseClick(fixture.list->rows().at(0)->deleteButton(), Qt::LeftButton);
    settle();
    fixture.list->addAction();
    // One action remains after the delete, so the new one is named "Action 2", the same as the
    // survivor.
    EXPECT_EQ(fixture.names(), (QStringList{"Action 2", "Action 2"}));
    const QUuid newest = fixture.slide().actions.at(1).id;
    ASSERT_TRUE(fixture.list->editor());
    EXPECT_EQ(fixture.list->editingAction(), newest);

    // Deleting the action being edited closes its editor.
    QPointer<ActionEditorSheet> editor = fixture.list->editor();
    fixture.list->deleteAction(newest);
    settle();
    EXPECT_FALSE(fixture.list->editingAction());
    KESTOVA_WAIT_TRUE(!editor || !editor->isVisible(), longWait);
}

TEST(SlideActionsList, NamesUntitledActionsAndMarksAutomaticOnes)
{
    SlideAction automatic = actionNamed("<b>auto</b>");
    automatic.autoRun = true;
    // A name reads as the trust alert gives it, whatever controls it holds.
    ListFixture fixture(
        {actionNamed(""), automatic, actionNamed(QStringLiteral("\u202Eyalp\u202C"))});
    ASSERT_EQ(fixture.list->rows().size(), 3);
    // An empty name shows "Untitled action", markup stays literal text, and the bidirectional
    // control characters around "yalp" are removed.
    EXPECT_EQ(fixture.names(), (QStringList{"Untitled action", "<b>auto</b>", "yalp"}));
    // Only the autoRun action shows the automatic mark.
    EXPECT_FALSE(fixture.list->rows().at(0)->showsAutoRunMark());
    EXPECT_TRUE(fixture.list->rows().at(1)->showsAutoRunMark());
    saveGrab(fixture.list, QStringLiteral("inspector-slide-actions"), 2);
}

// A name too long for its row ends in an ellipsis, drawn where the row
// leaves it room; one that fits is drawn whole.
TEST(SlideActionsList, NamesFitTheirRowOnOneLine)
{
    const QString longName = QStringLiteral("Refresh the quarterly revenue dashboard");
    ListFixture fixture({actionNamed(QStringLiteral("Who am I")), actionNamed(longName)});
    ASSERT_EQ(fixture.list->rows().size(), 2);
    // Runs pending layout requests so the rows have their final widths before the names are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QString cut = fixture.names().at(1);
    // 0x2026 is the horizontal ellipsis character.
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    // Without its ellipsis, the cut name must be a prefix of the full name.
    EXPECT_TRUE(longName.startsWith(cut.chopped(1))) << cut.toStdString();
    // More than ten characters kept shows the row's room is used, not cut to a stub.
    EXPECT_GT(cut.size(), 10) << cut.toStdString();
    EXPECT_EQ(fixture.names().at(0), QStringLiteral("Who am I"));

    const QImage picture =
        saveGrab(fixture.list, QStringLiteral("inspector-slide-actions-long-name"));
    // The grab is at the device pixel ratio, so widget coordinates are scaled by it to address
    // image pixels.
    const qreal ratio = picture.devicePixelRatio();
    // Pixel (1, 1) stands for the row ground the name is drawn on.
    const QColor ground = picture.pixelColor(1, 1);
    for (SlideActionsList::Row *row : fixture.list->rows()) {
        // The name's slot shows the name as it fits and nothing else: the
        // same pixels as that text drawn alone on the row's ground.
        const QWidget *line = row->nameLine();
        // The name's slot in image pixels, from its position within the list.
        const QRect slot(line->mapTo(fixture.list, QPoint()) * ratio, line->size() * ratio);
        // Same size, format and ratio as the grab, so the painter's logical coordinates land on
        // the same pixels.
        QImage expected(picture.size(), picture.format());
        expected.setDevicePixelRatio(ratio);
        expected.fill(ground);
        QPainter painter(&expected);
        painter.setFont(line->font());
        // resolved(false) takes the colour for the appearance that is not dark, the one this list
        // is shown in.
        painter.setPen(primaryTextColor().resolved(false));
        // Drawn with the same single-line, left, vertically centred flags and the row's own text
        // and font.
        painter.drawText(QRectF(line->mapTo(fixture.list, QPoint()), QSizeF(line->size())),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row->shownName());
        painter.end();
        int differing = 0;
        // Every pixel in the slot must match within 8 as closeColors measures it; any other mark,
        // or text past the shown name, counts as a difference.
        for (int y = slot.top(); y <= slot.bottom(); ++y) {
            for (int x = slot.left(); x <= slot.right(); ++x) {
                differing +=
                    !test::closeColors(picture.pixelColor(x, y), expected.pixelColor(x, y), 8);
            }
        }
        EXPECT_EQ(differing, 0) << row->action().name.toStdString();
    }
}

TEST(SlideActionsList, ShowsRunsAndTheirResults)
{
    ListFixture fixture;
    Server &server = fixture.server;
    // neverAnswer holds the request open so the Slow run stays in progress for the rest of the
    // test.
    server.setRoute("/hang", Server::Response{.neverAnswer = true});
    server.setRoute("/ok", "fine", "text/plain");
    // Set through editSlide so the list rebuilds its rows from the change signal.
    fixture.document.editSlide(
        fixture.slide().id,
        [&](Slide &slide) {
            slide.actions = {actionNamed("Slow", server.url("/hang")),
                             actionNamed("Quick", server.url("/ok")), actionNamed("Failing")};
        },
        "Set");
    SlideActionsList::Row *slow = fixture.list->rows().at(0);
    QSignalSpy received(&server, &Server::requestReceived);
    QTest::mouseClick(slow->runButton(), Qt::LeftButton);
    // While running, a spinner shows and the run button is hidden.
    EXPECT_TRUE(slow->showsSpinner());
    EXPECT_TRUE(slow->runButton()->isHidden());
    // Waits only until the server has the request; it is never answered.
    ASSERT_TRUE(received.wait(longWait));

    QTest::mouseClick(fixture.list->rows().at(1)->runButton(), Qt::LeftButton);
    KESTOVA_WAIT_EQ(fixture.list->runner()->state(fixture.slide().actions.at(1).id).kind,
                    Kind::success, longWait);
    SlideActionsList::Row *quick = fixture.list->rows().at(1);
    EXPECT_FALSE(quick->resultLine()->isHidden());
    // Plain text format keeps a server's reply from being read as markup.
    EXPECT_EQ(quick->resultLine()->textFormat(), Qt::PlainText);

    // A server's markup in a several-line failure is shown as it is.
    const QString message = "\n\n<b>bad</b> request\n<i>details</i>";
    // finish sets Failing's state directly; that action has no address to send to.
    fixture.list->runner()->finish(fixture.slide().actions.at(2).id,
                                   ActionRunner::RunState::failure(message));
    QLabel *result = fixture.list->rows().at(2)->resultLine();
    // The line shows the first non-empty line of the message, its markup as literal text.
    EXPECT_EQ(result->text(), "<b>bad</b> request");
    // The tooltip holds the whole message, escaped so the tags show as text.
    EXPECT_EQ(result->toolTip(), Qt::convertFromPlainText(message, Qt::WhiteSpaceNormal));
    EXPECT_TRUE(result->toolTip().contains("&lt;b&gt;bad&lt;/b&gt;"));
    saveGrab(fixture.list, QStringLiteral("inspector-slide-actions-states"), 2);

    // While it runs, edit and delete still act.
    EXPECT_TRUE(slow->showsSpinner());
    QTest::mouseClick(slow->editButton(), Qt::LeftButton);
    EXPECT_EQ(fixture.list->editingAction(), fixture.slide().actions.at(0).id);
    // Deleting the running action takes the slide from three actions to two and closes its open
    // editor.
    QTest::mouseClick(slow->deleteButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(fixture.slide().actions.size(), 2);
    EXPECT_FALSE(fixture.list->editingAction());
}

TEST(SlideActionsList, RunsAPageScriptOnAnUntrustedDeckAndSurvivesLeaving)
{
    // Held in a unique_ptr so the whole fixture can be destroyed while a run is still going.
    auto fixture = std::make_unique<ListFixture>();
    fixture->server.setRoute("/page", "<html><body>page</body></html>", "text/html");
    QWebEngineView view;
    QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
    view.load(fixture->server.url("/page"));
    ASSERT_TRUE(loaded.wait(longWait));
    // Registers the loaded view under the slide's id, so page scripts for that slide run in it.
    fixture->state.liveWebViews().registerView(fixture->slide().id, &view);

    SlideAction script = actionNamed("Script");
    script.kindCase = SlideActionKindCase::pageScript;
    // The script's return value becomes the run's result, so success carries the body text "page".
    script.script = "document.title = 'ran'; return document.body.textContent";
    SlideAction slow = actionNamed("Slow");
    slow.kindCase = SlideActionKindCase::pageScript;
    // Waits 800 ms before setting the title, so it is still running when the fixture is destroyed.
    slow.script = "await new Promise(r => setTimeout(r, 800)); document.title = 'late'";
    fixture->document.editSlide(
        fixture->slide().id,
        [&](Slide &slide) {
            slide.actions = {script, slow};
        },
        "Set");
    fixture->list->runAction(script);
    KESTOVA_WAIT_EQ(fixture->list->runner()->state(script.id),
                    ActionRunner::RunState::success("page"), longWait);
    EXPECT_EQ(view.title(), "ran");

    // The page goes while the slow script runs; the run still ends.
    fixture->list->runAction(slow);
    // Destroys the list, document and server mid-run; the view lives outside the fixture and
    // stays.
    fixture.reset();
    // The title turning "late" shows the script ran to its end in the view.
    KESTOVA_WAIT_EQ(view.title(), QString("late"), longWait);
    // Nothing of the run comes back to the list that went.
    QTest::qWait(200);
}

TEST(SlideActionsList, TheResultLineOutlivesResizesAndOtherEdits)
{
    ListFixture fixture({actionNamed("Failing")});
    const QUuid id = fixture.slide().actions.first().id;
    // The headline of "Refused\nmore" is "Refused".
    fixture.list->runner()->finish(id, ActionRunner::RunState::failure("Refused\nmore"));
    // Lets the row pick up the new state before it is read.
    QCoreApplication::processEvents();
    const auto shownResult = [&] { return fixture.list->rows().at(0)->resultLine()->text(); };
    ASSERT_EQ(shownResult(), "Refused");

    // A narrower list relays out its rows; the result text must stay.
    fixture.list->resize(200, 260);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownResult(), "Refused");

    // Appending an action rebuilds the rows from the change signal; row 0 must still show its
    // result, which the runner keeps by action id.
    fixture.document.editSlide(
        fixture.slide().id, [&](Slide &slide) { slide.actions.append(actionNamed("Second")); },
        "Add");
    QCoreApplication::processEvents();
    ASSERT_EQ(fixture.list->rows().size(), 2);
    EXPECT_EQ(shownResult(), "Refused");
}
