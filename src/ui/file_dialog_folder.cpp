/*
 * Picks the folder a file dialog opens in. It falls back from the saved deck's folder, to the last
 * chosen folder, to the home folder. It also records each chosen file's folder in a process-wide
 * static for later dialogs.
 */
#include "file_dialog_folder.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace kestova {

namespace {

// Main thread only, as every dialog.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString fileDialogFolder(const QString &deckPath)
{
    if (!deckPath.isEmpty()) {
        const QFileInfo deck(deckPath);
        if (deck.absoluteDir().exists())
            return deck.absolutePath();
    }
    // The kept folder is checked again here, since it may have been removed after it was chosen.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    return QDir::homePath();
}

void rememberChosenPath(const QString &chosenPath)
{
    if (!chosenPath.isEmpty())
        lastFolder() = QFileInfo(chosenPath).absolutePath();
}

void openDialogInDeckFolder(QFileDialog *dialog, const QString &deckPath)
{
    dialog->setDirectory(fileDialogFolder(deckPath));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, &rememberChosenPath);
}

} // namespace kestova
