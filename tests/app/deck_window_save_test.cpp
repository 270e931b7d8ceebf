// What the deck window does when the user saves: where it asks, which keys
// save, and how it tells of a save that failed or a copy that lacks a file.
#include "app/deck_window.h"
#include "app/package_file_dialog.h"
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "document/package_entry.h"

#include "deck_window_fixture.h"
#include "support/private_desktop.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::testing;

namespace {

TEST_F(DeckWindowTest, SavingAnUntitledDeckAsksWhereInAPackageDialog)
{
    m_window = new DeckWindow(std::make_unique<DeckDocument>(numberedDeck(2)));
    m_window->show();
    std::optional<bool> saved;
    m_window->save([&saved](bool done) { saved = done; });
    PackageFileDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = m_window->findChild<PackageFileDialog *>();
            return dialog && dialog->isVisible();
        },
        test::expectedWaitMs));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->purpose(), PackageFileDialog::Purpose::saveAs);
    dialog->setDirectory(m_folder.path());
    dialog->selectFile(QStringLiteral("Fresh"));
    dialog->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, test::expectedWaitMs));
    EXPECT_TRUE(*saved);
    m_path = QDir(m_folder.path()).filePath(QStringLiteral("Fresh.kestova"));
    EXPECT_EQ(m_window->document()->path(), m_path);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Fresh[*]"));
    EXPECT_EQ(savedDeck().slides.size(), 2);
}

// Qt's generic key scheme, the one of desktops other than GNOME (openbox,
// Xfce, i3 and the like), has no key for Save As; the window gives it the
// one users know.
TEST_F(DeckWindowTest, SaveAsTakesCtrlShiftSWhereThePlatformGivesNoKey)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(test::DesktopSpec{.windowManager = false});
    ASSERT_TRUE(QKeySequence::keyBindings(QKeySequence::SaveAs).isEmpty());
    DeckWindow *window = openTalk();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, test::expectedWaitMs));
    EXPECT_EQ(fileMenuItem(window, QStringLiteral("Save As…"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));

    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_S,
                    Qt::ControlModifier | Qt::ShiftModifier);
    PackageFileDialog *dialog = nullptr;
    KESTOVA_WAIT_TRUE((dialog = window->findChild<PackageFileDialog *>()) && dialog->isVisible(),
                      test::expectedWaitMs);
    EXPECT_EQ(dialog->purpose(), PackageFileDialog::Purpose::saveAs);
    dialog->reject();
}

TEST_F(DeckWindowTest, AnEditDuringASaveLeavesTheDeckModified)
{
    DeckWindow *window = openTalk();
    editTitle(QStringLiteral("Saved"));
    std::optional<bool> saved;
    window->save([&saved](bool done) { saved = done; });
    editTitle(QStringLiteral("Typed during the save"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, test::expectedWaitMs));
    EXPECT_TRUE(*saved);
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(savedDeck().slides.first().title, QStringLiteral("Saved"));

    // Closing now asks about the later edit.
    window->close();
    QMessageBox *ask = waitForAlert(window);
    ASSERT_TRUE(ask);
    clickButton(ask, QStringLiteral("Cancel"));
}

