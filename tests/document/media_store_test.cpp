/*
 * Checks how slide images become files in a package's media folder and come back, and how package
 * trees are read from and written to disk. A media file name is the lowercase hex SHA-256 digest
 * of the bytes plus ".png" or ".jpg", chosen from the leading bytes. storeMediaFiles moves slide
 * bytes into a folder entry and names them, and it prunes unused valid names. loadMediaFiles fills
 * slides back from such a folder. On disk, writeAdditions must run before removeStaleChildren, so
 * that new files exist before stale ones are deleted.
 */
#include "document/media_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// The eight-byte PNG signature, with its length given explicitly; jpegBytes starts with FF D8 FF,
// so the two inputs take different extensions.
const QByteArray pngBytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + "rest of a png";
const QByteArray jpegBytes("\xFF\xD8\xFF\xE0 a jpeg");

Slide imageSlide(const QByteArray &bytes)
{
    Slide slide = newSlide(SlideLayout::image);
    slide.imageData = bytes;
    return slide;
}

// The folder test compares this with a sorted list, so it relies on the children's keys coming
// back in name order.
QStringList fileNames(const PackageEntry &folder)
{
    return folder.children().keys();
}

} // namespace

TEST(MediaFileNames, OnlyLowerCaseDigestsWithPngOrJpg)
{
    // A SHA-256 hex digest is 64 characters, so 64 lowercase hex letters form a valid stem. The
    // "../" case is also 64 characters long, which shows that the length check alone does not
    // accept it, and "g" is not a hex digit.
    const QString stem(64, u'a');
    const std::vector<std::pair<QString, bool>> cases{
        {stem + ".png", true},
        {stem + ".jpg", true},
        {"0123456789abcdef" + QString(48, u'0') + ".png", true},
        {stem + ".PNG", false},
        {stem + ".jpeg", false},
        {QString(64, u'A') + ".png", false},
        {QString(63, u'a') + ".png", false},
        {QString(65, u'a') + ".png", false},
        {stem + "..png", false},
        {stem + ".png.png", false},
        {stem, false},
        {"../" + QString(61, u'a') + ".png", false},
        {QString(63, u'a') + "g.png", false},
        {"", false},
    };
    for (const auto &[name, valid] : cases)
        EXPECT_EQ(isValidMediaFileName(name), valid) << name.toStdString();
}

