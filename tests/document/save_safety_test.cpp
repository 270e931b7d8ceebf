// Saving and opening under faults: Save As onto awkward targets, packages
// that change behind the document's back, unreadable and oversized files,
// concurrent saves and a full disk.
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "document/media_store.h"
#include "document/slide_render_cache.h"
#include "model/deck_json.h"
#include "save_fixture.h"
#include "support/picture_checks.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// A PNG of noise, which does not compress: about `side` × `side` × 3 bytes.
QByteArray noiseImage(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000);
    }
    return test::pngBytes(image);
}

} // namespace

TEST_F(SaveSafetyTest, SaveAsOntoItsOwnPackageSpelledAnotherWaySavesInPlace)
{
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red)};
    const QString package = saveNew(deck, path("Deck.kestova"));
    writeFile(package + "/notes.txt", "mine");
    ASSERT_TRUE(QFile::link(package, path("Link.kestova")));
    ASSERT_TRUE(QDir().mkpath(path("sub")));
    auto document = open(package);
    ASSERT_TRUE(document);

    for (const QString &spelling : {package + "/", package + "/.", path("sub/../Deck.kestova"),
                                    path("Link.kestova"), path("Link.kestova/")}) {
        SCOPED_TRACE(spelling.toStdString());
        retitle(*document, spelling);
        const auto error = document->saveAs(spelling);
        ASSERT_FALSE(error) << error->message.toStdString();
        EXPECT_EQ(document->path(), package);
        auto reopened = open(package);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->deck().title, spelling);
        EXPECT_EQ(reopened->deck().slides[0].imageData, m_red);
        EXPECT_EQ(readFile(package + "/notes.txt"), QByteArray("mine"));
        EXPECT_TRUE(QFileInfo(path("Link.kestova")).isSymLink());
        EXPECT_EQ(entries(m_dir.path()), QStringList({"Deck.kestova", "Link.kestova", "sub"}));
    }
}

TEST_F(SaveSafetyTest, SaveAsReplacesADeckPackageAndOnlyADeckPackage)
{
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red)};
    const QString source = saveNew(deck, path("Source.kestova"));
    writeFile(source + "/notes.txt", "carried along");
    Deck other = newDeck();
    other.title = QStringLiteral("Old");
    other.slides = {imageSlide(m_blue)};
    const QString old = saveNew(other, path("Old.kestova"));
    writeFile(old + "/old-only.txt", "replaced with the rest");
    ASSERT_TRUE(QFile::link(old, path("OldLink.kestova")));

    // Anything but a deck package is refused and left exactly as it was,
    // and so is the folder that holds the document's own package.
    ASSERT_TRUE(QDir().mkpath(path("Folder/inner")));
    writeFile(path("Folder/a.txt"), "a");
    writeFile(path("Folder/inner/b.txt"), "b");
    writeFile(path("Plain.kestova"), "a plain file");
    ASSERT_TRUE(QDir().mkpath(path("Fake.kestova/deck.json")));
    const QString holder = path("Holder");
    ASSERT_TRUE(QDir().mkpath(holder));
    const QString inner = saveNew(newDeck(), holder + "/Inner.kestova");

    auto document = open(source);
    ASSERT_TRUE(document);
    auto innerDocument = open(inner);
    ASSERT_TRUE(innerDocument);
    const std::vector<std::pair<DeckDocument *, QString>> refused{
        {document.get(), path("Folder")},
        {document.get(), path("Folder/")},
        {document.get(), path("Plain.kestova")},
        {document.get(), path("Fake.kestova")},
        {innerDocument.get(), holder},
        {innerDocument.get(), m_dir.path()},
        {document.get(), source + "/media/Inside.kestova"},
    };
    for (const auto &[refusing, target] : refused) {
        SCOPED_TRACE(target.toStdString());
        const QStringList before = treeText(m_dir.path());
        const QString pathBefore = refusing->path();
        const auto error = refusing->saveAs(target);
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->message.isEmpty());
        EXPECT_EQ(treeText(m_dir.path()), before);
        EXPECT_EQ(refusing->path(), pathBefore);
    }

    // A deck package is replaced whole, also through a link to it, which
    // stays a link.
    for (const QString &target : {old, path("OldLink.kestova")}) {
        SCOPED_TRACE(target.toStdString());
        retitle(*document, target);
        const auto error = document->saveAs(target);
        ASSERT_FALSE(error) << error->message.toStdString();
        EXPECT_EQ(document->path(), target);
        EXPECT_EQ(open(old)->deck().title, target);
        EXPECT_EQ(open(old)->deck().slides[0].imageData, m_red);
        EXPECT_EQ(entries(old), QStringList({"QuickLook", "deck.json", "media", "notes.txt"}));
        EXPECT_EQ(entries(old + "/media"), QStringList{mediaFileName(m_red)});
        EXPECT_TRUE(QFileInfo(path("OldLink.kestova")).isSymLink());
        EXPECT_EQ(entries(m_dir.path()),
                  QStringList({"Fake.kestova", "Folder", "Holder", "Old.kestova", "OldLink.kestova",
                               "Plain.kestova", "Source.kestova"}));
        // Back to the source for the next target.
        ASSERT_FALSE(document->saveAs(source));
    }
}

