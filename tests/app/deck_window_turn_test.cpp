// A save that waits for its turn behind another program of the user's
// saving the same package, or that the disk holds up: the window goes on
// answering, closing tells what it waits for and can be called off (or done
// without saving, while the save waits for its turn), and saves asked for
// meanwhile join the one waiting.
#include "app/deck_window.h"
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "document/package_entry.h"
#include "document/work_folder.h"

#include "app_fixture.h"
#include "support/wait.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace kestova;
using namespace kestova::testing;

namespace {

class SaveTurnTest : public ::testing::Test
{
protected:
    // The window of "Talk", shown, its package held by a save of another
    // program of the user's.
    void SetUp() override
    {
        m_path = writeDeckPackage(m_folder.path(), QStringLiteral("Talk"), numberedDeck(3));
        m_window = new DeckWindow(DeckDocument::open(m_path));
        m_window->show();
        m_otherProgram.emplace(m_path, 0);
        ASSERT_TRUE(m_otherProgram->isHeld());
    }

    void TearDown() override { delete m_window; }

    DeckDocument *document() const { return m_window->document(); }

    void retitle(const QString &title)
    {
        ASSERT_TRUE(document()->editSlide(
            document()->deck().slides.first().id, [&](Slide &slide) { slide.title = title; },
            QStringLiteral("Typing")));
    }

    // Saves with the window's Save, which then waits for its turn.
    void saveWaiting(std::optional<bool> &saved)
    {
        m_window->save([&saved](bool done) { saved = done; });
        KESTOVA_WAIT_TRUE(document()->isWaitingForAnotherProgram(), test::expectedWaitMs);
    }

    QString savedTitle() const
    {
        auto saved = DeckDocument::open(m_path);
        return saved ? saved->deck().slides.first().title : QString();
    }

    // The prompt that tells what a save waits for, once it shows.
    static void expectWaitPrompt(QMessageBox *prompt)
    {
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->text(), QStringLiteral("The document “Talk” is waiting to be saved."));
        EXPECT_EQ(prompt->informativeText(),
                  QStringLiteral("Another Kestova program is saving “Talk.kestova” right now. "
                                 "The document is saved as soon as it is done, and the window "
                                 "closes then."));
    }

    // Closes as Quit does, `closed` learning the outcome, while the save
    // waits: the prompt that tells what for.
    QMessageBox *closeWhileWaiting(std::optional<bool> &closed)
    {
        m_window->closeAsking([&closed](bool done) { closed = done; });
        QMessageBox *prompt = waitForAlert(m_window);
        expectWaitPrompt(prompt);
        return prompt;
    }

    // The other program is done: the deck is saved, and the window closes.
    void endTheOtherSave()
    {
        m_otherProgram.reset();
        KESTOVA_WAIT_TRUE(m_window.isNull(), test::expectedWaitMs);
        EXPECT_EQ(savedTitle(), QStringLiteral("Changed"));
    }

    QTemporaryDir m_folder;
    QString m_path;
    QPointer<DeckWindow> m_window;
    std::optional<PackageLock> m_otherProgram;
};

} // namespace

// Closing, as Ctrl+W and Quit do, answers at once while the save waits: it
// says what for, Cancel keeps the window and the save waiting, and once the
// other program is done the deck is saved and the window closes.
TEST_F(SaveTurnTest, ClosingWhileASaveWaitsAnswersAtOnceAndCanBeCalledOff)
{
    retitle(QStringLiteral("Changed"));
    std::optional<bool> saved;
    saveWaiting(saved);

    std::optional<bool> closed;
    QMessageBox *prompt = closeWhileWaiting(closed);
    EXPECT_TRUE(document()->isWaitingForAnotherProgram()) << "closing waited the save out";
    clickButton(prompt, QStringLiteral("Cancel"));
    EXPECT_EQ(closed, false);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(document()->isWaitingForAnotherProgram());
    EXPECT_FALSE(saved.has_value());

    // The window's close button; then the other program is done.
    m_window->close();
    expectWaitPrompt(waitForAlert(m_window));
    endTheOtherSave();
    EXPECT_EQ(saved, true);
}

