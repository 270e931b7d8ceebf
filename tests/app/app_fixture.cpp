/*
 * Test helpers shared by the app tests. They build decks and package files, wait on the event loop
 * until a message box shows or a page's script answers, and look things up in a deck window's
 * menus and web panes. Helpers that can miss report through gtest's EXPECT or ADD_FAILURE and then
 * return null or an empty value, so the test keeps running and the caller must check the result.
 * CounterPage serves a one-button page from a local HTTP server and reads its counter through
 * evaluate. TrustReviewShown builds its members in declaration order, so the review gets a
 * settings file, document, state and window that already exist.
 */
#include "app_fixture.h"

#include "actions/action_trust.h"
#include "app/deck_window.h"
#include "document/deck_package.h"
#include "web/web_page.h"
#include "web/web_pane.h"

#include "support/wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace kestova::testing {

Deck numberedDeck(int count)
{
    Deck deck = newDeck();
    // The slides newDeck starts with are dropped, so the deck holds exactly count slides; a count
    // of 0 or less gives a deck with none.
    deck.slides.clear();
    for (int index = 0; index < count; ++index) {
        Slide slide = newSlide();
        slide.title = QStringLiteral("Slide %1").arg(index + 1);
        deck.slides.append(slide);
    }
    return deck;
}

QAction *fileMenuItem(const DeckWindow *window, const QString &text)
{
    // The File menu is taken to be the first menu of the bar.
    const QList<QAction *> items = window->menuBar()->actions().first()->menu()->actions();
    const auto item = std::find_if(items.cbegin(), items.cend(), [&text](const QAction *action) {
        return action->text() == text;
    });
    // When nothing matches, the test fails with the text in its message and null is returned.
    EXPECT_NE(item, items.cend()) << text.toStdString();
    return item == items.cend() ? nullptr : *item;
}

CounterPage::CounterPage()
{
    // The script keeps count as a global so that evaluate can read it by name.
    m_server.setRoute("/",
                      "<html><body><script>var count = 0;</script>"
                      "<button onclick='count += 1'>Count</button></body></html>",
                      "text/html");
}

qsizetype CounterPage::loads() const
{
    // Only requests for "/" are counted, so any other request the browser makes does not add a
    // load.
    return std::count_if(
        m_server.requests().cbegin(), m_server.requests().cend(),
        [](const test::LocalHttpServer::Request &request) { return request.target == "/"; });
}

int CounterPage::clickThrice(const WebPane *pane)
{
    // runJavaScript hands back the value of the script's last expression, count; starting from 0,
    // three clicks give 3.
    return evaluate(pane, QStringLiteral("for (let i = 0; i < 3; ++i) "
                                         "document.querySelector('button').click(); count"))
        .toInt();
}

int CounterPage::count(const WebPane *pane)
{
    return evaluate(pane, QStringLiteral("count")).toInt();
}

QString writeDeckPackage(const QString &folder, const QString &name, const Deck &deck)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".kestova"));
    // A PackageEntry in the result means the write succeeded; the path is returned either way.
    const auto result = writePackage(deck, path, nullptr);
    EXPECT_TRUE(std::holds_alternative<PackageEntry>(result)) << path.toStdString();
    return path;
}

QMessageBox *waitForAlert(QWidget *parent)
{
    QMessageBox *found = nullptr;
    const auto find = [&] {
        // With a parent, its descendants are searched; with none, only the top-level widgets that
        // are message boxes.
        const QList<QMessageBox *> boxes = parent ? parent->findChildren<QMessageBox *>() : [] {
            QList<QMessageBox *> all;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *box = qobject_cast<QMessageBox *>(widget))
                    all.append(box);
            }
            return all;
        }();
        // A later visible box overwrites an earlier one, so the last visible box in list order is
        // returned.
        for (QMessageBox *box : boxes) {
            if (box->isVisible())
                found = box;
        }
        return found != nullptr;
    };
    // qWaitFor keeps processing events while it polls find; on timeout the test fails and null is
    // returned.
    EXPECT_TRUE(QTest::qWaitFor(find, test::expectedWaitMs)) << "no message box showed";
    return found;
}

void clickButton(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    // Buttons are matched by their exact text; without a match nothing is clicked.
    ADD_FAILURE() << "no button " << text.toStdString();
}

namespace {

Deck deckOfOneWebSlide(const SlideAction &action)
{
    Slide slide = newSlide(SlideLayout::web);
    slide.actions = {action};
    // A default Deck is used rather than newDeck, so the deck holds only this one slide.
    Deck deck;
    deck.slides = {slide};
    return deck;
}

} // namespace

TrustReviewShown::TrustReviewShown(const SlideAction &action)
    : settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat),
      document(deckOfOneWebSlide(action)), review(&document, &state, &window, &settings)
{
    window.resize(700, 400);
    window.show();
    // The pending requests ActionTrust finds for the deck in this settings file are handed to the
    // state the review watches.
    state.setActionsAwaitingTrust(ActionTrust::pendingRequests(document.deck(), settings));
}

QLabel *TrustReviewShown::messageLabel() const
{
    QMessageBox *shown = alert();
    // The object name Qt gives the informative-text label inside a QMessageBox.
    return shown ? shown->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))
                 : nullptr;
}

WebPane *shownWebPane(const DeckWindow *window)
{
    const QList<WebPane *> panes = window->findChildren<WebPane *>();
    const auto shown = std::find_if(panes.cbegin(), panes.cend(),
                                    [](const WebPane *pane) { return pane->isVisible(); });
    return shown == panes.cend() ? nullptr : *shown;
}

QVariant evaluate(const WebPane *pane, const QString &script)
{
    // Shared ownership keeps the result alive if the callback runs after a timed-out wait has
    // returned.
    const auto result = std::make_shared<std::optional<QVariant>>();
    pane->page()->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, test::expectedWaitMs))
        << "no answer";
    // On timeout an invalid QVariant comes back, which toInt turns into 0.
    return result->value_or(QVariant());
}

void saveForReview(QWidget &widget, const QString &name, const QString &folder)
{
    const QString directory = qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR");
    // Without the output variable nothing is saved and the test does not fail.
    if (directory.isEmpty())
        return;
    const QString path = QDir(directory).filePath(folder);
    QDir().mkpath(path);
    EXPECT_TRUE(widget.grab().save(QDir(path).filePath(name + QStringLiteral(".png"))));
}

} // namespace kestova::testing