// The package went away or changed while the document was open: every
// image is still in memory, so saving works and writes them from there.
TEST_F(SaveSafetyTest, APackageMovedDeletedOrChangedWhileOpenStillSaves)
{
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red), imageSlide(m_blue)};
    const QString package = saveNew(deck, path("Deck.kestova"));
    writeFile(package + "/notes.txt", "mine");
    auto document = open(package);
    ASSERT_TRUE(document);
    const QString redFile = mediaFileName(m_red);

    ASSERT_TRUE(QDir().rename(package, path("Moved.kestova")));
    retitle(*document, "After the move");
    auto error = document->save();
    ASSERT_FALSE(error) << error->message.toStdString();
    EXPECT_EQ(open(package)->deck().slides[1].imageData, m_blue);
    expectEveryNamedImagePresent(package);

    removeFromDisk(package);
    removeFromDisk(path("Moved.kestova"));
    retitle(*document, "After the deletion");
    error = document->saveAs(path("Elsewhere.kestova"));
    ASSERT_FALSE(error) << error->message.toStdString();
    const QString elsewhere = path("Elsewhere.kestova");
    EXPECT_EQ(open(elsewhere)->deck().slides[0].imageData, m_red);
    expectEveryNamedImagePresent(elsewhere);
    EXPECT_EQ(entries(m_dir.path()), QStringList{"Elsewhere.kestova"});

    // A media file overwritten or removed behind the document's back is
    // written again from the bytes the document holds.
    writeFile(elsewhere + "/media/" + redFile, "overwritten");
    removeFromDisk(elsewhere + "/media/" + mediaFileName(m_blue));
    retitle(*document, "After the change");
    error = document->save();
    ASSERT_FALSE(error) << error->message.toStdString();
    expectEveryNamedImagePresent(elsewhere);
    EXPECT_EQ(open(elsewhere)->deck().slides[1].imageData, m_blue);
}

namespace {

// Opens a package whose media file `name` cannot be read: the deck keeps
// naming it, the user is told, and saving never deletes it.
void expectUnreadableImageKept(const QString &package, const QString &name)
{
    const QString file = package + "/media/" + name;
    const auto sizeBefore = QFileInfo(file).size();
    PackageError error;
    auto document = DeckDocument::open(package, &error);
    ASSERT_TRUE(document) << error.message.toStdString();
    EXPECT_EQ(document->unreadableMedia(), QStringList{name});
    EXPECT_TRUE(unreadableMediaWarning(document->unreadableMedia()).contains(name));
    EXPECT_TRUE(unreadableMediaWarning({}).isEmpty());
    EXPECT_TRUE(unreadableMediaWarning({name, "other.png"}).contains("2 images"));
    EXPECT_FALSE(document->deck().slides[0].imageData);
    EXPECT_EQ(document->deck().slides[0].imageFile, name);

    // Save twice: the file stays, and the deck.json goes on naming it. The
    // image no slide uses any more goes as usual.
    for (int round = 0; round < 2; ++round) {
        Deck edited = document->deck();
        edited.title = QStringLiteral("Saved %1").arg(round);
        if (edited.slides.size() > 1)
            edited.slides.removeLast();
        document->setDeck(edited);
        ASSERT_FALSE(document->save());
        EXPECT_EQ(QFileInfo(file).size(), sizeBefore);
        const auto stored = readDeck(readFile(package + "/deck.json"));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->slides[0].imageFile, name);
        EXPECT_EQ(entries(package + "/media"), QStringList{name});
    }
}

} // namespace

