// Save As onto a deck package replaces only the package it checked and
// held: whatever else comes to stand at the target's name, or at the name
// of the Save As's own work, by the final swap is left where it was put,
// and the Save As fails in words.
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "save_fixture.h"

#include <QFileInfo>

#include <iterator>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// Every file and folder below `path`, named from there, with a digest of
// each file's bytes.
QStringList treeBelow(const QString &path)
{
    QStringList lines = treeText(path);
    for (QString &line : lines)
        line = line.mid(path.size());
    return lines;
}

} // namespace

// As the final step of a Save As onto `Target.kestova` begins, or just
// before its swap, the target is moved away and a folder of the user's or a
// link is put at its name (as a sync program, or another program of the
// user's, may), or a link is put at the name of the Save As's work: the
// Save As fails, says why, and leaves each of them where it was put, the
// target moved away as it was, and nothing of anybody's under a hidden
// name; also where the file system cannot swap two names in one step.
TEST_F(SaveSafetyTest, ASaveAsReplacesOnlyThePackageItChecked)
{
    const QString somethingElse =
        QStringLiteral("The document could not be saved at “%1”: something else was put there "
                       "meanwhile, and it is left as it is.");
    const QString movedAway = QStringLiteral(
        "The document could not be saved at “%1”. What the save wrote was moved away meanwhile.");
    enum class Put { folder, linkToAPackage, linkAtTheWork };
    struct Case
    {
        const char *name;
        Put put;
        QString message;
    };
    const QList<Case> cases{
        {"a folder of the user's at the target's name", Put::folder, somethingElse},
        {"a link to another package at the target's name", Put::linkToAPackage, somethingElse},
        {"a link to another package at the name of the work", Put::linkAtTheWork, movedAway},
    };
    // The step at whose start the names change: the final one, or its swap.
    const QList<std::pair<DiskStep, const char *>> moments{{DiskStep::place, "as it begins"},
                                                           {DiskStep::exchange, "before the swap"}};
    for (const bool exchange : {true, false}) {
        for (const auto &[moment, when] : moments) {
            for (qsizetype i = 0; i < cases.size(); ++i) {
                const Case &test = cases[i];
                SCOPED_TRACE(std::string(test.name) + ", " + when +
                             (exchange ? "" : ", no swapping"));
                const QString root =
                    path(QStringLiteral("%1-%2-%3").arg(exchange).arg(int(moment)).arg(i));
                ASSERT_TRUE(QDir().mkpath(root));
                Deck deck = newDeck();
                deck.slides = {imageSlide(m_red)};
                const QString source = saveNew(deck, root + "/Source.kestova");
                Deck old = newDeck();
                old.title = QStringLiteral("Old");
                old.slides = {imageSlide(m_blue)};
                const QString target = saveNew(old, root + "/Target.kestova");
                writeFile(target + "/notes.txt", "the old package's");
                const QString other = saveNew(old, root + "/Other.kestova");
                const QStringList targetBefore = treeBelow(target);
                const QStringList otherBefore = treeBelow(other);
                const QString moved = root + "/Target-moved.kestova";
                auto document = open(source);
                ASSERT_TRUE(document);
                retitle(*document, "Copied");

                QString work;
                bool put = false;
                injectDiskFault([&, moment = moment](DiskStep step, const QString &at) {
                    const int swapping = step == DiskStep::exchange && !exchange ? EINVAL : 0;
                    if (step != moment || !at.endsWith("/Target.kestova") ||
                        std::exchange(put, true)) {
                        return swapping;
                    }
                    if (test.put == Put::linkAtTheWork) {
                        const QStringList names =
                            namesStarting(root, ".kestova-saving-Target.kestova-");
                        EXPECT_EQ(names.size(), 1);
                        work = root + '/' + names.value(0);
                        EXPECT_TRUE(QDir().rename(work, work + "-moved"));
                        EXPECT_TRUE(QFile::link(other, work));
                        return swapping;
                    }
                    EXPECT_TRUE(QDir().rename(target, moved));
                    if (test.put == Put::folder) {
                        EXPECT_TRUE(QDir().mkpath(target));
                        writeFile(target + "/thesis.txt", "thesis");
                    } else {
                        EXPECT_TRUE(QFile::link(other, target));
                    }
                    return swapping;
                });
                const auto error = document->saveAs(target);
                injectDiskFault({});
                ASSERT_TRUE(put);

                ASSERT_TRUE(error) << "saved";
                EXPECT_EQ(error->message, test.message.arg(target));
                EXPECT_EQ(document->path(), source);
                EXPECT_TRUE(document->isModified());
                EXPECT_EQ(treeBelow(other), otherBefore);
                switch (test.put) {
                case Put::folder:
                    EXPECT_FALSE(QFileInfo(target).isSymLink());
                    EXPECT_EQ(entries(target), QStringList{"thesis.txt"});
                    EXPECT_EQ(readFile(target + "/thesis.txt"), QByteArray("thesis"));
                    EXPECT_EQ(treeBelow(moved), targetBefore);
                    break;
                case Put::linkToAPackage:
                    EXPECT_EQ(QFileInfo(target).symLinkTarget(), other);
                    EXPECT_EQ(treeBelow(moved), targetBefore);
                    break;
                case Put::linkAtTheWork:
                    EXPECT_EQ(treeBelow(target), targetBefore);
                    EXPECT_EQ(QFileInfo(work).symLinkTarget(), other);
                    break;
                }
                // Only what the test put at a hidden name is there.
                QStringList hidden = namesStarting(root, ".kestova-");
                if (!work.isEmpty()) {
                    hidden.removeAll(QFileInfo(work).fileName());
                    hidden.removeAll(QFileInfo(work).fileName() + "-moved");
                }
                EXPECT_EQ(hidden, QStringList());

                // Asked again, the Save As replaces what stands there now, if
                // it is a deck package.
                const auto again = document->saveAs(target);
                if (test.put == Put::folder) {
                    ASSERT_TRUE(again);
                    EXPECT_EQ(again->message, QStringLiteral("“Target.kestova” can’t be replaced "
                                                             "because it isn’t a deck package."));
                } else {
                    ASSERT_FALSE(again) << again->message.toStdString();
                    EXPECT_EQ(open(target)->deck().title, QStringLiteral("Copied"));
                }
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

// Where the file system cannot swap two names in one step, the package a
// Save As replaces steps aside first; a folder of the user's put at its
// name just then stays there, and the package set aside, which cannot go
// back, is named where it is, whole.
TEST_F(SaveSafetyTest, APackageASaveAsCannotPutBackIsNamedWhereItIs)
{
    const QString source = saveNew(newDeck(), path("Source.kestova"));
    Deck old = newDeck();
    old.title = QStringLiteral("Old");
    const QString target = saveNew(old, path("Target.kestova"));
    writeFile(target + "/notes.txt", "the old package's");
    const QStringList targetBefore = treeBelow(target);
    auto document = open(source);
    ASSERT_TRUE(document);

    bool put = false;
    injectDiskFault([&](DiskStep step, const QString &at) {
        if (step == DiskStep::exchange)
            return EINVAL;
        if (step == DiskStep::rename && at.endsWith("/Target.kestova") &&
            !std::exchange(put, true)) {
            EXPECT_FALSE(QFileInfo::exists(target)) << "the package did not step aside";
            EXPECT_TRUE(QDir().mkpath(target));
            writeFile(target + "/thesis.txt", "thesis");
        }
        return 0;
    });
    const auto error = document->saveAs(target);
    injectDiskFault({});
    ASSERT_TRUE(put);

    ASSERT_TRUE(error) << "saved";
    const QStringList aside = namesStarting(m_dir.path(), ".kestova-aside-Target.kestova-");
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(error->message,
              QStringLiteral("The document could not be saved at “%1”: something else was put "
                             "there meanwhile. What stood there could not be put back: it is in "
                             "“%2”.")
                  .arg(target, path(aside[0])));
    EXPECT_EQ(treeBelow(path(aside[0])), targetBefore);
    EXPECT_EQ(entries(target), QStringList{"thesis.txt"});
    EXPECT_EQ(sorted(entries(m_dir.path())),
              sorted({"Source.kestova", "Target.kestova", aside[0]}));

    // The package set aside stays where it is named while the folder stands
    // at its place.
    ASSERT_TRUE(document->saveAs(target));
    EXPECT_EQ(treeBelow(path(aside[0])), targetBefore);
}

// A Save As to a name where nothing stands yet puts there only the package
// it wrote: a link to another package put at the name of its work, as its
// final step begins or just before it moves the work into place, is left
// where it was put, the Save As fails, and nothing stands at the name.
TEST_F(SaveSafetyTest, ASaveAsToANewNamePutsThereOnlyWhatItWrote)
{
    for (const DiskStep moment : {DiskStep::place, DiskStep::rename}) {
        SCOPED_TRACE(moment == DiskStep::place ? "as the final step begins" : "before the move");
        const QString root = path(QString::number(int(moment)));
        ASSERT_TRUE(QDir().mkpath(root));
        const QString source = saveNew(newDeck(), root + "/Source.kestova");
        Deck old = newDeck();
        old.title = QStringLiteral("Other");
        const QString other = saveNew(old, root + "/Other.kestova");
        const QStringList otherBefore = treeBelow(other);
        auto document = open(source);
        ASSERT_TRUE(document);
        retitle(*document, "Copied");

        const QString target = root + "/Target.kestova";
        QString work;
        injectDiskFault([&](DiskStep step, const QString &at) {
            if (step != moment || !at.endsWith("/Target.kestova") || !work.isEmpty())
                return 0;
            const QStringList names = namesStarting(root, ".kestova-saving-Target.kestova-");
            EXPECT_EQ(names.size(), 1);
            work = root + '/' + names.value(0);
            EXPECT_TRUE(QDir().rename(work, work + "-moved"));
            EXPECT_TRUE(QFile::link(other, work));
            return 0;
        });
        const auto error = document->saveAs(target);
        injectDiskFault({});
        ASSERT_FALSE(work.isEmpty());

        EXPECT_TRUE(error) << "saved";
        EXPECT_FALSE(QFileInfo(target).exists() || QFileInfo(target).isSymLink())
            << QFileInfo(target).symLinkTarget().toStdString();
        EXPECT_EQ(QFileInfo(work).symLinkTarget(), other);
        EXPECT_EQ(treeBelow(other), otherBefore);
        EXPECT_EQ(document->path(), source);
        EXPECT_TRUE(document->isModified());
    }
}

// Where the package a Save As wrote cannot be moved into its place (the disk
// fails the move), with or without a one-step swap, onto a package or a
// new name, the Save As fails in words, and what stood at the place stands
// there as it was.
TEST_F(SaveSafetyTest, ASaveAsWhosePackageCannotBePutInPlaceSaysSo)
{
    struct Case
    {
        const char *name;
        bool replacing;
        // The step that puts the package written in its place.
        DiskStep step;
        bool swaps;
    };
    const Case cases[] = {
        {"onto a package, swapped", true, DiskStep::exchange, true},
        {"onto a package, without a swap", true, DiskStep::rename, false},
        {"onto a new name", false, DiskStep::rename, true},
    };
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString root = path(QStringLiteral("put-%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(root));
        const QString source = saveNew(newDeck(), root + "/Source.kestova");
        const QString target = root + "/Target.kestova";
        if (test.replacing) {
            Deck old = newDeck();
            old.title = QStringLiteral("Old");
            saveNew(old, target);
            writeFile(target + "/notes.txt", "the old package's");
        }
        const QStringList before = treeText(root);
        auto document = open(source);
        ASSERT_TRUE(document);
        retitle(*document, "Copied");

        bool failed = false;
        injectDiskFault([&](DiskStep step, const QString &at) {
            if (step == DiskStep::exchange && !test.swaps)
                return EINVAL;
            if (step != test.step || !at.endsWith("/Target.kestova") || std::exchange(failed, true))
                return 0;
            return EIO;
        });
        const auto error = document->saveAs(target);
        injectDiskFault({});
        ASSERT_TRUE(failed);

        ASSERT_TRUE(error) << "saved";
        EXPECT_FALSE(error->message.isEmpty());
        EXPECT_EQ(treeText(root), before);
        EXPECT_EQ(document->path(), source);
        EXPECT_TRUE(document->isModified());
    }
}
