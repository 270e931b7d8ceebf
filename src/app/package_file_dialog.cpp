#include "package_file_dialog.h"

#include "model/bidi_text.h"
#include "ui/file_dialog_folder.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTextBoundaryFinder>

namespace kestova {

namespace {

// The longest name most Linux file systems take, in bytes.
constexpr qsizetype longestFileName = 255;

} // namespace

QString packageNameFromTitle(const QString &title)
{
    QString name = withoutBidiControls(title);
    for (QChar &character : name) {
        if (character == QLatin1Char('/'))
            character = QLatin1Char('-');
        else if (character.category() == QChar::Other_Control)
            character = QLatin1Char(' ');
    }
    name = name.simplified();
    while (name.startsWith(QLatin1Char('.')))
        name = name.mid(1).trimmed();
    // Cut between characters as the user sees them.
    const qsizetype room = longestFileName - 1 - PackageFileDialog::packageSuffix.size();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    graphemes.toEnd();
    while (name.toUtf8().size() > room && graphemes.toPreviousBoundary() > 0)
        name.truncate(graphemes.position());
    return name.trimmed();
}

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
        keepTheSaveButtonSayingSave();
        selectFile(suggestedName);
    }
    connect(this, &QFileDialog::directoryEntered, this, &PackageFileDialog::takeEnteredPackage);
}

void PackageFileDialog::keepTheSaveButtonSayingSave()
{
    // Qt calls the button Open while a folder is chosen or named, and a
    // package is a folder: offered again by Save As, it would read Open
    // though the dialog saves into it. A plain folder is entered instead, as
    // in the save dialogs of other desktops, under a button that still reads
    // Save.
    auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QPushButton *save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *list = findChild<QListView *>(QStringLiteral("listView"));
    if (!save || !name || !list)
        return;
    const auto saySave = [save] { save->setText(QFileDialog::tr("&Save")); };
    // Qt names the button anew on each of these, just before this hears of it.
    connect(name, &QLineEdit::textChanged, save, saySave);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, save, saySave);
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, save, saySave);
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