TEST_F(SaveSafetyTest, AMediaFileTooLargeToReadIsKeptAndReported)
{
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red), imageSlide(m_blue)};
    const QString package = saveNew(deck, path("Deck.kestova"));
    const QString name = mediaFileName(m_red);
    // Sparse: no disk space used.
    ASSERT_TRUE(QFile::resize(package + "/media/" + name, maximumMediaFileBytes + 1));
    expectUnreadableImageKept(package, name);
}

// Run by another program, as an ordinary user where the test runs as root
// (whom permissions do not stop): the file it may not read is reported and
// kept by its save.
TEST_F(SaveSafetyTest, AMediaFileWithoutReadPermissionIsKeptAndReported)
{
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red), imageSlide(m_blue)};
    const QString package = saveNew(deck, path("Deck.kestova"));
    const QString name = mediaFileName(m_red);
    const QString file = package + "/media/" + name;

    QProcess program;
    runAsAnotherUser(program);
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
    program.start(QStringLiteral(OPEN_SAVE_PROGRAM), {package});
    ASSERT_TRUE(program.waitForFinished(test::expectedWaitMs));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.readAllStandardOutput(), name.toUtf8() + '\n');

    const auto stored = readDeck(readFile(package + "/deck.json"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, QStringLiteral("Saved by another program"));
    EXPECT_EQ(stored->slides[0].imageFile, name);
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readFile(file), m_red);
}

// An image whose file is missing (a sync not yet done) or is a link (as an
// annex tool keeps its files) keeps its name through opening and saving:
// its slide shows no image, nothing is read through the link (nor told of
// as an image that could not be read), and a link is
// never pruned, also once no slide names it. A Save As says that its copy
// lacks the image, by its name. Once the file is back, as a file, its slide shows it.
TEST_F(SaveSafetyTest, AnImageWhoseFileIsMissingOrALinkKeepsItsName)
{
    const QByteArray green = imageBytes(Qt::green);
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red), imageSlide(m_blue), imageSlide(green)};
    deck.slides[1].imageName = QStringLiteral("chart.png");
    const QString talk = saveNew(deck, path("Talk.kestova"));
    const QString name = mediaFileName(m_blue);
    const QString file = talk + "/media/" + name;
    const QString away = path("away.jpg");
    ASSERT_TRUE(QFile::rename(file, away));
    const QStringList names{mediaFileName(m_red), name, mediaFileName(green)};

    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "missing");
        if (link) {
            ASSERT_TRUE(QFile::link(away, file));
        }
        auto document = open(talk);
        ASSERT_TRUE(document);
        // Nothing was read, so nothing is told as unreadable.
        EXPECT_EQ(document->unreadableMedia(), QStringList());
        EXPECT_FALSE(document->deck().slides[1].imageData);
        EXPECT_EQ(document->deck().slides[1].imageFile, name);
        EXPECT_EQ(document->deck().slides[2].imageData, green);
        for (int round = 0; round < 2; ++round) {
            retitle(*document, QStringLiteral("Saved %1").arg(round));
            ASSERT_FALSE(document->save());
            const auto stored = readDeck(readFile(talk + "/deck.json"));
            ASSERT_TRUE(stored);
            for (qsizetype i = 0; i < names.size(); ++i)
                EXPECT_EQ(stored->slides[i].imageFile, names[i]) << i;
            EXPECT_EQ(QFileInfo(file).isSymLink(), link);
            EXPECT_EQ(readFile(away), m_blue);
        }

        QSignalSpy finished(document.get(), &DeckDocument::saveFinished);
        const QString copy = path(link ? "LinkCopy.kestova" : "MissingCopy.kestova");
        document->saveAsAsync(copy);
        document->waitForSave();
        ASSERT_EQ(finished.size(), 1);
        ASSERT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
        EXPECT_EQ(finished[0].value(3).toString(),
                  link ? QStringLiteral("The saved package lacks what is not a regular file "
                                        "(links and special files are never copied): the image "
                                        "“chart.png” of slide 2.")
                       : QStringLiteral("The saved package lacks what could not be found when the "
                                        "deck was saved: the image “chart.png” of slide 2."));
        const auto copied = readDeck(readFile(copy + "/deck.json"));
        ASSERT_TRUE(copied);
        EXPECT_EQ(copied->slides[1].imageFile, name);
        EXPECT_EQ(entries(copy + "/media"), sorted({names[0], names[2]}));
    }

    // Back as a file, the image shows again.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(away, file));
    {
        auto back = open(talk);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->deck().slides[1].imageData, m_blue);
        EXPECT_EQ(back->deck().slides[1].imageFile, name);
    }

    // A link at an image's name stays once no slide names it.
    ASSERT_TRUE(QFile::rename(file, away));
    ASSERT_TRUE(QFile::link(away, file));
    auto document = open(talk);
    ASSERT_TRUE(document);
    document->editSlide(
        document->deck().slides[1].id,
        [](Slide &slide) {
            slide.imageData.reset();
            slide.imageFile.reset();
        },
        "Remove Image");
    ASSERT_FALSE(document->save());
    EXPECT_FALSE(readDeck(readFile(talk + "/deck.json"))->slides[1].imageFile);
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_EQ(readFile(away), m_blue);
}

