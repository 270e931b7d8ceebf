// Quitting the application with decks open: what it asks, in which order,
// and what a Cancel keeps.
#include "app/deck_window.h"
#include "app/kestova_application.h"
#include "app/package_file_dialog.h"
#include "document/deck_document.h"
#include "document/work_folder.h"
#include "presentation/presentation_state.h"
#include "support/wait.h"
#include "web/web_pane.h"

#include "kestova_application_fixture.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Quit asks about each modified deck in turn and closes nothing before the
// last answer: a Cancel leaves every deck as it was, changes included, and
// a deck changed after its answer is asked about again.
TEST_F(KestovaApplicationTest, QuitClosesNothingUntilEveryQuestionIsAnswered)
{
    enum class Then { cancelTheSecond, discardBoth, editTheFirstMeanwhile };
    for (const Then then :
         {Then::cancelTheSecond, Then::discardBoth, Then::editTheFirstMeanwhile}) {
        SCOPED_TRACE(int(then));
        KestovaApplication app(&m_settings);
        QSignalSpy quit(&app, &KestovaApplication::quitRequested);
        const QPointer<DeckWindow> first = app.newDeck();
        DeckWindow *second = app.newDeck();
        const auto edit = [](DeckWindow *window, const QString &title) {
            window->document()->editDeck([&title](Deck &deck) { deck.title = title; },
                                         QStringLiteral("Title"));
        };
        edit(first, QStringLiteral("First"));
        edit(second, QStringLiteral("Second"));
        app.quit();
        clickButton(waitForAlert(first), QStringLiteral("Don’t Save"));
        QMessageBox *ask = waitForAlert(second);
        ASSERT_TRUE(ask);
        ASSERT_TRUE(first && first->isVisible());
        switch (then) {
        case Then::cancelTheSecond:
            clickButton(ask, QStringLiteral("Cancel"));
            // Nothing would close later than at once; a moment shows it.
            QTest::qWait(200);
            EXPECT_EQ(app.windows(), (QList<DeckWindow *>{first, second}));
            EXPECT_TRUE(first->isVisible() && second->isVisible());
            EXPECT_EQ(first->document()->deck().title, QStringLiteral("First"));
            EXPECT_TRUE(first->document()->isModified());
            EXPECT_TRUE(quit.isEmpty());
            // The answer went with the quit it was given to.
            app.quit();
            clickButton(waitForAlert(first), QStringLiteral("Don’t Save"));
            clickButton(waitForAlert(second), QStringLiteral("Don’t Save"));
            break;
        case Then::discardBoth:
            clickButton(ask, QStringLiteral("Don’t Save"));
            break;
        case Then::editTheFirstMeanwhile:
            edit(first, QStringLiteral("First, changed again"));
            clickButton(ask, QStringLiteral("Don’t Save"));
            ask = waitForAlert(first);
            ASSERT_TRUE(ask);
            EXPECT_TRUE(first->isVisible() && second->isVisible());
            clickButton(ask, QStringLiteral("Don’t Save"));
            break;
        }
        KESTOVA_WAIT_TRUE(!quit.isEmpty(), test::expectedWaitMs);
        EXPECT_TRUE(app.windows().isEmpty());
    }
}

// Quit while one deck's save waits for another program's turn: its window
// tells what it waits for, and nothing closes before the last answer. Cancel
// there or at a later question keeps every window, the save still waiting
// until the other program is done; Don't Save at both lets them all go, the
// waiting save stopped.
TEST_F(KestovaApplicationTest, QuitWhileASaveWaitsForItsTurnClosesNothingUntilTheLastAnswer)
{
    enum class Then { cancelTheWait, cancelTheNextQuestion, discardBoth };
    for (const Then then : {Then::cancelTheWait, Then::cancelTheNextQuestion, Then::discardBoth}) {
        SCOPED_TRACE(int(then));
        const QString name = QStringLiteral("Turn%1").arg(int(then));
        const QString path = package(name);
        const auto savedTitle = [&path] {
            auto saved = DeckDocument::open(path);
            return saved ? saved->deck().slides.first().title : QString();
        };
        std::optional<PackageLock> otherProgram(std::in_place, path, 0);
        ASSERT_TRUE(otherProgram->isHeld());
        KestovaApplication app(&m_settings);
        QSignalSpy quit(&app, &KestovaApplication::quitRequested);
        app.open({path});
        ASSERT_TRUE(waitForWindows(app, 1));
        const QPointer<DeckWindow> first = app.windows().first();
        const QPointer<DeckWindow> second = app.newDeck();
        DeckDocument *firstDeck = first->document();
        ASSERT_TRUE(firstDeck->editSlide(
            firstDeck->deck().slides.first().id,
            [](Slide &slide) { slide.title = QStringLiteral("Changed"); },
            QStringLiteral("Typing")));
        second->document()->editDeck([](Deck &deck) { deck.title = QStringLiteral("Second"); },
                                     QStringLiteral("Title"));
        std::optional<bool> saved;
        first->save([&saved](bool done) { saved = done; });
        KESTOVA_WAIT_TRUE(firstDeck->isWaitingForAnotherProgram(), test::expectedWaitMs);

        app.quit();
        QMessageBox *wait = waitForAlert(first);
        ASSERT_TRUE(wait);
        EXPECT_EQ(wait->text(),
                  QStringLiteral("The document “%1” is waiting to be saved.").arg(name));
        if (then == Then::cancelTheWait) {
            clickButton(wait, QStringLiteral("Cancel"));
        } else {
            clickButton(wait, QStringLiteral("Don’t Save"));
            QMessageBox *ask = waitForAlert(second);
            ASSERT_TRUE(ask);
            ASSERT_TRUE(first && first->isVisible());
            EXPECT_TRUE(firstDeck->isWaitingForAnotherProgram());
            clickButton(ask, then == Then::discardBoth ? QStringLiteral("Don’t Save")
                                                       : QStringLiteral("Cancel"));
        }
        if (then == Then::discardBoth) {
            KESTOVA_WAIT_TRUE(!quit.isEmpty(), test::expectedWaitMs);
            EXPECT_TRUE(app.windows().isEmpty());
            EXPECT_EQ(saved, false);
            otherProgram.reset();
            EXPECT_EQ(savedTitle(), QStringLiteral("Slide 1"));
            continue;
        }
        // A window closing would do so at once; a moment shows that none does.
        QTest::qWait(200);
        EXPECT_EQ(app.windows(), (QList<DeckWindow *>{first, second}));
        EXPECT_TRUE(first->isVisible() && second->isVisible());
        EXPECT_TRUE(quit.isEmpty());
        EXPECT_TRUE(firstDeck->isWaitingForAnotherProgram());
        EXPECT_FALSE(saved.has_value());
        otherProgram.reset();
        KESTOVA_WAIT_TRUE(saved.has_value(), test::expectedWaitMs);
        EXPECT_EQ(saved, true);
        EXPECT_EQ(savedTitle(), QStringLiteral("Changed"));
        EXPECT_TRUE(first->isVisible());
    }
}