TEST(MediaFileNames, NameBytesByDigestAndSignature)
{
    // The stem is the hex of the whole byte array's SHA-256, so equal bytes always map to one
    // name.
    const QString expectedStem =
        QString::fromLatin1(QCryptographicHash::hash(pngBytes, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(mediaFileName(pngBytes), expectedStem + ".png");
    EXPECT_TRUE(mediaFileName(jpegBytes).endsWith(".jpg"));
    // Bytes without the PNG signature, text and the empty array included, fall back to ".jpg" and
    // still yield a valid name.
    EXPECT_TRUE(mediaFileName("not an image at all").endsWith(".jpg"));
    EXPECT_TRUE(isValidMediaFileName(mediaFileName(QByteArray())));
    // Each byte becomes its own two-character lowercase string, e.g. 0x0a gives "0a".
    EXPECT_EQ(digestHex(QByteArray("\x00\xff\x0a", 3)), QStringList({"00", "ff", "0a"}));
}

TEST(StoreMediaFiles, SharesBytesAndPrunesOnlyUnusedValidNames)
{
    PackageEntry folder = PackageEntry::directory();
    // The stale file has a valid name that no slide uses, so it must be pruned. The uppercase name
    // is not valid, so it survives, as does notes.txt.
    const QString stale = QString(64, u'b') + ".png";
    const QString upperCase = QString(64, u'B') + ".png";
    folder.setChild(stale, PackageEntry::file("old"));
    folder.setChild(upperCase, PackageEntry::file("hand named"));
    folder.setChild("notes.txt", PackageEntry::file("text"));
    // Anything but a file (a link, say) at a valid name that no slide names.
    const QString linked = QString(64, u'a') + ".png";
    folder.setChild(linked, PackageEntry());

    Deck deck = newDeck();
    // Two slides carry the same PNG bytes and must end up sharing one file. The name "left.png" is
    // invalid and gets cleared, while the valid but missing name is kept.
    deck.slides = {imageSlide(pngBytes), imageSlide(pngBytes), imageSlide(jpegBytes), newSlide(),
                   newSlide()};
    deck.slides[3].imageFile = QStringLiteral("left.png");
    const QString missing = QString(64, u'd') + ".jpg";
    deck.slides[4].imageFile = missing;

    const Deck stored = storeMediaFiles(deck, folder);
    const QString png = mediaFileName(pngBytes);
    const QString jpg = mediaFileName(jpegBytes);
    // The stale name is absent here, and the non-file entry at a valid name is kept.
    QStringList expected{png, jpg, linked, upperCase, "notes.txt"};
    expected.sort();
    EXPECT_EQ(fileNames(folder), expected);
    EXPECT_EQ(stored.slides[0].imageFile, png);
    EXPECT_EQ(stored.slides[1].imageFile, png);
    EXPECT_EQ(stored.slides[2].imageFile, jpg);
    EXPECT_FALSE(stored.slides[0].imageData);
    EXPECT_FALSE(stored.slides[3].imageFile) << "no media file bears the name";
    EXPECT_EQ(stored.slides[4].imageFile, missing) << "a valid name without bytes stays";
    EXPECT_TRUE(deck.slides[0].imageData) << "the input deck keeps its bytes";

    // Deleting one slide keeps the shared file; deleting both removes it.
    Deck fewer = deck;
    // The result is discarded; only the folder's pruning is checked. After the first removal, one
    // slide still holds the PNG bytes.
    fewer.slides.removeAt(0);
    storeMediaFiles(fewer, folder);
    EXPECT_TRUE(folder.child(png));
    fewer.slides.removeAt(0);
    storeMediaFiles(fewer, folder);
    EXPECT_FALSE(folder.child(png));
    EXPECT_TRUE(folder.child(upperCase));
}

TEST(StoreMediaFiles, KeepsAPresentNameWithoutRehashing)
{
    const QString name = QString(64, u'c') + ".jpg";
    PackageEntry folder = PackageEntry::directory();
    folder.setChild(name, PackageEntry::file("stored earlier"));
    Slide slide = imageSlide(jpegBytes);
    slide.imageFile = name;
    Deck deck = newDeck();
    deck.slides = {slide};
    // The slide keeps its name and the file keeps its old contents, although the slide's bytes
    // differ from them. A present name is trusted, not rehashed.
    EXPECT_EQ(storeMediaFiles(deck, folder).slides[0].imageFile, name);
    EXPECT_EQ(folder.child(name)->contents(), QByteArray("stored earlier"));

    // A folder where the file should be can never be read back: the bytes are
    // stored under their digest instead.
    folder.setChild(name, PackageEntry::directory());
    const QString stored = *storeMediaFiles(deck, folder).slides[0].imageFile;
    EXPECT_EQ(stored, mediaFileName(jpegBytes));
    EXPECT_EQ(folder.child(stored)->contents(), jpegBytes);
}

// Bytes the document's package holds from an earlier read or save keep the
// name they were stored under: a copy that merely equals them is hashed.
TEST(StoreMediaFiles, RecognisesBytesStoredEarlierWithoutHashing)
{
    // holdContents keeps the bytes in memory beside the file entry, so that entry can be matched
    // to a slide's bytes.
    const QString storedName = QString(64, u'e') + ".jpg";
    PackageEntry known = PackageEntry::directory();
    PackageEntry stored = PackageEntry::file("on disk");
    stored.holdContents(jpegBytes);
    known.setChild(storedName, stored);

    Deck deck = newDeck();
    // The first slide shares the very QByteArray data held by the known entry. The second is a
    // deep copy built from a pointer and a size, so only it gets hashed and renamed.
    deck.slides = {imageSlide(jpegBytes),
                   imageSlide(QByteArray(jpegBytes.constData(), jpegBytes.size()))};
    PackageEntry folder = known;
    // The third argument is the package as read earlier, against which held bytes are recognised.
    const Deck result = storeMediaFiles(deck, folder, &known);
    EXPECT_EQ(result.slides[0].imageFile, storedName);
    EXPECT_EQ(result.slides[1].imageFile, mediaFileName(jpegBytes));
}

// A slide whose file cannot be found keeps naming it, without bytes; only a
// name that no media file can bear goes.
TEST(LoadMediaFiles, ImagesThatCannotBeFoundKeepTheirValidNames)
{
    const QString present = mediaFileName(pngBytes);
    PackageEntry folder = PackageEntry::directory();
    folder.setChild(present, PackageEntry::file(pngBytes));
    folder.setChild("photo.png", PackageEntry::file(pngBytes));

    Deck deck = newDeck();
    deck.slides = {newSlide(), newSlide(), newSlide(), imageSlide(jpegBytes)};
    deck.slides[0].imageFile = present;
    // This valid name has no file, so it must survive with no bytes. "photo.png" exists but is not
    // a valid name, so it is dropped while imageName stays.
    deck.slides[1].imageFile = QString(64, u'd') + ".png";
    deck.slides[2].imageFile = QStringLiteral("photo.png");
    deck.slides[2].imageName = QStringLiteral("Photo");

    Deck loaded = deck;
    loadMediaFiles(loaded, &folder);
    EXPECT_EQ(loaded.slides[0].imageData, pngBytes);
    EXPECT_EQ(loaded.slides[0].imageFile, present);
    for (int i : {1, 2})
        EXPECT_FALSE(loaded.slides[i].imageData) << i;
    EXPECT_EQ(loaded.slides[1].imageFile, deck.slides[1].imageFile);
    EXPECT_FALSE(loaded.slides[2].imageFile);
    EXPECT_EQ(loaded.slides[2].imageName, QStringLiteral("Photo"));
    EXPECT_EQ(loaded.slides[3].imageData, jpegBytes) << "inline bytes are kept";

    Deck withoutFolder = deck;
    // With no folder, or with a plain file where the folder should be, nothing is loaded and the
    // names stay.
    loadMediaFiles(withoutFolder, nullptr);
    EXPECT_FALSE(withoutFolder.slides[0].imageData);
    EXPECT_EQ(withoutFolder.slides[0].imageFile, present);
    const PackageEntry plainFile = PackageEntry::file("media as a file");
    loadMediaFiles(deck, &plainFile);
    EXPECT_FALSE(deck.slides[0].imageData);
    EXPECT_EQ(deck.slides[0].imageFile, present);
}

TEST(PackageEntry, ReadsWithoutFollowingLinks)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString root = dir.filePath("Deck.kestova");
    ASSERT_TRUE(QDir().mkpath(root + "/media"));
    QFile secret(outside.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("private");
    secret.close();
    const QString linkedName = mediaFileName("private");
    // A media name pointing, through a link, to a file outside the package.
    ASSERT_TRUE(QFile::link(secret.fileName(), root + "/media/" + linkedName));
    ASSERT_TRUE(QFile::link(outside.path(), root + "/linked-folder"));

    const PackageEntry package = PackageEntry::read(root);
    ASSERT_TRUE(package.isDirectory());
    // A linked folder is read as Kind::other rather than followed.
    EXPECT_EQ(package.child("linked-folder")->kind(), PackageEntry::Kind::other);
    const PackageEntry *linked = package.child("media")->child(linkedName);
    ASSERT_TRUE(linked);
    // The link's entry exists but holds no contents, and readRegularFile refuses the link too.
    EXPECT_FALSE(linked->contents());
    EXPECT_FALSE(readRegularFile(root + "/media/" + linkedName));

    Deck deck = newDeck();
    deck.slides[0].imageFile = linkedName;
    // Loading must not reach the outside file through the link.
    loadMediaFiles(deck, package.child("media"));
    EXPECT_FALSE(deck.slides[0].imageData);
}

TEST(PackageEntry, WritesAdditionsThenRemovesStaleChildren)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("Deck.kestova");
    PackageEntry package = PackageEntry::directory();
    package.setChild("keep.txt", PackageEntry::file("keep"));
    PackageEntry media = PackageEntry::directory();
    media.setChild("a.png", PackageEntry::file("a"));
    package.setChild("media", media);
    // An empty result means the write succeeded.
    ASSERT_FALSE(writeAdditions(package, root));

    // Read back, drop one image, add one: the addition lands before the
    // stale file goes, and unchanged files are not rewritten.
    PackageEntry reread = PackageEntry::read(root);
    // Entries read from disk remember their path, which lets unchanged files be left unwritten.
    EXPECT_EQ(reread.child("keep.txt")->diskPath(), root + "/keep.txt");
    reread.child("media")->removeChild("a.png");
    reread.child("media")->setChild("b.png", PackageEntry::file("b"));
    // Writing additions alone leaves the removed image on disk.
    ASSERT_FALSE(writeAdditions(reread, root));
    EXPECT_TRUE(QFile::exists(root + "/media/a.png"));
    // Only this step deletes children that the tree no longer holds.
    removeStaleChildren(reread, root);
    EXPECT_FALSE(QFile::exists(root + "/media/a.png"));
    EXPECT_EQ(readRegularFile(root + "/media/b.png"), QByteArray("b"));
    EXPECT_EQ(readRegularFile(root + "/keep.txt"), QByteArray("keep"));
}