TEST_F(SaveSafetyTest, AnOversizedDeckFileIsRefusedWithAClearError)
{
    const QString package = saveNew(newDeck(), path("Deck.kestova"));
    // Sparse: 64 GiB that take no disk space.
    ASSERT_TRUE(QFile::resize(package + "/deck.json", qint64(64) * 1024 * 1024 * 1024));
    PackageError error;
    EXPECT_FALSE(DeckDocument::open(package, &error));
    EXPECT_TRUE(error.message.contains("too large")) << error.message.toStdString();
    EXPECT_TRUE(error.message.contains("deck.json")) << error.message.toStdString();
}

TEST_F(SaveSafetyTest, SlidesNamingOneFileShareOneCopyOfItsBytes)
{
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red), imageSlide(m_red), imageSlide(m_blue), imageSlide(m_red)};
    auto document = open(saveNew(deck, path("Deck.kestova")));
    ASSERT_TRUE(document);
    const QList<Slide> &slides = document->deck().slides;
    EXPECT_EQ(slides[0].imageData, m_red);
    EXPECT_TRUE(slides[0].imageData->isSharedWith(*slides[1].imageData));
    EXPECT_TRUE(slides[0].imageData->isSharedWith(*slides[3].imageData));
    EXPECT_FALSE(slides[0].imageData->isSharedWith(*slides[2].imageData));
}

// Two documents of one package saving at the same moment, each saving over
// the other's deck file on the user's word when asked: whichever comes
// last, its deck.json names only images that are there.
TEST_F(SaveSafetyTest, ConcurrentSavesOfOnePackageLeaveEveryNamedImage)
{
    const QString package = saveNew(newDeck(), path("Deck.kestova"));
    auto first = std::get<OpenedPackage>(readPackage(package));
    auto second = std::get<OpenedPackage>(readPackage(package));
    for (int round = 0; round < 12; ++round) {
        std::vector<std::thread> savers;
        std::atomic<int> failures = 0;
        for (OpenedPackage *opened : {&first, &second}) {
            Deck deck = opened->deck;
            const QColor color = QColor::fromRgb(QRandomGenerator::global()->generate());
            deck.slides = {imageSlide(imageBytes(color)), imageSlide(imageBytes(color, "JPG"))};
            savers.emplace_back([&failures, deck, opened, package] {
                auto result = savePackageAs(deck, package, package, &opened->package);
                for (auto *asked = std::get_if<PackageError>(&result); asked && asked->found;
                     asked = std::get_if<PackageError>(&result)) {
                    const FoundFolder found = *asked->found;
                    result = savePackageAs(deck, package, package, &opened->package, saveTurnWaitMs,
                                           true, &found);
                }
                if (auto *saved = std::get_if<SavedPackage>(&result))
                    opened->package = std::move(saved->package);
                else
                    ++failures;
            });
        }
        for (std::thread &saver : savers)
            saver.join();
        EXPECT_EQ(failures, 0);
        expectEveryNamedImagePresent(package);
    }
}

