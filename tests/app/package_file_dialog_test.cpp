/*
 * Tests PackageFileDialog, which treats a ".kestova" package folder as one file. Opening a package
 * emits packageChosen instead of entering the folder, while plain folders are still entered. A
 * typed save name gets the suffix. The main button of a save dialog keeps reading Save whatever is
 * selected. packageNameFromTitle turns a deck title into a file name that fits 255 bytes with the
 * suffix. listedEntry waits for a name to appear because the file model lists a folder's entries
 * after the dialog shows it. Widgets are reached through the object names Qt's own dialog gives
 * them.
 */
#include "app/package_file_dialog.h"

#include "support/wait.h"
#include "ui/file_dialog_folder.h"

#include "app_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::testing;

namespace {

// The row of `name` in the folder `dialog` shows, once it is listed.
QModelIndex listedEntry(const PackageFileDialog &dialog, const QString &name)
{
    // "listView" is the object name of the list inside Qt's widget-based QFileDialog.
    const auto *list = dialog.findChild<QListView *>(QStringLiteral("listView"));
    QModelIndex entry;
    // Polls until the entry appears under the view's root index, the folder shown, or the wait
    // runs out; the EXPECT records a failure if it never shows.
    EXPECT_TRUE(list && QTest::qWaitFor(
                            [&] {
                                const QModelIndex root = list->rootIndex();
                                for (int row = 0; row < list->model()->rowCount(root); ++row) {
                                    const QModelIndex index = list->model()->index(row, 0, root);
                                    // Entries are matched by their display text, so a package is
                                    // looked up with its suffix.
                                    if (index.data().toString() == name)
                                        entry = index;
                                }
                                return entry.isValid();
                            },
                            test::expectedWaitMs))
        << "no entry " << name.toStdString();
    // An invalid index comes back when the name was never listed.
    return entry;
}

TEST(PackageFileDialog, TakesAPackageAsAWholeAndEntersOtherFolders)
{
    QTemporaryDir folder;
    const QString deck = writeDeckPackage(folder.path(), QStringLiteral("Talk"), numberedDeck(1));
    const QString plain = QDir(folder.path()).filePath(QStringLiteral("Plain"));
    ASSERT_TRUE(QDir().mkpath(plain));

    PackageFileDialog open(PackageFileDialog::Purpose::open, nullptr);
    QSignalSpy chosen(&open, &PackageFileDialog::packageChosen);
    open.setDirectory(folder.path());
    open.show();
    // A plain folder selected and accepted is entered: no packageChosen is emitted and the
    // dialog's directory becomes that folder.
    open.selectFile(plain);
    open.accept();
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(QDir(open.directory()).absolutePath(), QDir(plain).absolutePath());
    // Double-clicking a package would enter it; the dialog takes it instead.
    open.setDirectory(folder.path());
    auto *list = open.findChild<QListView *>(QStringLiteral("listView"));
    ASSERT_TRUE(list);
    const QModelIndex entry = listedEntry(open, QStringLiteral("Talk.kestova"));
    ASSERT_TRUE(entry.isValid());
    list->scrollTo(entry);
    const QPoint centre = list->visualRect(entry).center();
    // One click selects the package and the double click then chooses it: one packageChosen
    // carrying the package path, with the dialog accepted.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().first().toString(), deck);
    EXPECT_EQ(open.result(), QDialog::Accepted);

    PackageFileDialog save(PackageFileDialog::Purpose::saveAs, nullptr, QStringLiteral("Untitled"));
    QSignalSpy saveChosen(&save, &PackageFileDialog::packageChosen);
    save.setDirectory(folder.path());
    save.show();
    // "Keynote" has no suffix, so the chosen path is Keynote.kestova in the current folder.
    save.selectFile(QStringLiteral("Keynote"));
    save.accept();
    ASSERT_EQ(saveChosen.size(), 1);
    EXPECT_EQ(saveChosen.first().first().toString(),
              QDir(folder.path()).filePath(QStringLiteral("Keynote.kestova")));
}

// Save As offers the package a deck was saved in again, or a name a package
// beside it already has; Qt's dialog would then call its main button Open,
// as for any folder it selects, though Return saves.
TEST(PackageFileDialog, TheButtonOfADialogThatSavesReadsSaveWhateverIsSelected)
{
    // Both cases preselect the existing Talk.kestova, one because the deck was saved there, the
    // other because its title matches a package in the remembered folder.
    QTemporaryDir folder;
    const QString talk = writeDeckPackage(folder.path(), QStringLiteral("Talk"), numberedDeck(1));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Plain")));
    const struct
    {
        const char *what;
        QString deckPath;
    } cases[] = {
        {"a saved deck", talk},
        // Its dialog opens where the user last chose a package.
        {"a new deck titled as a package there", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Remembering talk decides where the dialog opens when no deck path is given.
        rememberChosenPath(talk);
        PackageFileDialog save(PackageFileDialog::Purpose::saveAs, nullptr, QStringLiteral("Talk"),
                               c.deckPath);
        QSignalSpy chosen(&save, &PackageFileDialog::packageChosen);
        save.show();
        // The dialog is made active so that key clicks and Return reach its widgets.
        QApplication::setActiveWindow(&save);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&save, test::expectedWaitMs));
        auto *list = save.findChild<QListView *>(QStringLiteral("listView"));
        auto *name = save.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *buttons = save.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(list && name && buttons);
        const QPushButton *button = buttons->button(QDialogButtonBox::Save);
        ASSERT_TRUE(button);
        // The mnemonic ampersand is removed so the label compares as plain text.
        const auto buttonText = [button] { return button->text().remove(u'&').toStdString(); };

        // The package is preselected once the folder is listed.
        const QModelIndex package = listedEntry(save, QStringLiteral("Talk.kestova"));
        // Preselection happens only after the folder is listed, so it is waited for.
        KESTOVA_WAIT_TRUE(list->selectionModel()->isRowSelected(package.row(), package.parent()),
                          test::expectedWaitMs);
        EXPECT_EQ(name->text().toStdString(), "Talk");
        EXPECT_EQ(buttonText(), "Save");
        saveForReview(save, QStringLiteral("save-as-preselected"));

        // Another folder chosen in the list (the button would enter it), a new
        // name typed, the package's name typed.
        const QModelIndex plain = listedEntry(save, QStringLiteral("Plain"));
        // The view that takes the click depends on the view mode: the tree view in Detail mode,
        // otherwise the list view.
        auto *view = save.findChild<QAbstractItemView *>(save.viewMode() == QFileDialog::Detail
                                                             ? QStringLiteral("treeView")
                                                             : QStringLiteral("listView"));
        ASSERT_TRUE(view && view->isVisible());
        view->scrollTo(plain);
        view->setFocus();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(plain).center());
        // Clicking a folder would normally turn the button into Open; the checks after it expect
        // Save throughout.
        ASSERT_TRUE(list->selectionModel()->isRowSelected(plain.row(), plain.parent()));
        EXPECT_EQ(buttonText(), "Save");
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Keynote"));
        EXPECT_EQ(buttonText(), "Save");
        name->clear();
        QTest::keyClicks(name, QStringLiteral("Talk.kestova"));
        EXPECT_EQ(buttonText(), "Save");
        EXPECT_TRUE(button->isEnabled());

