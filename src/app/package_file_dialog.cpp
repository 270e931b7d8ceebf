#include "package_file_dialog.h"

#include "ui/file_dialog_folder.h"

#include <QFileInfo>

namespace kestova {

bool hasPackageSuffix(const QString &path)
{
    return QFileInfo(path).suffix().compare(PackageFileDialog::packageSuffix,
                                            Qt::CaseInsensitive) == 0;
}

PackageFileDialog::PackageFileDialog(Purpose purpose, QWidget *parent, const QString &suggestedName,
                                     const QString &deckPath)
    : QFileDialog(parent), m_purpose(purpose)
{
    setDirectory(fileDialogFolder(deckPath));
    setOption(QFileDialog::DontUseNativeDialog);
    // Replacing a package is asked by the caller, which knows what lies there.
    setOption(QFileDialog::DontConfirmOverwrite);
    setFileMode(QFileDialog::AnyFile);
    setNameFilter(tr("Kestova Deck (*.kestova)"));
    setWindowModality(Qt::WindowModal);
    if (purpose == Purpose::open) {
        setAcceptMode(QFileDialog::AcceptOpen);
        setWindowTitle(tr("Open"));
    } else {
        setAcceptMode(QFileDialog::AcceptSave);
        setWindowTitle(tr("Save As"));
        setDefaultSuffix(packageSuffix);
        selectFile(suggestedName);
    }
    connect(this, &QFileDialog::directoryEntered, this, &PackageFileDialog::takeEnteredPackage);
}

void PackageFileDialog::accept()
{
    const QStringList selected = selectedFiles();
    if (selected.isEmpty())
        return;
    QString path = selected.first();
    const QFileInfo info(path);
    if (info.isDir() && !hasPackageSuffix(path)) {
        setDirectory(path);
        return;
    }
    if (m_purpose == Purpose::open) {
        if (!info.isDir())
            return;
    } else if (!hasPackageSuffix(path)) {
        path += QLatin1Char('.') + packageSuffix;
    }
    choose(path);
}

void PackageFileDialog::choose(const QString &path)
{
    const QString chosen = QFileInfo(path).absoluteFilePath();
    rememberChosenPath(chosen);
    QDialog::accept();
    emit packageChosen(chosen);
}

void PackageFileDialog::takeEnteredPackage(const QString &directory)
{
    // Double-clicking a package enters it like any folder; take it instead,
    // and leave the dialog where the package lies for the next time.
    if (!hasPackageSuffix(directory) || !isVisible())
        return;
    setDirectory(QFileInfo(directory).absolutePath());
    choose(directory);
}

} // namespace kestova