// Don't Save closes the window without waiting, saves nothing more, a
// Save As asked for meanwhile included, and the package stays as the other
// program leaves it.
TEST_F(SaveTurnTest, DontSaveClosesWithoutWaitingForTheTurn)
{
    retitle(QStringLiteral("Changed"));
    std::optional<bool> saved;
    saveWaiting(saved);
    const QString copy = m_folder.filePath(QStringLiteral("Copy.kestova"));
    std::optional<bool> savedAs;
    m_window->saveAsTo(copy, [&savedAs](bool done) { savedAs = done; });

    std::optional<bool> closed;
    clickButton(closeWhileWaiting(closed), QStringLiteral("Don’t Save"));
    KESTOVA_WAIT_TRUE(m_window.isNull(), test::expectedWaitMs);
    EXPECT_EQ(closed, true);
    EXPECT_EQ(saved, false);
    EXPECT_EQ(savedAs, false);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(m_otherProgram->isHeld());
    m_otherProgram.reset();
    EXPECT_EQ(savedTitle(), QStringLiteral("Slide 1"));
}

// Save chosen in the closing question, the save then waiting: the window
// says what it waits for, and closes once saved.
TEST_F(SaveTurnTest, ASaveTheClosingAskedForThatWaitsSaysSo)
{
    retitle(QStringLiteral("Changed"));
    std::optional<bool> closed;
    m_window->closeAsking([&closed](bool done) { closed = done; });
    QMessageBox *question = waitForAlert(m_window);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(),
              QStringLiteral("Do you want to save the changes made to the document “Talk”?"));
    clickButton(question, QStringLiteral("Save"));
    expectWaitPrompt(waitForAlert(m_window));
    EXPECT_FALSE(closed.has_value());
    endTheOtherSave();
    EXPECT_EQ(closed, true);
}

// Saves asked for while one waits join it: one save, of the deck as it is
// when the turn comes, answers them all, and their waits never add up.
TEST_F(SaveTurnTest, SavesAskedForWhileOneWaitsJoinIt)
{
    retitle(QStringLiteral("One"));
    std::optional<bool> first;
    saveWaiting(first);
    QSignalSpy finished(document(), &DeckDocument::saveFinished);
    std::optional<bool> second, third;
    retitle(QStringLiteral("Two"));
    m_window->save([&second](bool done) { second = done; });
    retitle(QStringLiteral("Three"));
    m_window->save([&third](bool done) { third = done; });
    EXPECT_TRUE(document()->isWaitingForAnotherProgram());

    m_otherProgram.reset();
    KESTOVA_WAIT_TRUE(!document()->isSaving(), test::expectedWaitMs);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(first, true);
    EXPECT_EQ(second, true);
    EXPECT_EQ(third, true);
    EXPECT_EQ(savedTitle(), QStringLiteral("Three"));
    EXPECT_FALSE(document()->isModified());
    EXPECT_FALSE(m_window->isWindowModified());
}

// Return in the prompt that tells what a save waits for answers Cancel, the
// safe choice, never Don't Save: the window stays, the save goes on waiting,
// and once the other program is done the changes are saved.
TEST_F(SaveTurnTest, ReturnInTheWaitPromptKeepsTheWindowAndItsChanges)
{
    retitle(QStringLiteral("Changed"));
    std::optional<bool> saved;
    saveWaiting(saved);

    std::optional<bool> closed;
    QMessageBox *prompt = closeWhileWaiting(closed);
    QTest::keyClick(prompt, Qt::Key_Return);
    EXPECT_EQ(closed, false);
    ASSERT_FALSE(m_window.isNull());
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(document()->isWaitingForAnotherProgram());

    m_otherProgram.reset();
    KESTOVA_WAIT_TRUE(saved.has_value(), test::expectedWaitMs);
    EXPECT_EQ(saved, true);
    EXPECT_EQ(savedTitle(), QStringLiteral("Changed"));
    EXPECT_FALSE(m_window.isNull());
}

