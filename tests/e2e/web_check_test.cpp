// The check of a deck's web slides before a talk, against pages that moved
// to another host, went missing or now ask to sign in.

#include "e2e_harness.h"

#include "app/app_fixture.h"
#include "app/deck_window.h"
#include "sheets/web_check_sheet.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::e2e;

// What the sheet showed: each row's heading and message, one per line.
KESTOVA_E2E_SESSION(WebCheck_check)
{
    // The first argument is the package; the ones after it are the rows the sheet is expected to
    // show, in order.
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Links"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(
        chooseMenu(window, {QStringLiteral("Presentation"), QStringLiteral("Check Web Slides…")}));
    auto *sheet = waitForVisible<WebCheckSheet>();
    ASSERT_TRUE(sheet);
    // Limited to labels inside this sheet, so the summary is read only once the check has
    // finished.
    ASSERT_TRUE(waitForVisible<QLabel>([&](QLabel *label) {
        return sheet->isAncestorOf(label) &&
               label->text() == QStringLiteral("3 of 3 need attention");
    }));

    QStringList rows;
    // Rows are taken in child order and compared as a whole list, so an extra, missing or
    // reordered row fails.
    for (WebCheckRow *row : sheet->findChildren<WebCheckRow *>())
        rows.append(row->heading()->text() + QStringLiteral(": ") + row->message()->text());
    EXPECT_EQ(rows, arguments.mid(1));
    kestova::testing::saveForReview(*sheet, QStringLiteral("web-check"), QStringLiteral("e2e"));

    ASSERT_TRUE(clickButton(sheet, QStringLiteral("Done")));
    ASSERT_TRUE(program.quit(window));
}

TEST_F(EndToEndTest, WebCheckShowsAMoveToAnotherHostAMissingPageAndASignIn)
{
    Deck deck = kestova::testing::numberedDeck(4);
    const QList<std::pair<QString, QString>> pages{
        {QStringLiteral("Moved"), QStringLiteral("/moved")},
        {QStringLiteral("Gone"), QStringLiteral("/gone")},
        {QStringLiteral("Account"), QStringLiteral("/account")}};
    for (qsizetype index = 0; index < pages.size(); ++index) {
        // The offset leaves the first slide as it is, so the web slides are the second to fourth,
        // as "02" to "04" in the expected rows.
        Slide &slide = deck.slides[index + 1];
        slide.layout = SlideLayout::web;
        slide.title = pages.at(index).first;
        slide.url = server().url(pages.at(index).second);
    }
    const QString path =
        kestova::testing::writeDeckPackage(documents(), QStringLiteral("Links"), deck);

    // The same server under another name is another host.
    const QByteArray elsewhere =
        "http://localhost:" + QByteArray::number(server().port()) + "/landing";
    // An absolute Location under the name localhost; the row names that host.
    server().setRoute("/moved", {.status = 302, .headers = {{"Location", elsewhere}}});
    server().setRoute("/landing", "<title>Landing</title>", "text/html");
    server().setRoute("/account",
                      {.status = 302, .headers = {{"Location", "/login?next=account"}}});
    server().setRoute("/login", "<title>Sign in</title>", "text/html");
    // The row gives the status and its reason phrase, not the page's title.
    server().setRoute("/gone", {.status = 404, .body = "<title>Not here</title>"});

    ASSERT_TRUE(runSession("WebCheck_check",
                           {path, QStringLiteral("02  Moved: Redirected to localhost/landing"),
                            QStringLiteral("03  Gone: HTTP 404 — Not Found"),
                            QStringLiteral("04  Account: Redirected to 127.0.0.1/login")}));
    // Each page was asked for where the slide points, and followed where it led.
    for (const QByteArray path : {"/moved", "/landing", "/gone", "/account", "/login"})
        EXPECT_EQ(server().lastRequestTo(path).method, "GET") << path.constData();
    // The Host header proves the check reached /landing through the other name and not through the
    // slide's host.
    EXPECT_TRUE(server().lastRequestTo("/landing").header("Host").startsWith("localhost:"));
}
