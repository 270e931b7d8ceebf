// Links put where a package has a folder of its own, and at the package's
// own name: a save never writes, prunes or removes through them.
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "save_fixture.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// The folder of images the package `package` holds itself: its own, or the
// one that a link took the place of.
QString realMedia(const QString &package)
{
    return QFileInfo(package + "/media").isSymLink() ? package + "/media-moved"
                                                     : package + "/media";
}

} // namespace

// At whichever step of a save one of the package's folders (its images, its
// previews, the save's own work folder, a folder of the user's with a page
// the save puts back) is moved away and a link to the same folder of
// another package is put at its name, the other package loses and gains
// nothing; a save that says it saved leaves every image its deck names in
// the package's own images folder. The same for the work folder of a Save
// As, which becomes the new package; and the same where the file system
// cannot swap two names in one step.
TEST_F(SaveSafetyTest, ALinkAtAnyFolderOfAPackageTakesTheSaveNowhereElse)
{
    const QByteArray green = imageBytes(Qt::green);
    const QString pristine = path("pristine");
    ASSERT_TRUE(QDir().mkpath(pristine));
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red), imageSlide(m_blue), newSlide(SlideLayout::web)};
    deck.slides[2].url = StoredUrl(QUrl(QStringLiteral("file:page/index.html")));
    // Both hold the image the save drops, under its name, and a page.
    for (const QString &name : {QStringLiteral("Talk.kestova"), QStringLiteral("Other.kestova")}) {
        const QString package = saveNew(deck, pristine + '/' + name);
        ASSERT_TRUE(QDir().mkpath(package + "/page"));
        writeFile(package + "/page/index.html", name.toUtf8());
    }

    struct Case
    {
        const char *name;
        bool saveAs;
        // The name of the folder in the package, or the start of the name
        // of the work folder beside the package or in it.
        QString folder;
    };
    const QList<Case> cases{
        {"the images", false, "media"},
        {"the previews", false, "QuickLook"},
        {"a folder of the user's", false, "page"},
        {"the work folder", false, ".kestova-saving-deck.json-"},
        {"the work folder of a Save As", true, ".kestova-saving-Copy.kestova-"},
    };
    for (const bool exchange : {true, false}) {
        for (const Case &test : cases) {
            bool reached = true;
            for (int step = 1; reached; ++step) {
                SCOPED_TRACE(std::string(test.name) + (exchange ? "" : ", no swapping") +
                             ", step " + std::to_string(step));
                const QString root = path(
                    QStringLiteral("%1-%2-%3").arg(exchange).arg(&test - cases.data()).arg(step));
                ASSERT_EQ(QProcess::execute("cp", {"-a", pristine, root}), 0);
                const QString talk = root + "/Talk.kestova";
                const QString other = root + "/Other.kestova";
                const QString target = test.saveAs ? root + "/Copy.kestova" : talk;
                const QStringList otherBefore = treeText(other);
                auto document = open(talk);
                ASSERT_TRUE(document);
                Deck edited = document->deck();
                edited.slides[1] = imageSlide(green);
                document->setDeck(edited);
                // The page goes, for the save to put back from the bytes held.
                ASSERT_TRUE(QFile::remove(talk + "/page/index.html"));

                reached = false;
                int steps = 0;
                // The deck.json of an in-place save is put in place: the
                // steps that do so have been seen, and one since.
                bool deckSeen = false;
                bool deckPlaced = false;
                bool beforeTheDeck = false;
                injectDiskFault([&](DiskStep at, const QString &where) {
                    const int swapping = at == DiskStep::exchange && !exchange ? EINVAL : 0;
                    const bool deckStep = at != DiskStep::write && where.endsWith("/deck.json");
                    deckPlaced = deckPlaced || (deckSeen && !deckStep);
                    deckSeen = deckSeen || deckStep;
                    if (++steps != step)
                        return swapping;
                    reached = true;
                    beforeTheDeck = !deckPlaced;
                    const QString in = test.saveAs ? root : talk;
                    const QStringList names = namesStarting(in, test.folder);
                    if (!names.isEmpty()) {
                        const QString folder = in + '/' + names.first();
                        const QString otherFolder =
                            test.folder.startsWith('.') ? other : other + '/' + test.folder;
                        EXPECT_TRUE(QDir().rename(folder, folder + "-moved"));
                        EXPECT_TRUE(QFile::link(otherFolder, folder));
                    }
                    return swapping;
                });
                const auto error = document->saveAs(target);
                injectDiskFault({});

                EXPECT_EQ(treeText(other), otherBefore);
                // A link put at the images folder until the deck is in its
                // place fails the save, or is replaced by a folder that
                // holds every image the deck names.
                if (!error && !test.saveAs && test.folder == "media" && beforeTheDeck) {
                    EXPECT_FALSE(QFileInfo(talk + "/media").isSymLink())
                        << "saved with the images in the folder moved away";
                    expectEveryNamedImagePresent(talk);
                }
                if (!error && test.saveAs) {
                    EXPECT_FALSE(QFileInfo(target).isSymLink());
                    expectEveryNamedImagePresent(target);
                } else if (!error) {
                    expectEveryNamedImagePresent(talk, realMedia(talk));
                }
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

// A package opened as a folder has become a link to another package by
// the time of the save: neither a save nor a Save As onto its name writes
// through it, and the user is told why. A package opened through a link
// keeps being saved through it.
TEST_F(SaveSafetyTest, APackageOpenedAsAFolderIsNeverFollowedThroughALinkPutAtItsName)
{
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red), imageSlide(m_blue)};
    const QString talk = saveNew(deck, path("Talk.kestova"));
    ASSERT_TRUE(QDir().mkpath(path("Private")));
    Deck mine = newDeck();
    mine.title = QStringLiteral("Mine");
    mine.slides = {imageSlide(m_red), imageSlide(m_blue), imageSlide(imageBytes(Qt::green)),
                   imageSlide(imageBytes(Qt::yellow))};
    const QString minePath = saveNew(mine, path("Private/Mine.kestova"));
    writeFile(minePath + "/notes.txt", "mine");

    auto document = open(talk);
    ASSERT_TRUE(document);
    Deck edited = document->deck();
    edited.title = QStringLiteral("Talk");
    edited.slides.removeLast();
    document->setDeck(edited);
    ASSERT_TRUE(QDir().rename(talk, path("Talk-moved.kestova")));
    ASSERT_TRUE(QFile::link(minePath, talk));
    const QStringList mineBefore = treeText(minePath);

    for (const QString &target : {talk, talk + "/", path("Private/../Talk.kestova")}) {
        SCOPED_TRACE(target.toStdString());
        const auto error = document->saveAs(target);
        ASSERT_TRUE(error) << "saved through the link";
        EXPECT_EQ(error->message,
                  QStringLiteral("The deck could not be saved: “Talk.kestova” has been replaced "
                                 "by a link since it was opened, and nothing is saved through "
                                 "it. Use Save As to save the deck elsewhere."));
        EXPECT_EQ(treeText(minePath), mineBefore);
        EXPECT_TRUE(QFileInfo(talk).isSymLink());
        EXPECT_TRUE(document->isModified());
    }
    ASSERT_FALSE(document->saveAs(path("Elsewhere.kestova")));
    EXPECT_EQ(open(path("Elsewhere.kestova"))->deck().title, QStringLiteral("Talk"));
    EXPECT_EQ(treeText(minePath), mineBefore);

    // Opened through the link, the package is saved through it.
    auto throughLink = open(talk);
    ASSERT_TRUE(throughLink);
    retitle(*throughLink, "Saved through the link");
    ASSERT_FALSE(throughLink->save());
    EXPECT_EQ(open(minePath)->deck().title, QStringLiteral("Saved through the link"));
    EXPECT_EQ(readFile(minePath + "/notes.txt"), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo(talk).isSymLink());

    // The package the link leads to is gone: the save says so, and makes
    // nothing at either name.
    ASSERT_TRUE(QDir(minePath).removeRecursively());
    retitle(*throughLink, "Saved after the package went");
    const auto error = throughLink->save();
    ASSERT_TRUE(error) << "saved through a link that leads nowhere";
    EXPECT_EQ(error->message,
              QStringLiteral("The deck could not be saved: the package that “Talk.kestova” "
                             "leads to is gone. Use Save As to save the deck elsewhere."));
    EXPECT_TRUE(QFileInfo(talk).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(minePath));
    EXPECT_TRUE(throughLink->isModified());
}

// A package opened through a link whose way the user may no longer follow
// (a folder on it now closed to others) is not said to be gone: the save
// says that it cannot be reached, and why, and changes nothing. Run by
// another program, as an ordinary user, since permissions do not stop root.
TEST_F(SaveSafetyTest, APackageALinkLeadsToThatCannotBeReachedIsSaidSo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "closing a folder to another user needs root";
    ASSERT_TRUE(QDir().mkpath(path("Private")));
    const QString mine = saveNew(newDeck(), path("Private/Mine.kestova"));
    const QString link = path("Talk.kestova");
    ASSERT_TRUE(QFile::link(mine, link));
    QProcess program;
    runAsAnotherUser(program);
    program.start(QStringLiteral(SAVE_LOOP_PROGRAM), {"--wait-to-start", "--saves", "1", link});
    ASSERT_TRUE(waitForLine(program, "paused"));
    const QByteArray closed = QFile::encodeName(path("Private"));
    ASSERT_EQ(::chown(closed.constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(closed.constData(), 0700), 0);
    const QStringList before = treeText(mine);
    program.write("\n");
    ASSERT_TRUE(program.waitForFinished(test::expectedWaitMs));
    EXPECT_EQ(program.exitCode(), 4);
    // Only the last line: the program's own, after what Qt may say.
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardError().trimmed()).split('\n').last(),
              QStringLiteral("The deck could not be saved: the package that “Talk.kestova” leads "
                             "to cannot be reached. You don’t have permission. Use Save As to "
                             "save the deck elsewhere."));
    EXPECT_EQ(treeText(mine), before);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}
