// What the deck window tells of a save: the whole list of what a copy
// lacks on request, and why a save in place finds no package of its own.
#include "app/deck_window.h"
#include "document/deck_document.h"

#include "app_fixture.h"
#include "support/wait.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::testing;

namespace {

class SaveNoticeTest : public ::testing::Test
{
protected:
    // A window on the package "Talk" of three slides that holds `notes`
    // files of the user's, shown.
    DeckWindow *openTalk(int notes = 0)
    {
        m_path = writeDeckPackage(m_folder.path(), QStringLiteral("Talk"), numberedDeck(3));
        QDir(m_path).mkdir(QStringLiteral("notes"));
        for (int i = 0; i < notes; ++i) {
            QFile file(
                QStringLiteral("%1/notes/%2.txt").arg(m_path).arg(i, 2, 10, QLatin1Char('0')));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        PackageError error;
        auto document = DeckDocument::open(m_path, &error);
        EXPECT_TRUE(document) << error.message.toStdString();
        m_window = new DeckWindow(std::move(document));
        m_window->show();
        DeckDocument *opened = m_window->document();
        EXPECT_TRUE(opened->editSlide(
            opened->deck().slides.first().id,
            [](Slide &slide) { slide.title = QStringLiteral("Changed"); },
            QStringLiteral("Typing")));
        return m_window;
    }

    void TearDown() override { delete m_window; }

    QTemporaryDir m_folder;
    QString m_path;
    QPointer<DeckWindow> m_window;
};

} // namespace

// A Save As whose copy lacks more files than its notice names keeps the
// whole list, a line each, under Show Details.
TEST_F(SaveNoticeTest, TheWholeListOfWhatACopyLacksIsUnderTheDetails)
{
    DeckWindow *window = openTalk(15);
    ASSERT_TRUE(QDir(m_path + "/notes").removeRecursively());

    std::optional<bool> saved;
    window->saveAsTo(QDir(m_folder.path()).filePath(QStringLiteral("Copy.kestova")),
                     [&saved](bool done) { saved = done; });
    KESTOVA_WAIT_TRUE(saved.has_value(), 30'000);
    EXPECT_TRUE(*saved);
    QMessageBox *alert = waitForAlert(window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("The document “Copy.kestova” was saved without some of "
                                            "the files of its package."));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("6 more")))
        << alert->informativeText().toStdString();
    for (int i = 0; i < 15; ++i) {
        const QString line = QStringLiteral("“notes/%1.txt”").arg(i, 2, 10, QLatin1Char('0'));
        EXPECT_TRUE(alert->detailedText().split('\n').contains(line)) << line.toStdString();
    }
    alert->accept();
}

// Save (Ctrl+S) after another deck was put at the package's name (a sync program
// replacing the folder) says why nothing was saved, leaves the other deck
// as it is, and leaves the window's deck unsaved.
TEST_F(SaveNoticeTest, CtrlSOverAnotherDeckPutAtItsNameSaysWhyItDoesNotSave)
{
    DeckWindow *window = openTalk();
    ASSERT_TRUE(QDir().rename(m_path, m_path + "-moved"));
    Deck other = numberedDeck(1);
    other.title = QStringLiteral("Another deck");
    const QString put = writeDeckPackage(m_folder.path(), QStringLiteral("Other"), other);
    ASSERT_TRUE(QDir().rename(put, m_path));
    QFile deckFile(m_path + "/deck.json");
    ASSERT_TRUE(deckFile.open(QIODevice::ReadOnly));
    const QByteArray othersDeck = deckFile.readAll();

    QAction *save = fileMenuItem(window, QStringLiteral("Save"));
    ASSERT_TRUE(save);
    EXPECT_EQ(save->shortcut(), QKeySequence::Save);
    save->trigger();
    QMessageBox *alert = waitForAlert(window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("The document “Talk.kestova” could not be saved."));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("The deck could not be saved: “Talk.kestova” has been replaced by "
                             "another folder since it was opened, and nothing is saved in it. Use "
                             "Save As to save the deck."));
    alert->accept();
    EXPECT_TRUE(window->isWindowModified());
    deckFile.seek(0);
    EXPECT_EQ(deckFile.readAll(), othersDeck);
}