// Foreign files are kept by both kinds of save whatever their names: bytes
// that are not UTF-8, as long as a name may be, or like the names of a
// save's work.
TEST_F(SaveSafetyTest, SavingKeepsFilesWhateverTheirNames)
{
    const QString package = saveNew(newDeck(), path("Deck.kestova"));
    const QList<QByteArray> rawNames{"caf\xe9-\xff.txt", QByteArray(255, 'n')};
    for (const QByteArray &rawName : rawNames) {
        const QByteArray rawPath = QFile::encodeName(package) + '/' + rawName;
        const int fd = ::open(rawPath.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::write(fd, rawName.constData(), 4), 4);
        ::close(fd);
    }

    const QString lookAlike = "/.kestova-saving-drafts-2024decemberx/draft.txt";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(package + lookAlike).path()));
    writeFile(package + lookAlike, "draft");

    auto document = open(package);
    ASSERT_TRUE(document);
    retitle(*document, "In place");
    ASSERT_FALSE(document->save());
    const QString copy = path("Copy.kestova");
    const auto error = document->saveAs(copy);
    ASSERT_FALSE(error) << error->message.toStdString();
    for (const QString &where : {package, copy}) {
        EXPECT_EQ(readFile(where + lookAlike), QByteArray("draft")) << where.toStdString();
        for (const QByteArray &rawName : rawNames) {
            const QByteArray file = QFile::encodeName(where) + '/' + rawName;
            char buffer[8] = {};
            const int fd = ::open(file.constData(), O_RDONLY);
            ASSERT_GE(fd, 0) << where.toStdString() << ": " << rawName.left(8).toHex().constData();
            EXPECT_EQ(::read(fd, buffer, sizeof buffer), 4);
            ::close(fd);
            EXPECT_EQ(QByteArray(buffer), rawName.left(4));
        }
    }
}

// On a full disk every save fails in words and leaves what was there: the
// package, its snapshots, a package it would replace, and no stray folder.
TEST_F(SaveSafetyTest, AFullDiskFailsTheSaveInWordsAndKeepsWhatWasThere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs for a full disk needs root";
    SmallDisk disk(path("disk"), "size=2m");
    if (!disk.isMounted())
        GTEST_SKIP() << "tmpfs could not be mounted here: " << std::strerror(errno);
    const QString root = path("disk");

    Deck deck = newDeck();
    deck.title = QStringLiteral("Before");
    deck.slides = {imageSlide(m_red), newSlide()};
    const QString package = saveNew(deck, root + "/Deck.kestova");
    const QString other = saveNew(newDeck(), root + "/Other.kestova");
    const QStringList packageBefore = treeText(package);
    const QStringList snapshotsBefore = treeText(package + "/QuickLook");
    const QStringList otherBefore = treeText(other);
    auto document = open(package);
    ASSERT_TRUE(document);

    const auto expectFailure = [&](std::optional<PackageError> error, const QString &words) {
        ASSERT_TRUE(error) << "a save on a full disk reported success";
        EXPECT_EQ(error->message, words + " The disk is full.");
    };

    disk.fill();
    retitle(*document, "Title change");
    expectFailure(document->save(), "The deck could not be saved.");
    EXPECT_EQ(treeText(package), packageBefore);

    Deck withImage = document->deck();
    withImage.slides.append(imageSlide(noiseImage(300)));
    document->setDeck(withImage);
    expectFailure(document->save(), "The image of slide 3 could not be saved.");
    // A new package is written whole: whichever image comes first fails.
    const auto saveAsError = document->saveAs(other);
    ASSERT_TRUE(saveAsError);
    EXPECT_TRUE(QRegularExpression("^The image of slide \\d could not be saved. The disk is full.$")
                    .match(saveAsError->message)
                    .hasMatch())
        << saveAsError->message.toStdString();
    EXPECT_EQ(treeText(package), packageBefore);
    EXPECT_EQ(treeText(other), otherBefore);

    // Room for the deck, not for its new snapshots: the deck is saved, and
    // the package holds no snapshot older than it.
    disk.empty();
    disk.fill(4096);
    retitle(*document, "Snapshots do not fit");
    document->setDeck([&] {
        Deck edited = document->deck();
        edited.slides.removeLast();
        return edited;
    }());
    ASSERT_FALSE(document->save());
    EXPECT_EQ(open(package)->deck().title, QStringLiteral("Snapshots do not fit"));
    EXPECT_FALSE(entries(package + "/QuickLook").contains("Preview.pdf"));
    EXPECT_NE(treeText(package + "/QuickLook"), snapshotsBefore);
    EXPECT_EQ(entries(package), QStringList({"QuickLook", "deck.json", "media"}));

    // A package deleted while open, saved on a full disk: nothing is left.
    removeFromDisk(package);
    disk.fill();
    const QStringList rootBefore = entries(root);
    EXPECT_TRUE(document->save());
    EXPECT_EQ(entries(root), rootBefore);

    disk.empty();
    const auto error = document->save();
    ASSERT_FALSE(error) << error->message.toStdString();
    EXPECT_EQ(open(package)->deck().title, QStringLiteral("Snapshots do not fit"));
    EXPECT_EQ(entries(package + "/QuickLook"), QStringList({"Preview.pdf", "Thumbnail.png"}));
}