// The close button of a deck without changes whose Save As waits for its
// turn (the place chosen is another program's to save just then) tells what
// the window waits for instead of closing: the window keeps answering, and
// once the other program is done the copy is saved and the window closes.
TEST_F(SaveTurnTest, TheCloseButtonOfADeckWhoseSaveAsWaitsWaitsForIt)
{
    // Only the place chosen is held.
    m_otherProgram.reset();
    const QString copy = writeDeckPackage(m_folder.path(), QStringLiteral("Copy"), numberedDeck(1));
    std::optional<PackageLock> copyHeld(std::in_place, copy, 0);
    ASSERT_TRUE(copyHeld->isHeld());
    ASSERT_FALSE(document()->isModified());
    std::optional<bool> savedAs;
    m_window->saveAsTo(copy, [&savedAs](bool done) { savedAs = done; });
    clickButton(waitForAlert(m_window), QStringLiteral("Replace"));
    KESTOVA_WAIT_TRUE(document()->isWaitingForAnotherProgram(), test::expectedWaitMs);
    ASSERT_FALSE(document()->isModified());

    m_window->close();
    ASSERT_FALSE(m_window.isNull());
    ASSERT_TRUE(m_window->isVisible());
    QMessageBox *prompt = waitForAlert(m_window);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->text(), QStringLiteral("The document “Talk” is waiting to be saved."));
    EXPECT_TRUE(document()->isWaitingForAnotherProgram());

    copyHeld.reset();
    KESTOVA_WAIT_TRUE(m_window.isNull(), test::expectedWaitMs);
    EXPECT_EQ(savedAs, true);
    auto saved = DeckDocument::open(copy);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->deck().slides.size(), 3);
}

// A save the disk holds up (a network mount that does not answer): closing,
// by the close button or as Ctrl+W does, answers after a moment, saying what
// it waits for; Cancel keeps the window and the save goes on, and once the
// save is done the window closes.
TEST_F(SaveTurnTest, ClosingWhileTheDiskHoldsUpASaveAnswersAndSaysSo)
{
    m_otherProgram.reset();
    retitle(QStringLiteral("Changed"));
    // The save halts at its first step on disk until the test lets it go on,
    // or until a closing that waited for it gives up waiting.
    std::atomic<bool> reached = false;
    std::atomic<bool> released = false;
    injectDiskFault([&](DiskStep, const QString &) {
        if (!reached.exchange(true)) {
            const QDeadlineTimer bound(test::expectedWaitMs);
            while (!released && !bound.hasExpired())
                QThread::msleep(5);
        }
        return 0;
    });
    const auto faultless = qScopeGuard([&] {
        released = true;
        if (!m_window.isNull())
            document()->waitForSave();
        injectDiskFault({});
    });
    std::optional<bool> saved;
    m_window->save([&saved](bool done) { saved = done; });
    KESTOVA_WAIT_TRUE(reached, test::expectedWaitMs);

    const auto expectWritingPrompt = [this](QMessageBox *prompt) {
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->text(), QStringLiteral("The document “Talk” is still being saved."));
        EXPECT_EQ(prompt->informativeText(),
                  QStringLiteral("Saving “Talk.kestova” is taking longer than it should: the "
                                 "disk it is on may not be answering. The window closes as soon "
                                 "as the save is done."));
        EXPECT_TRUE(document()->isWriting()) << "closing waited the save out";
    };
    m_window->close();
    ASSERT_FALSE(m_window.isNull()) << "closing waited the save out";
    ASSERT_TRUE(m_window->isVisible());
    QMessageBox *prompt = waitForAlert(m_window);
    expectWritingPrompt(prompt);
    clickButton(prompt, QStringLiteral("Cancel"));
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(saved.has_value());

    std::optional<bool> closed;
    m_window->closeAsking([&closed](bool done) { closed = done; });
    expectWritingPrompt(waitForAlert(m_window));
    EXPECT_FALSE(closed.has_value());
    released = true;
    KESTOVA_WAIT_TRUE(m_window.isNull(), test::expectedWaitMs);
    EXPECT_EQ(closed, true);
    EXPECT_EQ(saved, true);
    EXPECT_EQ(savedTitle(), QStringLiteral("Changed"));
}

// The close button while a save runs, the disk answering: the window closes
// once the save is done, without a word.
TEST_F(SaveTurnTest, TheCloseButtonWhileASaveRunsClosesOnceItIsDone)
{
    m_otherProgram.reset();
    retitle(QStringLiteral("Changed"));
    std::optional<bool> saved;
    m_window->save([&saved](bool done) { saved = done; });
    ASSERT_TRUE(document()->isSaving());
    m_window->close();
    KESTOVA_WAIT_TRUE(m_window.isNull(), test::expectedWaitMs);
    EXPECT_EQ(saved, true);
    EXPECT_EQ(savedTitle(), QStringLiteral("Changed"));
}