TEST_F(DeckWindowTest, AFailedSaveIsShownWithItsReason)
{
    DeckWindow *window = openTalk();
    editTitle(QStringLiteral("Changed"));
    // A file where the package's folder should be makes the save fail.
    const QString blocked = QDir(m_folder.path()).filePath(QStringLiteral("Blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    std::optional<bool> saved;
    window->saveAsTo(QDir(blocked).filePath(QStringLiteral("Inside.kestova")),
                     [&saved](bool done) { saved = done; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, test::expectedWaitMs));
    EXPECT_FALSE(*saved);
    QMessageBox *error = waitForAlert(window);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("The document “Inside.kestova” could not be saved."));
    EXPECT_FALSE(error->informativeText().isEmpty());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(window->document()->path(), m_path);
}

// What a save could not write is told in the deck's words: the slide whose
// image it was, the preview pictures, never a file of the package.
TEST_F(DeckWindowTest, SaveProblemsAreToldInTheDecksWords)
{
    // The bytes need not be a picture for the save to store them.
    const QByteArray image("image bytes");
    struct Case
    {
        const char *name;
        DiskStep step;
        QString failingPath;
        bool saved;
        QString text;
        QString informativeText; // a pattern
    };
    const QList<Case> cases{
        {"an image", DiskStep::write, QStringLiteral(".jpg"), false,
         QStringLiteral("The document “Talk.kestova” could not be saved."),
         QStringLiteral("The image of slide 2 could not be saved\\. The disk is full\\.")},
        {"the preview", DiskStep::write, QStringLiteral("/Preview.pdf"), true,
         QStringLiteral("The document “Talk.kestova” was saved without its preview pictures."),
         QStringLiteral("The preview pictures could not be saved\\. The disk is full\\.")},
        // Its work folder, which holds the deck file it replaced.
        {"what the save replaced", DiskStep::remove, QStringLiteral("/.kestova-saving-deck.json-"),
         true,
         QStringLiteral("The document “Talk.kestova” was saved, but not all that it replaced "
                        "could be removed."),
         QStringLiteral("What the save replaced could not be removed: it is in “.*/Talk\\.kestova/"
                        "\\.kestova-saving-deck\\.json-[0-9a-z]{26}”\\. The disk is full\\.")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        DeckWindow *window = openTalk();
        DeckDocument *document = window->document();
        document->editSlide(
            document->deck().slides[1].id,
            [&image](Slide &slide) {
                slide.layout = SlideLayout::image;
                slide.imageData = image;
            },
            QStringLiteral("Image"));
        injectDiskFault([&test](DiskStep step, const QString &path) {
            return step == test.step && path.contains(test.failingPath) ? ENOSPC : 0;
        });
        std::optional<bool> saved;
        window->save([&saved](bool done) { saved = done; });
        KESTOVA_WAIT_TRUE(saved.has_value(), test::expectedWaitMs);
        injectDiskFault({});
        EXPECT_EQ(*saved, test.saved);
        QMessageBox *alert = waitForAlert(window);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), test.text);
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(test.informativeText))
                        .match(alert->informativeText())
                        .hasMatch())
            << alert->informativeText().toStdString();
        EXPECT_EQ(window->isWindowModified(), !test.saved);
        alert->accept();
        delete m_window;
    }
}

// A Save As whose copy lacks a file the deck names (its page was missing
// from the package) saves, and the window says what the copy lacks.
TEST_F(DeckWindowTest, ASaveAsTellsWhatItsCopyLacks)
{
    Deck deck = numberedDeck(3);
    deck.slides[1].layout = SlideLayout::web;
    deck.slides[1].url = StoredUrl(QUrl(QStringLiteral("file:page/index.html")));
    m_path = writeDeckPackage(m_folder.path(), QStringLiteral("Talk"), deck);
    auto document = DeckDocument::open(m_path);
    ASSERT_TRUE(document);
    m_window = new DeckWindow(std::move(document));
    m_window->show();
    editTitle(QStringLiteral("Changed"));

    const QString copy = QDir(m_folder.path()).filePath(QStringLiteral("Copy.kestova"));
    std::optional<bool> saved;
    m_window->saveAsTo(copy, [&saved](bool done) { saved = done; });
    KESTOVA_WAIT_TRUE(saved.has_value(), test::expectedWaitMs);
    EXPECT_TRUE(*saved);
    QMessageBox *alert = waitForAlert(m_window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("The document “Copy.kestova” was saved without some of "
                                            "the files of its package."));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("page/index.html")))
        << alert->informativeText().toStdString();
    EXPECT_FALSE(m_window->isWindowModified());
    alert->accept();
}

} // namespace