// Quit with an unchanged deck and a changed one, then Cancel: the unchanged
// deck's window is still there as it was, its live page never loaded again.
TEST_F(KestovaApplicationTest, CancellingAQuitKeepsAnUnchangedDeckAndItsLivePage)
{
    CounterPage page;
    Deck talk = numberedDeck(2);
    Slide web = newSlide(SlideLayout::web);
    web.url = page.url();
    talk.slides.append(web);
    const QString talkPath = writeDeckPackage(m_folder.path(), QStringLiteral("Talk2"), talk);
    const QString otherPath = package(QStringLiteral("Talk3"));

    enum class Second { savedDeck, newDeck };
    enum class Answer { cancel, saveThenCancelTheDialog };
    const struct
    {
        const char *what;
        Second second;
        Answer answer;
    } cases[] = {
        {"a saved deck, Cancel", Second::savedDeck, Answer::cancel},
        {"a deck never saved, Cancel", Second::newDeck, Answer::cancel},
        {"a deck never saved, Save, then Cancel where to", Second::newDeck,
         Answer::saveThenCancelTheDialog},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype loadsBefore = page.loads();
        KestovaApplication app(&m_settings);
        QSignalSpy quit(&app, &KestovaApplication::quitRequested);
        app.open({talkPath});
        ASSERT_TRUE(waitForWindows(app, 1));
        const QPointer<DeckWindow> first = app.windows().first();
        // The presenter is on the web slide and has set the page up.
        first->state()->setCurrent(2);
        WebPane *pane = nullptr;
        KESTOVA_WAIT_TRUE((pane = shownWebPane(first)) &&
                              pane->status().state == WebLoadStatus::State::loaded,
                          60'000);
        EXPECT_EQ(CounterPage::clickThrice(pane), 3);

        if (c.second == Second::savedDeck)
            app.open({otherPath});
        else
            app.newDeck();
        ASSERT_TRUE(waitForWindows(app, 2));
        DeckWindow *second = app.windows().last();
        second->document()->editDeck([](Deck &deck) { deck.title = QStringLiteral("Edited"); },
                                     QStringLiteral("Title"));

        // File › Quit in the unchanged deck's window.
        QAction *quitItem = fileMenuItem(first, QStringLiteral("Quit"));
        ASSERT_TRUE(quitItem);
        quitItem->trigger();
        QMessageBox *ask = waitForAlert(second);
        ASSERT_TRUE(ask);
        ASSERT_TRUE(first && first->isVisible());
        if (c.answer == Answer::cancel) {
            clickButton(ask, QStringLiteral("Cancel"));
        } else {
            clickButton(ask, QStringLiteral("Save"));
            PackageFileDialog *where = nullptr;
            KESTOVA_WAIT_TRUE((where = second->findChild<PackageFileDialog *>()) &&
                                  where->isVisible(),
                              test::expectedWaitMs);
            where->reject();
        }
        // A window closing or a page loading would do so at once; a moment
        // shows that nothing does.
        QTest::qWait(500);
        EXPECT_EQ(app.windows(), (QList<DeckWindow *>{first, second}));
        EXPECT_TRUE(first->isVisible() && second->isVisible());
        EXPECT_TRUE(quit.isEmpty());
        EXPECT_EQ(first->state()->current(), 2);
        EXPECT_EQ(shownWebPane(first), pane);
        EXPECT_EQ(CounterPage::count(pane), 3);
        EXPECT_EQ(page.loads() - loadsBefore, 1);
    }
}

} // namespace
