#include "ui/file_dialog_folder.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestova;

// The deck's folder wins; without one, the folder of the last choice; else
// home, never the program's working folder.
TEST(FileDialogFolder, TheDecksFolderThenTheLastChosenFolderElseHome)
{
    QTemporaryDir home;
    QTemporaryDir decks;
    QTemporaryDir pictures;
    const QByteArray userHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    ASSERT_NE(QDir::currentPath(), home.path());
    const QString deck = QDir(decks.path()).filePath(QStringLiteral("Talk.kestova"));
    const QString gone = QStringLiteral("/no/such/folder/Talk.kestova");

    EXPECT_EQ(fileDialogFolder(QString()), home.path());
    EXPECT_EQ(fileDialogFolder(gone), home.path());
    EXPECT_EQ(fileDialogFolder(deck), decks.path());

    // A file chosen in a dialog: its folder is the last folder.
    QFileDialog dialog;
    openDialogInDeckFolder(&dialog, deck);
    EXPECT_EQ(dialog.directory().absolutePath(), decks.path());
    const QString photo = QDir(pictures.path()).filePath(QStringLiteral("photo.png"));
    emit dialog.fileSelected(photo);
    EXPECT_EQ(fileDialogFolder(QString()), pictures.path());
    EXPECT_EQ(fileDialogFolder(gone), pictures.path());
    EXPECT_EQ(fileDialogFolder(deck), decks.path());

    // A package chosen: the folder that holds it.
    rememberChosenPath(deck);
    EXPECT_EQ(fileDialogFolder(QString()), decks.path());

    // A last folder that went: home again.
    decks.remove();
    EXPECT_EQ(fileDialogFolder(QString()), home.path());
    qputenv("HOME", userHome);
}
