#pragma once

#include <QFileDialog>

namespace kestova {

// Qt's own file dialog, made to take a deck package (a "*.kestova" folder)
// as a whole: choosing or double-clicking a package picks it instead of
// entering it. Other folders are entered as usual. Shown window-modal with
// open(); `packageChosen` reports the pick.
class PackageFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    enum class Purpose { open, saveAs };

    static inline const QString packageSuffix = QStringLiteral("kestova");

    // `suggestedName` is the name offered for saving, without the suffix.
    // The dialog opens beside the package at `deckPath`, the deck it is
    // asked from, when it has one; else where the user last chose a file.
    PackageFileDialog(Purpose purpose, QWidget *parent, const QString &suggestedName = QString(),
                      const QString &deckPath = QString());

    Purpose purpose() const { return m_purpose; }

public slots:
    void accept() override;

signals:
    void packageChosen(const QString &path);

private:
    void keepTheSaveButtonSayingSave();
    void choose(const QString &path);
    void takeEnteredPackage(const QString &directory);

    Purpose m_purpose;
};

// A folder ending in ".kestova", the form a package's name takes.
bool hasPackageSuffix(const QString &path);

// A package name, without the suffix, made of a deck's title: one line, no
// slash, not hidden, short enough for the file system; empty where the title
// leaves nothing.
QString packageNameFromTitle(const QString &title);

} // namespace kestova