namespace {

// Makes the steps of kind `step` on a path ending in `pathEnd` fail as a
// full disk does, for as long as it lives: the `nth` of them only, or
// every one when `nth` is 0.
class DiskFault
{
public:
    DiskFault(DiskStep step, const QString &pathEnd, int nth = 0)
    {
        injectDiskFault([step, pathEnd, nth, seen = 0](DiskStep at, const QString &path) mutable {
            if (at != step || !path.endsWith(pathEnd))
                return 0;
            return ++seen == nth || nth == 0 ? ENOSPC : 0;
        });
    }
    ~DiskFault() { injectDiskFault({}); }
    DiskFault(const DiskFault &) = delete;
    DiskFault &operator=(const DiskFault &) = delete;
};

// A message names the deck's parts as the user knows them, never the files
// that hold them.
void expectNoFileNames(const QString &message)
{
    for (const char *internal :
         {".png", ".jpg", "deck.json", "media", "QuickLook", "Thumbnail", ".pdf", ".kestova-"})
        EXPECT_FALSE(message.contains(internal)) << message.toStdString();
}

} // namespace

// A save that fails at any step, in place or replacing another package,
// leaves every package byte for byte as it was (the image the edit dropped
// included), the document edited and the user told in the deck's words;
// the next save writes everything and drops the image.
TEST_F(SaveSafetyTest, AFailureAtAnyStepOfASaveLeavesThePackagesAsTheyWere)
{
    const QByteArray green = imageBytes(Qt::green);
    const QString greenFile = "/media/" + mediaFileName(green);
    enum Saves { both, inPlaceOnly, saveAsOnly };
    struct Fault
    {
        const char *name;
        DiskStep step;
        QString pathEnd;
        QString message;
        Saves saves = both;
    };
    const QList<Fault> faults{
        {"an image written", DiskStep::write, greenFile,
         "The image of slide 3 could not be saved. The disk is full."},
        {"the deck written", DiskStep::write, "/deck.json",
         "The deck could not be saved. The disk is full."},
        {"an image put in place", DiskStep::place, greenFile,
         "The image of slide 3 could not be saved. The disk is full.", inPlaceOnly},
        // A new package gets its images folder whole.
        {"the images put in place", DiskStep::place, "/media",
         "The images of the deck could not be saved. The disk is full.", saveAsOnly},
        {"the deck put in place", DiskStep::place, "/deck.json",
         "The deck could not be saved. The disk is full."},
        {"the package put in place", DiskStep::place, "/Other.kestova", QString(), saveAsOnly},
    };
    for (const bool saveAs : {false, true}) {
        for (qsizetype i = 0; i < faults.size(); ++i) {
            const Fault &fault = faults[i];
            if (fault.saves == (saveAs ? inPlaceOnly : saveAsOnly))
                continue;
            SCOPED_TRACE(std::string(saveAs ? "Save As: " : "in place: ") + fault.name);
            const QString root = path(QStringLiteral("%1-%2").arg(saveAs).arg(i));
            ASSERT_TRUE(QDir().mkpath(root));
            Deck deck = newDeck();
            deck.title = QStringLiteral("Before");
            deck.slides = {imageSlide(m_red), newSlide(), imageSlide(m_blue)};
            const QString package = saveNew(deck, root + "/Deck.kestova");
            const QString other = saveNew(newDeck(), root + "/Other.kestova");
            auto document = open(package);
            ASSERT_TRUE(document);
            retitle(*document, "After");
            Deck edited = document->deck();
            edited.slides.last() = imageSlide(green);
            document->setDeck(edited);
            const QStringList before = treeText(root);

            const QString target = saveAs ? other : package;
            std::optional<PackageError> error;
            {
                const DiskFault failure(fault.step, fault.pathEnd);
                error = document->saveAs(target);
            }
            ASSERT_TRUE(error) << "the save reported success";
            if (fault.message.isEmpty()) {
                EXPECT_EQ(error->message, QStringLiteral("The document could not be saved at "
                                                         "“%1”. The disk is full.")
                                              .arg(other));
            } else {
                EXPECT_EQ(error->message, fault.message);
                expectNoFileNames(error->message);
            }
            EXPECT_EQ(treeText(root), before);
            EXPECT_TRUE(document->isModified());
            EXPECT_EQ(document->path(), package);

            ASSERT_FALSE(document->saveAs(target));
            const auto saved = open(target);
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->deck().title, QStringLiteral("After"));
            EXPECT_EQ(saved->deck().slides[2].imageData, green);
            expectEveryNamedImagePresent(target);
            EXPECT_EQ(sorted(entries(target + "/media")),
                      sorted({mediaFileName(m_red), mediaFileName(green)}));
            EXPECT_EQ(entries(target + "/QuickLook"),
                      QStringList({"Preview.pdf", "Thumbnail.png"}));
            EXPECT_EQ(entries(root), QStringList({"Deck.kestova", "Other.kestova"}));
        }
    }
}

