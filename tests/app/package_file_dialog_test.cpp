#include "app/package_file_dialog.h"

#include "app_fixture.h"

#include <QDir>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::testing;

namespace {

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
    open.selectFile(plain);
    open.accept();
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(QDir(open.directory()).absolutePath(), QDir(plain).absolutePath());
    // Double-clicking a package would enter it; the dialog takes it instead.
    open.setDirectory(folder.path());
    auto *list = open.findChild<QListView *>(QStringLiteral("listView"));
    ASSERT_TRUE(list);
    QModelIndex entry;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row) {
            const QModelIndex index = list->model()->index(row, 0, root);
            if (index.data().toString() == QStringLiteral("Talk.kestova"))
                entry = index;
        }
        return entry.isValid();
    }));
    list->scrollTo(entry);
    const QPoint centre = list->visualRect(entry).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().first().toString(), deck);
    EXPECT_EQ(open.result(), QDialog::Accepted);

    PackageFileDialog save(PackageFileDialog::Purpose::saveAs, nullptr, QStringLiteral("Untitled"));
    QSignalSpy saveChosen(&save, &PackageFileDialog::packageChosen);
    save.setDirectory(folder.path());
    save.show();
    save.selectFile(QStringLiteral("Keynote"));
    save.accept();
    ASSERT_EQ(saveChosen.size(), 1);
    EXPECT_EQ(saveChosen.first().first().toString(),
              QDir(folder.path()).filePath(QStringLiteral("Keynote.kestova")));
}

TEST(PackageFileDialog, ADecksTitleMakesAPackageName)
{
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
        EXPECT_LE((name + QStringLiteral(".kestova")).toUtf8().size(), 255);
    }
}

} // namespace