        // And it saves there; replacing is asked by the deck window.
        QTest::keyClick(name, Qt::Key_Return);
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(chosen.first().first().toString(), talk);
    }
}

TEST(PackageFileDialog, ADecksTitleMakesAPackageName)
{
    // 200 copies of a two-byte UTF-8 letter make 400 bytes.
    const QString longTitle = QString(200, QChar(0x00E9));
    const struct
    {
        QString title;
        QString name;
    } cases[] = {
        {QStringLiteral("Quarterly Review"), QStringLiteral("Quarterly Review")},
        {QStringLiteral("  Q3 / Q4\tplans\n"), QStringLiteral("Q3 - Q4 plans")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden")},
        {QStringLiteral("Live\u202E demo"), QStringLiteral("Live demo")},
        {QStringLiteral("  "), QString()},
        {QStringLiteral("..."), QString()},
        {QString(), QString()},
        // 400 bytes: cut to what the file system takes with the suffix.
        {longTitle, QString(123, QChar(0x00E9))},
        // A letter and its accent stay together.
        {QString(122, QChar(0x00E9)) + QStringLiteral("ab\u0301c"),
         QString(122, QChar(0x00E9)) + QStringLiteral("a")},
    };
    for (const auto &c : cases) {
        const QString name = packageNameFromTitle(c.title);
        EXPECT_EQ(name.toStdString(), c.name.toStdString()) << c.title.toStdString();
        // Every name, with the suffix added, must fit in 255 UTF-8 bytes.
        EXPECT_LE((name + QStringLiteral(".kestova")).toUtf8().size(), 255);
    }
}

} // namespace