// Snapshots that cannot be written or put in their place spoil no save:
// the deck is saved, the user learns so, and the package lacks the
// pictures that could not be written rather than keeping old ones, unless
// the old ones cannot be moved. The next save writes them. So it is where
// the folder holds a file of the user's, which stays.
TEST_F(SaveSafetyTest, SnapshotsThatCannotBeWrittenLeaveTheDeckSavedWithoutThem)
{
    const QStringList both{"Preview.pdf", "Thumbnail.png"};
    const QStringList bothAndTheUsers{"Preview.pdf", "Thumbnail.png", "notes.txt"};
    struct Case
    {
        const char *name;
        DiskStep step;
        QString pathEnd;
        int nth;
        QStringList left; // in QuickLook after the save
        bool oldKept;
        bool usersFile = false;
    };
    const QList<Case> cases{
        {"the thumbnail written",
         DiskStep::write,
         "/QuickLook/Thumbnail.png",
         0,
         {"Preview.pdf"},
         false},
        {"the preview written",
         DiskStep::write,
         "/QuickLook/Preview.pdf",
         0,
         {"Thumbnail.png"},
         false},
        {"the old ones moved away", DiskStep::place, "/QuickLook", 1, both, true},
        {"the new ones put in place", DiskStep::place, "/QuickLook", 2, {}, false},
        {"beside the user's, the preview written",
         DiskStep::write,
         "/QuickLook/Preview.pdf",
         0,
         {"Thumbnail.png", "notes.txt"},
         false,
         true},
        {"beside the user's, the old ones moved away", DiskStep::place, "/QuickLook/Preview.pdf", 1,
         bothAndTheUsers, true, true},
        {"beside the user's, the new ones put in place",
         DiskStep::place,
         "/QuickLook/Preview.pdf",
         2,
         {"Thumbnail.png", "notes.txt"},
         false,
         true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Deck deck = newDeck();
        deck.slides = {newSlide(), newSlide()};
        const QString package = saveNew(deck, path(QString(test.name) + ".kestova"));
        if (test.usersFile)
            writeFile(package + "/QuickLook/notes.txt", "mine");
        const QStringList snapshotsBefore = treeText(package + "/QuickLook");
        auto document = open(package);
        ASSERT_TRUE(document);
        const QUuid first = document->deck().slides[0].id;
        document->editSlide(
            first, [](Slide &slide) { slide.title = QStringLiteral("Saved"); }, "Typing");
        QSignalSpy finished(document.get(), &DeckDocument::saveFinished);
        {
            const DiskFault failure(test.step, test.pathEnd, test.nth);
            document->saveAsync();
            document->waitForSave();
        }
        ASSERT_EQ(finished.count(), 1);
        EXPECT_TRUE(finished[0][0].toBool());
        const QString message = finished[0][1].toString();
        EXPECT_EQ(message, QStringLiteral("The preview pictures could not be saved. The disk is "
                                          "full."));
        expectNoFileNames(message);
        EXPECT_FALSE(document->isModified());
        EXPECT_EQ(open(package)->deck().slides[0].title, QStringLiteral("Saved"));
        EXPECT_EQ(entries(package + "/QuickLook"), test.left);
        EXPECT_EQ(treeText(package + "/QuickLook") == snapshotsBefore, test.oldKept);
        EXPECT_EQ(sorted(entries(package)).filter(".kestova"), QStringList());

        ASSERT_FALSE(document->save());
        EXPECT_EQ(entries(package + "/QuickLook"), test.usersFile ? bothAndTheUsers : both);
        if (test.usersFile) {
            EXPECT_EQ(readFile(package + "/QuickLook/notes.txt"), "mine");
        }
    }
}

// A snapshots folder that may not be changed fails no save, nor keeps the
// pictures of the deck as it was beside the deck saved: it steps aside
// within the package and goes, and new pictures take its place. Run by
// another program, as an ordinary user where the test runs as root.
TEST_F(SaveSafetyTest, AReadOnlySnapshotsFolderGivesWayToThePicturesOfTheDeckSaved)
{
    const QString package = saveNew(newDeck(), path("Deck.kestova"));
    const QStringList snapshotsBefore = treeText(package + "/QuickLook");
    QProcess program;
    runAsAnotherUser(program);
    ASSERT_TRUE(QFile::setPermissions(package + "/QuickLook",
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    program.start(QStringLiteral(OPEN_SAVE_PROGRAM), {package});
    ASSERT_TRUE(program.waitForFinished(test::expectedWaitMs));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(readDeck(readFile(package + "/deck.json"))->title,
              QStringLiteral("Saved by another program"));
    EXPECT_NE(treeText(package + "/QuickLook"), snapshotsBefore);
    EXPECT_EQ(entries(package + "/QuickLook"), QStringList({"Preview.pdf", "Thumbnail.png"}));
    EXPECT_EQ(entries(package), QStringList({"QuickLook", "deck.json", "media"}));
}

// What the snapshots show depends on more than the slide: each deck-level
// edit below must redraw what it changes and write new files.
TEST_F(SaveSafetyTest, DeckLevelEditsRedrawTheSnapshotsTheyChange)
{
    Deck deck = newDeck();
    deck.theme = Theme::clinical;
    deck.slides = {newSlide(), newSlide(SlideLayout::callout), newSlide()};
    for (qsizetype i = 0; i < deck.slides.size(); ++i) {
        deck.slides[i].eyebrow = QStringLiteral("Eyebrow %1").arg(i);
        deck.slides[i].title = QStringLiteral("Slide %1").arg(i);
    }
    DeckDocument document(deck);
    const QString package = path("Deck.kestova");
    ASSERT_FALSE(document.saveAs(package));

    struct Edit
    {
        const char *name;
        std::function<void(Deck &)> change;
        quint64 draws; // slides drawn again, thumbnail and pages together
    };
    const std::vector<Edit> edits{
        {"deck accent", [](Deck &d) { d.accentHex = QStringLiteral("#12AB34"); }, 4},
        {"deck theme", [](Deck &d) { d.theme = Theme::editorial; }, 4},
        // The moved slides change places ("n / N"): two pages, and the
        // thumbnail shows another slide.
        {"slide moved", [](Deck &d) { d.slides.move(0, 1); }, 3},
        // Every page's "n / N" changes.
        {"slide added", [](Deck &d) { d.slides.append(newSlide()); }, 5},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        const QByteArray thumbnail = readFile(package + "/QuickLook/Thumbnail.png");
        const QByteArray preview = readFile(package + "/QuickLook/Preview.pdf");
        Deck edited = document.deck();
        edit.change(edited);
        document.setDeck(edited);
        const quint64 draws = SlideRenderCache::shared().drawCount();
        ASSERT_FALSE(document.save());
        EXPECT_EQ(SlideRenderCache::shared().drawCount() - draws, edit.draws);
        EXPECT_NE(readFile(package + "/QuickLook/Preview.pdf"), preview);
        EXPECT_NE(readFile(package + "/QuickLook/Thumbnail.png"), thumbnail);
    }
}
