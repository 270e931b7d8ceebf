/*
 * Exercises how DeckDocument opens, saves and moves a deck package, meaning a folder holding
 * deck.json, a media folder and a QuickLook preview. The DeckPackageTest fixture gives each test a
 * fresh temporary directory. Tests save decks there through DeckDocument, then change the package
 * on disk by hand before reopening or saving: they rewrite deck.json, replace folders with files,
 * remove the package or plant symlinks. Each test then checks the returned errors, the bytes on
 * disk, the document's deck and undo history, and the changed and saveFinished signals. The last
 * test, without the fixture, checks how edits become undo steps.
 */
#include "document/deck_document.h"
#include "document/media_store.h"
#include "document/slide_render_cache.h"
#include "model/deck_json.h"
#include "package_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// Returns -1 when the file can't be loaded as a PDF, so a missing or broken preview fails the
// page-count checks instead of passing as zero pages.
int pdfPageCount(const QString &path)
{
    QPdfDocument pdf;
    return pdf.load(path) == QPdfDocument::Error::None ? pdf.pageCount() : -1;
}

// Google Test builds a new fixture for each test, so each test gets its own QTemporaryDir. That
// directory is removed with the fixture, and every package path below lives inside it.
class DeckPackageTest : public ::testing::Test
{
protected:
    // Only builds the path; nothing is created, so callers must save or mkpath there before using
    // it.
    QString packagePath(const QString &name = QStringLiteral("Deck.kestova")) const
    {
        return m_dir.filePath(name);
    }

    // Saves a deck as a new document and returns the package path.
    QString saveNew(const Deck &deck, const QString &name = QStringLiteral("Deck.kestova"))
    {
        DeckDocument document(deck);
        // An empty result means success. Google Test evaluates the streamed message only when the
        // check fails, so error-> is reached only when an error is present.
        const auto error = document.saveAs(packagePath(name));
        EXPECT_FALSE(error) << error->message.toStdString();
        // The path is returned even after a failed save; EXPECT rather than ASSERT lets the test
        // go on and fail at its later checks.
        return packagePath(name);
    }

    // Writes `addresses` as the slides' addresses into the deck file of the
    // package at `path`, by hand, as another program writes them.
    static void writeAddresses(const QString &path, const QStringList &addresses)
    {
        // Only the first addresses.size() slides are rewritten, and the deck must have at least
        // that many, because slides[i] is not bounds-checked here.
        QJsonObject json = QJsonDocument::fromJson(readFile(path + "/deck.json")).object();
        QJsonArray slides = json["slides"].toArray();
        for (qsizetype i = 0; i < addresses.size(); ++i) {
            QJsonObject slide = slides[i].toObject();
            // The address goes in verbatim under "url", bypassing DeckDocument, so relative forms
            // such as file:page/index.html reach the opener exactly as written.
            slide["url"] = addresses[i];
            // QJsonArray and QJsonObject hand out copies, so each edited slide, and then the whole
            // array, must be stored back into its parent.
            slides[i] = slide;
        }
        json["slides"] = slides;
        writeFile(path + "/deck.json", QJsonDocument(json).toJson());
    }

    Deck openDeck(const QString &path)
    {
        PackageError error;
        auto document = DeckDocument::open(path, &error);
        EXPECT_TRUE(document) << error.message.toStdString();
        // A failed open is recorded as a test failure, and a default Deck is returned so the
        // caller's comparisons fail rather than stop.
        return document ? document->deck() : Deck();
    }

    QTemporaryDir m_dir;
};

} // namespace

// Each malformed package must fail to open with a specific PackageError code and a non-empty
// message.
TEST_F(DeckPackageTest, OpeningFailsWithTheFileErrors)
{
    const QString plainFile = m_dir.filePath("plain.kestova");
    // A plain file stands where the package folder should be; this case expects
    // fileReadCorruptFile rather than no such file.
    writeFile(plainFile, "not a folder");
    const QString empty = m_dir.filePath("empty.kestova");
    QDir().mkpath(empty);
    const QString folderDeck = m_dir.filePath("folder.kestova");
    // deck.json exists but as a directory, which must count as no such file.
    QDir().mkpath(folderDeck + "/deck.json");
    const QString linkedDeck = m_dir.filePath("linked.kestova");
    QDir().mkpath(linkedDeck);
    writeFile(m_dir.filePath("elsewhere.json"), writeDeck(newDeck()).value());
    // deck.json here is a symlink to a valid deck outside the package. The case list expects no
    // such file, so open does not follow the link out of the package.
    QFile::link(m_dir.filePath("elsewhere.json"), linkedDeck + "/deck.json");
    const QString broken = m_dir.filePath("broken.kestova");
    QDir().mkpath(broken);
    // Well-formed JSON whose id is not a UUID makes a decode failure rather than a file failure.
    writeFile(broken + "/deck.json", R"({"id": "not a uuid", "slides": []})");

    // Each path is paired with the code open must report. The broken deck expects 0: decode errors
    // carry no file-read code and are told apart only by their message.
    const std::vector<std::pair<QString, int>> cases{
        {plainFile, PackageError::fileReadCorruptFile},
        {empty, PackageError::fileReadNoSuchFile},
        {folderDeck, PackageError::fileReadNoSuchFile},
        {linkedDeck, PackageError::fileReadNoSuchFile},
        {m_dir.filePath("missing.kestova"), PackageError::fileReadNoSuchFile},
        {broken, 0},
    };
    for (const auto &[path, code] : cases) {
        PackageError error;
        EXPECT_FALSE(DeckDocument::open(path, &error)) << path.toStdString();
        EXPECT_EQ(error.code, code) << path.toStdString();
        EXPECT_FALSE(error.message.isEmpty());
    }
    PackageError error;
    DeckDocument::open(broken, &error);
    // The decode message starts with the key that failed, here the deck's "id".
    EXPECT_TRUE(error.message.startsWith("id:")) << error.message.toStdString();

    // A folder without the deck's file says so, by the folder's name.
    const QString notADeck = m_dir.filePath("NotADeck");
    QDir().mkpath(notADeck);
    // The folder's name is found both with and without a trailing slash, so a trailing '/' does
    // not leave an empty name in the message.
    for (const QString &path : {notADeck, notADeck + "/"}) {
        DeckDocument::open(path, &error);
        EXPECT_EQ(error.message,
                  QStringLiteral("“NotADeck” is not a Kestova deck (it has no deck.json)."));
    }
}

// Names the user gave files and folders stand in the messages as deck text
// does: without their bidirectional controls, and set apart where they run
// right to left, so that the sentence around them reads as written.
TEST_F(DeckPackageTest, NamesInTheMessagesOfOpeningAndSavingTurnNoSentence)
{
    const QString hebrew = QStringLiteral("\u05E2\u05D3\u05DB\u05D5\u05DF");
    // The form the message must show for this name: the name with its extension, wrapped in U+2068
    // and U+2069, which are Unicode's first-strong isolate and pop directional isolate.
    const QString isolated = u'\u2068' + hebrew + QStringLiteral(".kestova\u2069");
    // A folder named like a package, holding the open document's own package inside it, so
    // replacing it would delete the document itself.
    const QString holder = m_dir.filePath(hebrew + QStringLiteral(".kestova"));
    QDir().mkpath(holder);
    const QString current = QDir(holder).filePath(QStringLiteral("Deck.kestova"));
    ASSERT_FALSE(DeckDocument(newDeck()).saveAs(current));
    // The name starts with U+202E, a directional override; the expected message shows the name
    // without it and without isolates.
    const QString notADeck = m_dir.filePath(QStringLiteral("\u202Ecod.kestova"));
    QDir().mkpath(notADeck);
    // A user's plain file, not a package. Save As must refuse to replace it and must leave its
    // bytes as they are.
    const QString usersFile = m_dir.filePath(QStringLiteral("Notes\u202E.kestova"));
    writeFile(usersFile, "mine");
    // Calls savePackageAs with `current` as the document's own package and returns only a
    // failure's message, or an empty string on success, so an unexpected success shows up as a
    // mismatch.
    const auto saveError = [&current](const QString &target) {
        const auto saved = savePackageAs(newDeck(), target, current, nullptr);
        const auto *error = std::get_if<PackageError>(&saved);
        return error ? error->message : QString();
    };
    PackageError opened;
    DeckDocument::open(notADeck, &opened);

    const std::vector<std::pair<QString, QString>> cases{
        {opened.message, QStringLiteral("\u201Ccod.kestova\u201D is not a Kestova deck (it has no "
                                        "deck.json).")},
        {saveError(m_dir.filePath(QStringLiteral("missing/\u202Eeno.kestova"))),
         QStringLiteral("The folder for \u201Ceno.kestova\u201D doesn\u2019t exist.")},
        {saveError(usersFile), QStringLiteral("\u201CNotes.kestova\u201D can\u2019t be replaced "
                                              "because it isn\u2019t a deck package.")},
        {saveError(holder), u'\u201C' + isolated +
                                QStringLiteral("\u201D can\u2019t be replaced because it holds "
                                               "the document itself.")},
        {unreadableMediaWarning({hebrew + QStringLiteral(".png")}),
         QStringLiteral("The image \u201C\u2068") + hebrew +
             QStringLiteral(".png\u2069\u201D of this deck could not be read. Its slide shows "
                            "no image, and the file stays in the package untouched.")},
    };
    for (const auto &[message, expected] : cases)
        EXPECT_EQ(message, expected);
    // With two names, the warning lists them after a colon and switches to plural wording. Each
    // name is cleaned as above: the override is dropped, and the second name is isolated.
    const QString listed =
        unreadableMediaWarning({QStringLiteral("\u202Egnp.a"), hebrew + QStringLiteral(".png")});
    EXPECT_TRUE(listed.contains(QStringLiteral(": gnp.a")) &&
                listed.contains(u'\u2068' + hebrew + QStringLiteral(".png\u2069. Their slides")))
        << listed.toStdString();
    // Nothing of the user's was touched.
    EXPECT_EQ(readFile(usersFile), "mine");
}

TEST_F(DeckPackageTest, OldSchemaBodiesAreCleanedAndSavedAsCurrent)
{
    // An uppercase UUID, used for both the deck and its slide; the decoder must accept it.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // A body in run form: text strings alternating with attribute objects, where the second run
    // carries an inline presentation intent of 2.
    const QByteArray body = R"(["plain ", {}, "strong", {"NSInlinePresentationIntent": 2}])";
    // The same body twice: without schemaVersion (old) and with schemaVersion 2. Only the old one
    // has intent 2 turned into a bold font with the intent cleared; version 2 keeps the raw intent
    // and sets no font.
    for (const bool old : {true, false}) {
        const QString path = packagePath(old ? "old.kestova" : "v2.kestova");
        QDir().mkpath(path);
        const QByteArray schema = old ? "" : R"("schemaVersion": 2,)";
        writeFile(path + "/deck.json", R"({)" + schema + R"("id": ")" + uuid.toUtf8() +
                                           R"(", "slides": [{"id": ")" + uuid.toUtf8() +
                                           R"(", "body": )" + body + "}]}");
        auto document = DeckDocument::open(path);
        ASSERT_TRUE(document);
        // Both open already upgraded to schema 3, and the first save writes 3 whatever version was
        // read.
        EXPECT_EQ(document->deck().schemaVersion, 3);
        const AttributedText &opened = document->deck().slides[0].body;
        EXPECT_EQ(opened.text(), QStringLiteral("plain strong"));
        const SlideBodyAttributes strong = opened.runs().last().attributes;
        if (old) {
            EXPECT_EQ(strong.font, SlideBodyFont{.bold = true});
            EXPECT_EQ(strong.inlinePresentationIntent, 0u);
        } else {
            EXPECT_FALSE(strong.font);
            EXPECT_EQ(strong.inlinePresentationIntent, 2u);
        }
        ASSERT_FALSE(document->save());
        EXPECT_EQ(readDeck(readFile(path + "/deck.json"))->schemaVersion, 3);
    }
}

TEST_F(DeckPackageTest, MediaAsAPlainFileIsReplacedByAFolder)
{
    const QByteArray png = imageBytes(Qt::red);
    Deck deck = newDeck();
    deck.slides = {imageSlide(png)};
    const QString path = saveNew(deck);
    const QString name = mediaFileName(png);
    // The media folder is replaced by a plain file of the same name.
    removeFromDisk(path + "/media");
    writeFile(path + "/media", "a file where the folder was");

    auto document = DeckDocument::open(path);
    ASSERT_TRUE(document);
    // The image can't be read through a file that isn't a folder, so the deck still opens, with
    // this slide's image data empty.
    EXPECT_FALSE(document->deck().slides[0].imageData);
    Deck edited = document->deck();
    // A new image slide forces a media write, so the save must turn the plain file back into a
    // folder.
    edited.slides.append(imageSlide(png));
    document->setDeck(edited);
    ASSERT_FALSE(document->save());
    EXPECT_TRUE(QFileInfo(path + "/media").isDir());
    // The one entry is the file named for these bytes, which the appended slide now shows.
    EXPECT_EQ(entries(path + "/media"), QStringList{name});
    EXPECT_EQ(openDeck(path).slides[1].imageData, png);
}

TEST_F(DeckPackageTest, SavingKeepsForeignFilesAndWritesOnlyItsOwnForNewDocuments)
{
    const QString path = saveNew(newDeck());
    // A fresh package holds exactly these three entries; nothing else is written for a new
    // document.
    EXPECT_EQ(entries(path), QStringList({"QuickLook", "deck.json", "media"}));

    // Files the deck knows nothing of, one of them nested two levels deep; saving in place must
    // leave them untouched.
    writeFile(path + "/notes.txt", "mine");
    QDir().mkpath(path + "/extras/deeper");
    writeFile(path + "/extras/deeper/keep.bin", "deep");
    auto document = DeckDocument::open(path);
    ASSERT_TRUE(document);
    Deck edited = document->deck();
    edited.title = QStringLiteral("Renamed");
    document->setDeck(edited);
    ASSERT_FALSE(document->save());
    EXPECT_EQ(readFile(path + "/notes.txt"), QByteArray("mine"));
    EXPECT_EQ(readFile(path + "/extras/deeper/keep.bin"), QByteArray("deep"));

    // Save As carries the other files along.
    const QString copy = packagePath("Copy.kestova");
    ASSERT_FALSE(document->saveAs(copy));
    // After Save As the document's path is the copy, so later saves go there.
    EXPECT_EQ(document->path(), copy);
    EXPECT_EQ(readFile(copy + "/notes.txt"), QByteArray("mine"));
    EXPECT_EQ(openDeck(copy).title, QStringLiteral("Renamed"));
}

TEST_F(DeckPackageTest, APageInsideThePackageOpensAsItsFileAndIsSavedRelative)
{
    Deck deck = newDeck();
    // Five addresses: a page in the package, a symlink in the package to a file outside it, a
    // folder with no index page, a missing file, and an absolute path outside the package.
    const QStringList stored{"file:page/index.html", "file:page/link.html", "file:page/empty",
                             "file:page/missing.html", "file:///etc/hostname"};
    deck.slides.clear();
    for (qsizetype i = 0; i < stored.size(); ++i)
        deck.slides.append(newSlide(SlideLayout::web));
    const QString path = saveNew(deck);
    QDir().mkpath(path + "/page/empty");
    writeFile(path + "/page/index.html", "<html></html>");
    writeFile(m_dir.filePath("outside.html"), "<html></html>");
    ASSERT_TRUE(QFile::link(m_dir.filePath("outside.html"), path + "/page/link.html"));
    writeAddresses(path, stored);

    auto document = DeckDocument::open(path);
    ASSERT_TRUE(document);
    // Opened page addresses are absolute file URLs under the package's canonical path, with any
    // symlinks in the path resolved.
    const QString package = QFileInfo(path).canonicalFilePath();
    const QList<Slide> &opened = document->deck().slides;
    ASSERT_EQ(opened.size(), stored.size());
    EXPECT_EQ(opened[0].url, QUrl::fromLocalFile(package + "/page/index.html"));
    // A link out of the package, a folder without an index page and a
    // missing file are no pages to load, and keep their addresses as
    // written; a file elsewhere is no page of the deck.
    for (qsizetype i = 1; i < opened.size() - 1; ++i) {
        ASSERT_TRUE(opened[i].url) << stored[i].toStdString();
        EXPECT_EQ(opened[i].url->text(), stored[i]);
    }
    // The absolute address outside the package is dropped on open, so that slide has no url at
    // all.
    EXPECT_FALSE(opened.last().url);

    ASSERT_FALSE(document->save());
    // Each relative address, including those that stayed unresolved, is saved back exactly as
    // stored; the dropped last one is skipped.
    for (qsizetype i = 0; i < opened.size() - 1; ++i) {
        EXPECT_TRUE(
            readFile(path + "/deck.json").contains("\"url\": \"" + stored[i].toUtf8() + '"'))
            << stored[i].toStdString();
    }
    // Save As carries the page along, and the copy opens its own file; so
    // does the document from then on, in every version its undo history
    // holds, to undo or to redo, so that the old package may go. A page of
    // a folder whose name merely starts like the package's stays where it is.
    const QUrl sibling = QUrl::fromLocalFile(package + "-old/index.html");
    // Three undoable edits and one undo leave the history with a redo step. Save As must then
    // rewrite states both behind and ahead of the current one.
    document->editSlide(
        opened[1].id, [&sibling](Slide &slide) { slide.url = StoredUrl(sibling); },
        QStringLiteral("Address"));
    document->editSlide(
        opened[0].id, [](Slide &slide) { slide.title = QStringLiteral("Page"); },
        QStringLiteral("Typing"));
    document->editSlide(
        opened[0].id, [](Slide &slide) { slide.title = QStringLiteral("Redone"); },
        QStringLiteral("Rename"));
    document->undoStack()->undo();
    QList<DeckChange> changes;
    QObject::connect(document.get(), &DeckDocument::changed,
                     [&changes](const DeckChange &change) { changes.append(change); });
    const QString copy = packagePath("Copy.kestova");
    // Save As writes the page relative, and moves slide 0's resolved URL to the copy in the
    // current deck and in every undo and redo state. It emits exactly one changed signal, with
    // cause packageMoved, naming only slide 0.
    ASSERT_FALSE(document->saveAs(copy));
    EXPECT_TRUE(readFile(copy + "/deck.json").contains("\"url\": \"file:page/index.html\""));
    const QUrl copied =
        QUrl::fromLocalFile(QFileInfo(copy).canonicalFilePath() + "/page/index.html");
    EXPECT_EQ(openDeck(copy).slides[0].url, copied);
    EXPECT_EQ(document->deck().slides[0].url, copied);
    // The sibling address lies outside the package, so it keeps pointing where it did.
    EXPECT_EQ(document->deck().slides[1].url, sibling);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].cause, DeckChange::Cause::packageMoved);
    EXPECT_EQ(changes[0].slidesChanged, QList{opened[0].id});
    // Redo and two undos step through states recorded before Save As; each still shows the copy's
    // page.
    document->undoStack()->redo();
    EXPECT_EQ(document->deck().slides[0].title, QStringLiteral("Redone"));
    EXPECT_EQ(document->deck().slides[0].url, copied);
    document->undoStack()->undo();
    document->undoStack()->undo();
    EXPECT_EQ(document->deck().slides[0].url, copied);
    document->undoStack()->redo();

    // Another program puts a deck of its own in the copy's place: saving in
    // place leaves it as it is; once it is gone, saving brings back the
    // whole package, its page included.
    QDir(copy).removeRecursively();
    // Another deck is renamed into the copy's place. save must then fail, leave that deck's bytes
    // unchanged and write no page folder.
    const QString stranger = saveNew(newDeck(), "Stranger.kestova");
    ASSERT_TRUE(QDir().rename(stranger, copy));
    const QByteArray strangersDeck = readFile(copy + "/deck.json");
    ASSERT_TRUE(document->save());
    EXPECT_EQ(readFile(copy + "/deck.json"), strangersDeck);
    EXPECT_FALSE(QFileInfo::exists(copy + "/page"));
    QDir(copy).removeRecursively();
    // With nothing at the path, save rebuilds the whole package, page/index.html and its content
    // included, in the state with the title "Page".
    ASSERT_FALSE(document->save());
    EXPECT_EQ(readFile(copy + "/page/index.html"), QByteArray("<html></html>"));
    EXPECT_EQ(openDeck(copy).slides[0].url, copied);
    EXPECT_EQ(openDeck(copy).slides[0].title, QStringLiteral("Page"));
}

// A page's address keeps its query and fragment, and a folder's address
// shows its index page, with its '/' or without it as a web server takes it
// there, from the deck file through every open, save and Save As, which
// lacks none of them; a page the package lacks keeps its address as
// written, and so does a folder without an index page.
TEST_F(DeckPackageTest, APagesQueryFragmentAndFolderAreKeptThroughSaves)
{
    // The addresses cover a fragment, a query, both together, a folder with and without a trailing
    // '/', a percent-encoded space, a missing file, and page/bare, which is a folder with no index
    // page.
    const QStringList stored{"file:page/index.html#intro",
                             "file:page/index.html?tab=2",
                             "file:page/index.html?tab=2&lang=en#intro",
                             "file:page/",
                             "file:page/sub/#part",
                             "file:page/sub",
                             "file:page/sub#part",
                             "file:page/sub?tab=2",
                             "file:page#part",
                             "file:page/my%20page.html#a%20b",
                             "file:page/gone.html#intro",
                             "file:page/bare"};
    Deck deck = newDeck();
    deck.slides.clear();
    for (qsizetype i = 0; i < stored.size(); ++i)
        deck.slides.append(newSlide(SlideLayout::web));
    const QString path = saveNew(deck);
    for (const char *page :
         {"page/index.html", "page/sub/index.html", "page/my page.html", "page/bare/file.txt"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path + '/' + page).path()));
        writeFile(path + '/' + page, "<html></html>");
    }
    writeAddresses(path, stored);

    // Each opens as its file, with its query and fragment, in the package at
    // `package`; and the deck file at `package` names each as it was written.
    const auto expectPages = [&stored](const QList<Slide> &slides, const QString &package) {
        ASSERT_EQ(slides.size(), stored.size());
        const QString place = QFileInfo(package).canonicalFilePath();
        for (qsizetype i = 0; i < stored.size(); ++i) {
            SCOPED_TRACE(stored[i].toStdString());
            ASSERT_TRUE(slides[i].url);
            if (stored[i].startsWith("file:page/gone") || stored[i].startsWith("file:page/bare"))
                EXPECT_EQ(slides[i].url->text(), stored[i]);
            else
                EXPECT_EQ(slides[i].url->toString(QUrl::FullyEncoded),
                          "file://" + place + '/' + stored[i].mid(5));
            // Also checks that deck.json at `package` holds each address byte for byte.
            EXPECT_TRUE(readFile(package + "/deck.json")
                            .contains("\"url\": \"" + stored[i].toUtf8() + '"'));
        }
    };
    auto document = DeckDocument::open(path);
    ASSERT_TRUE(document);
    expectPages(document->deck().slides, path);
    ASSERT_FALSE(document->save());
    expectPages(openDeck(path).slides, path);
    const QString copy = packagePath("Copy.kestova");
    // saveFinished's arguments, as read here: index 0 is success, 1 the message read on failure,
    // and 3 a notice of what could not be found.
    QSignalSpy saved(document.get(), &DeckDocument::saveFinished);
    document->saveAsAsync(copy);
    document->waitForSave();
    ASSERT_EQ(saved.size(), 1);
    ASSERT_TRUE(saved[0][0].toBool()) << saved[0][1].toString().toStdString();
    // The notice lists the paths looked for and not found: page/bare as its index.html, and
    // page/gone.html. They are joined by QLocale's list separators, in this order.
    EXPECT_EQ(saved[0].value(3).toString(),
              QStringLiteral("The saved package lacks what could not be found when the deck was "
                             "saved: %1.")
                  .arg(QLocale().createSeparatedList({QStringLiteral("“page/bare/index.html”"),
                                                      QStringLiteral("“page/gone.html”")})));
    expectPages(document->deck().slides, copy);
    expectPages(openDeck(copy).slides, copy);
}

// The package went away while its deck was open: it was removed, or a link
// to another package was put at its name. Saved in place (where nothing
// stands at its name) or as a new package, it comes back with what the
// document holds of it, the page its slide shows among that, and the saved
// deck opens on its own page; the other package stays as it was.
TEST_F(DeckPackageTest, APackageThatWentAwayIsSavedWithThePageTheDocumentHolds)
{
    const struct
    {
        const char *name;
        bool link;
        bool saveAs;
    } cases[] = {
        {"removed, saved in place", false, false},
        {"removed, saved as a new package", false, true},
        {"a link put at its name, saved as a new package", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index, taken from the pointer difference, gives each case its own folder, so
        // packages from earlier cases never collide.
        const QString number = QString::number(&c - cases);
        const QString folder = m_dir.filePath(number);
        ASSERT_TRUE(QDir().mkpath(folder));
        Deck deck = newDeck();
        deck.slides = {newSlide(SlideLayout::web)};
        deck.slides[0].url = StoredUrl(QUrl(QStringLiteral("file:page/index.html")));
        QStringList packages;
        // Talk and Other get the same deck, but each page holds its own package's name, so the
        // test can tell whose page was written.
        for (const QString &name : {QStringLiteral("Talk"), QStringLiteral("Other")}) {
            const QString package = saveNew(deck, number + '/' + name + ".kestova");
            ASSERT_TRUE(QDir().mkpath(package + "/page"));
            writeFile(package + "/page/index.html", "<html>" + name.toUtf8() + "</html>");
            packages.append(package);
        }
        const QString talk = packages[0];
        const QString other = packages[1];
        // Other's whole tree is recorded, so any write into it through the link shows up at the
        // end.
        const QStringList otherBefore = treeText(other);
        auto document = DeckDocument::open(talk);
        ASSERT_TRUE(document);

        // The open package disappears from disk after it was read.
        ASSERT_TRUE(QDir(talk).removeRecursively());
        if (c.link) {
            // In the link case, a symlink to Other now stands at Talk's name.
            ASSERT_TRUE(QFile::link(other, talk));
        }
        const QString saved = c.saveAs ? folder + "/Copy.kestova" : talk;
        const auto error = c.saveAs ? document->saveAs(saved) : document->save();
        ASSERT_FALSE(error) << error->message.toStdString();
        // The saved page has Talk's content, so it came from what the document held, not from
        // Other or from disk at save time.
        EXPECT_EQ(readFile(saved + "/page/index.html"), QByteArray("<html>Talk</html>"));
        EXPECT_TRUE(readFile(saved + "/deck.json").contains("\"url\": \"file:page/index.html\""));
        EXPECT_EQ(openDeck(saved).slides[0].url,
                  QUrl::fromLocalFile(QFileInfo(saved).canonicalFilePath() + "/page/index.html"));
        EXPECT_EQ(treeText(other), otherBefore);
    }
}

// A page of the package missing when it is opened (a sync not yet done, a
// file moved by hand) keeps its address, through saves, while the file is
// missing; the first save that finds it back gives the slide its page, in
// every version the undo history holds, and so does the next open.
TEST_F(DeckPackageTest, AMissingPageOfThePackageKeepsItsAddressUntilItIsBack)
{
    Deck deck = newDeck();
    deck.slides = {newSlide(SlideLayout::web)};
    deck.slides[0].url = StoredUrl(QUrl(QStringLiteral("file:page/index.html")));
    const QString path = saveNew(deck);
    const QString address = QStringLiteral("\"url\": \"file:page/index.html\"");
    ASSERT_TRUE(readFile(path + "/deck.json").contains(address.toUtf8()));

    // Opened while page/index.html is missing, the slide keeps the relative address text instead
    // of a resolved URL.
    auto document = DeckDocument::open(path);
    ASSERT_TRUE(document);
    const QUuid id = document->deck().slides[0].id;
    ASSERT_TRUE(document->deck().slides[0].url);
    EXPECT_EQ(document->deck().slides[0].url->text(), QStringLiteral("file:page/index.html"));
    document->editSlide(
        id, [](Slide &slide) { slide.title = QStringLiteral("Edited"); }, "Typing");
    // Saving with the page still missing writes the address as stored, and a fresh open still
    // reads it unresolved.
    ASSERT_FALSE(document->save());
    EXPECT_TRUE(readFile(path + "/deck.json").contains(address.toUtf8()));
    ASSERT_TRUE(DeckDocument::open(path));
    EXPECT_EQ(DeckDocument::open(path)->deck().slides[0].url->text(),
              QStringLiteral("file:page/index.html"));

    QDir().mkpath(path + "/page");
    writeFile(path + "/page/index.html", "<html></html>");
    QList<DeckChange> changes;
    QObject::connect(document.get(), &DeckDocument::changed,
                     [&changes](const DeckChange &change) { changes.append(change); });
    // This save finds the page and resolves slide 0's url to the absolute file. It emits one
    // changed signal, with cause packagePagesFound, naming that slide only.
    ASSERT_FALSE(document->save());
    const QUrl page = QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath() + "/page/index.html");
    EXPECT_EQ(document->deck().slides[0].url, page);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].cause, DeckChange::Cause::packagePagesFound);
    EXPECT_EQ(changes[0].slidesChanged, QList{id});
    // Undo returns to before the title edit, yet the url stays resolved, because the undo history
    // was rewritten too. deck.json still holds the relative form.
    document->undoStack()->undo();
    EXPECT_EQ(document->deck().slides[0].url, page);
    EXPECT_TRUE(readFile(path + "/deck.json").contains(address.toUtf8()));
    EXPECT_EQ(openDeck(path).slides[0].url, page);
}

TEST_F(DeckPackageTest, SharedImagesAreStoredOnceAndUnusedOnesPruned)
{
    const QByteArray red = imageBytes(Qt::red);
    const QByteArray blue = imageBytes(Qt::blue, "JPG");
    Deck deck = newDeck();
    deck.slides = {imageSlide(red), imageSlide(red), imageSlide(blue)};
    const QString path = saveNew(deck);
    // A 64-character name of F's with .png, put in media by hand. The save keeps it even though no
    // slide shows it.
    const QString handNamed = QString(64, u'F') + ".png";
    writeFile(path + "/media/" + handNamed, "kept");
    // The two red slides share one file; with blue and the hand-made file, that makes three.
    EXPECT_EQ(entries(path + "/media").size(), 3);

    auto document = DeckDocument::open(path);
    ASSERT_TRUE(document);
    Deck edited = document->deck();
    // Only the middle red slide remains, so blue's file is pruned, and red's and the hand-made
    // file stay.
    edited.slides.removeLast();
    edited.slides.removeFirst();
    document->setDeck(edited);
    ASSERT_FALSE(document->save());
    QStringList expected{mediaFileName(red), handNamed};
    expected.sort();
    EXPECT_EQ(entries(path + "/media"), expected);
    // JPEG bytes are stored under a .jpg name.
    EXPECT_TRUE(mediaFileName(blue).endsWith(".jpg"));
}

// However an edit treats the file name, the saved slide shows the bytes the
// document held: a stale name never keeps an old picture.
TEST_F(DeckPackageTest, AnImageNameFollowsItsBytesThroughEveryEdit)
{
    const QByteArray red = imageBytes(Qt::red);
    const QByteArray blue = imageBytes(Qt::blue, "JPG");
    const QString redName = mediaFileName(red);
    Deck deck = newDeck();
    deck.slides = {imageSlide(red), imageSlide(blue)};
    const QString path = saveNew(deck);

    struct Case
    {
        const char *name;
        std::function<void(DeckDocument &)> edit;
        // The bytes slide 0 must show after saving, or nullopt for no image.
        std::optional<QByteArray> firstImage;
    };
    const auto first = [](DeckDocument &document, const std::function<void(Slide &)> &change) {
        document.editSlide(document.deck().slides[0].id, change, QStringLiteral("Image"));
    };
    const std::vector<Case> cases{
        {"new bytes under the old name",
         [&](DeckDocument &d) { first(d, [&](Slide &s) { s.imageData = blue; }); }, blue},
        {"bytes gone, name left",
         [&](DeckDocument &d) { first(d, [](Slide &s) { s.imageData.reset(); }); }, std::nullopt},
        {"another image's name, bytes unchanged",
         [&](DeckDocument &d) { first(d, [&](Slide &s) { s.imageFile = mediaFileName(blue); }); },
         red},
        {"several slides at once",
         [&](DeckDocument &d) {
             d.editSlides(
                 {d.deck().slides[0].id}, [&](Slide &s) { s.imageData = blue; },
                 QStringLiteral("Image"));
         },
         blue},
        {"the whole deck replaced",
         [&](DeckDocument &d) {
             Deck edited = d.deck();
             edited.slides[0].imageData = blue;
             d.setDeck(edited);
         },
         blue},
        {"a slide inserted with a name of this package",
         [&](DeckDocument &d) {
             Slide pasted = imageSlide(blue);
             pasted.imageFile = redName;
             d.insertSlides(0, {pasted});
         },
         blue},
    };
    // Images compared by name, so that a failure reads well.
    const auto nameOf = [](const std::optional<QByteArray> &image) {
        return image ? mediaFileName(*image).toStdString() : std::string("no image");
    };
    // Each case opens a fresh document, edits, saves and checks, then undoes and saves again, so
    // the next case starts from the red first slide.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        auto document = DeckDocument::open(path);
        ASSERT_TRUE(document);
        test.edit(*document);
        ASSERT_FALSE(document->save());
        EXPECT_EQ(nameOf(openDeck(path).slides[0].imageData), nameOf(test.firstImage));
        expectEveryNamedImagePresent(path);
        // Back to the saved deck for the next case.
        document->undoStack()->undo();
        ASSERT_FALSE(document->save());
        EXPECT_EQ(nameOf(openDeck(path).slides[0].imageData), nameOf(red));
    }
}

TEST_F(DeckPackageTest, SavingTwiceWritesTheSameBytesAndDrawsNothingAgain)
{
    Deck deck = newDeck();
    deck.title = QStringLiteral("Twice");
    deck.slides = {newSlide(), newSlide(SlideLayout::callout), imageSlide(imageBytes(Qt::green))};
    // Surrounding spaces are trimmed in the file written, but the deck in memory keeps them.
    deck.slides[0].title = QStringLiteral("  Spaces around  ");
    DeckDocument document(deck);
    const QString path = packagePath();
    ASSERT_FALSE(document.saveAs(path));
    const QByteArray first = readFile(path + "/deck.json");
    EXPECT_TRUE(first.contains("\"Spaces around\""));

    // drawCount counts slide renders; the second save of an unchanged deck must not draw anything
    // again.
    const quint64 draws = SlideRenderCache::shared().drawCount();
    ASSERT_FALSE(document.save());
    EXPECT_EQ(readFile(path + "/deck.json"), first);
    EXPECT_EQ(SlideRenderCache::shared().drawCount(), draws);
    // The preview has one PDF page per slide, here 3, and the thumbnail is 960×540.
    EXPECT_EQ(pdfPageCount(path + "/QuickLook/Preview.pdf"), 3);
    EXPECT_EQ(QImage(path + "/QuickLook/Thumbnail.png").size(), QSize(960, 540));
    EXPECT_EQ(document.deck().slides[0].title, QStringLiteral("  Spaces around  "))
        << "saving trims only what is written";

    // Opened again, the deck saves to the same bytes.
    auto reopened = DeckDocument::open(path);
    ASSERT_TRUE(reopened);
    ASSERT_FALSE(reopened->save());
    // Reopening and saving reproduces the same bytes, so writing is stable through a round trip.
    EXPECT_EQ(readFile(path + "/deck.json"), first);
}

TEST_F(DeckPackageTest, OnlyChangedSlidesAreDrawnAgain)
{
    Deck deck = newDeck();
    deck.slides = {newSlide(), newSlide(), newSlide()};
    const QString path = saveNew(deck);
    auto document = DeckDocument::open(path);
    ASSERT_TRUE(document);

    // A later slide's notes: one PDF page again, the thumbnail is reused.
    Deck edited = document->deck();
    edited.slides[2].notes = QStringLiteral("changed");
    document->setDeck(edited);
    quint64 draws = SlideRenderCache::shared().drawCount();
    ASSERT_FALSE(document->save());
    // Only slide 2 changed, so only its preview page is drawn again: one draw.
    EXPECT_EQ(SlideRenderCache::shared().drawCount(), draws + 1);

    // The deck title shows on the slides: every image is drawn again.
    edited.title = QStringLiteral("New title");
    document->setDeck(edited);
    draws = SlideRenderCache::shared().drawCount();
    ASSERT_FALSE(document->save());
    // The title shows on every slide: 3 preview pages plus the thumbnail make 4 draws.
    EXPECT_EQ(SlideRenderCache::shared().drawCount(), draws + 4);
}

// Links that appeared in the package after it was opened: the save replaces
// them inside the package and never writes through them to their targets.
TEST_F(DeckPackageTest, SavingNeverWritesThroughLinksInThePackage)
{
    const QByteArray png = imageBytes(Qt::red);
    Deck deck = newDeck();
    deck.slides = {imageSlide(png)};
    const QString path = saveNew(deck);
    auto document = DeckDocument::open(path);
    ASSERT_TRUE(document);

    const QString outsideJson = m_dir.filePath("outside.json");
    const QString outsideImage = m_dir.filePath("outside.png");
    writeFile(outsideJson, "outside");
    writeFile(outsideImage, "outside");
    const QString mediaPath = path + "/media/" + mediaFileName(png);
    // deck.json and the image file are replaced with symlinks to files outside the package.
    for (const auto &[inside, outside] :
         {std::pair{path + "/deck.json", outsideJson}, std::pair{mediaPath, outsideImage}}) {
        removeFromDisk(inside);
        ASSERT_TRUE(QFile::link(outside, inside));
    }

    ASSERT_FALSE(document->save());
    EXPECT_EQ(readFile(outsideJson), QByteArray("outside"));
    EXPECT_EQ(readFile(outsideImage), QByteArray("outside"));
    // After the save both are regular files again, and the outside files still read "outside".
    EXPECT_FALSE(QFileInfo(path + "/deck.json").isSymLink());
    EXPECT_FALSE(QFileInfo(mediaPath).isSymLink());
    EXPECT_EQ(openDeck(path).slides[0].imageData, png);
}

// The user chose the link, so the package behind it is the one saved.
TEST_F(DeckPackageTest, APackageOpenedThroughALinkIsSavedInPlace)
{
    const QString path = saveNew(newDeck());
    const QString link = packagePath("Link.kestova");
    ASSERT_TRUE(QFile::link(path, link));
    auto document = DeckDocument::open(link);
    ASSERT_TRUE(document);
    Deck edited = document->deck();
    edited.title = QStringLiteral("Saved through the link");
    document->setDeck(edited);

    ASSERT_FALSE(document->save());
    // The link stays a link; the save wrote into the package it points to.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(openDeck(path).title, QStringLiteral("Saved through the link"));
}

TEST_F(DeckPackageTest, AnEmptyDeckGetsAOnePagePreviewAndNoThumbnail)
{
    Deck deck = newDeck();
    deck.slides.clear();
    const QString path = saveNew(deck);
    // With no slides there is only Preview.pdf, with no Thumbnail.png, and the PDF still has one
    // page.
    EXPECT_EQ(entries(path + "/QuickLook"), QStringList{"Preview.pdf"});
    EXPECT_EQ(pdfPageCount(path + "/QuickLook/Preview.pdf"), 1);
}

TEST_F(DeckPackageTest, AnEncodingErrorChangesNothingOnDisk)
{
    Deck deck = newDeck();
    deck.slides = {imageSlide(imageBytes(Qt::red))};
    const QString path = saveNew(deck);
    const QByteArray before = readFile(path + "/deck.json");
    const QStringList media = entries(path + "/media");

    auto document = DeckDocument::open(path);
    ASSERT_TRUE(document);
    Deck broken = document->deck();
    // A new image as well, so a media file written before the failure would show up in the media
    // listing.
    broken.slides = {imageSlide(imageBytes(Qt::blue))};
    // A NaN web zoom can't be encoded, so save must return an error.
    broken.slides[0].webZoom = std::nan("");
    document->setDeck(broken);
    EXPECT_TRUE(document->save());
    // Still modified, since nothing was saved; deck.json and media are as before.
    EXPECT_TRUE(document->isModified());
    EXPECT_EQ(readFile(path + "/deck.json"), before);
    EXPECT_EQ(entries(path + "/media"), media);
}

TEST(DeckDocument, EditsAreUndoStepsAndTypingMerges)
{
    DeckDocument document(newDeck());
    QSignalSpy modified(&document, &DeckDocument::modifiedChanged);
    QSignalSpy changed(&document, &DeckDocument::deckChanged);
    EXPECT_FALSE(document.isModified());

    Deck deck = document.deck();
    // Three setDeck calls with the same action text "title" merge into one undo step.
    for (const char *typed : {"H", "He", "Hel"}) {
        deck.slides[0].title = QString::fromLatin1(typed);
        document.setDeck(deck, QStringLiteral("title"));
    }
    deck.theme = Theme::dark;
    // The theme change is a second step. Setting the identical deck again adds no step and no
    // deckChanged, so the counts are 2 steps and 4 signals: 3 titles plus 1 theme.
    document.setDeck(deck);
    document.setDeck(deck);
    EXPECT_EQ(document.undoStack()->count(), 2);
    EXPECT_EQ(changed.count(), 4);
    EXPECT_TRUE(document.isModified());
    // modifiedChanged fires once, on the first change from clean to modified.
    EXPECT_EQ(modified.count(), 1);

    document.undoStack()->undo();
    // One undo removes only the theme step, restoring newDeck's theme while keeping "Hel".
    EXPECT_EQ(document.deck().theme, Theme::clinical);
    EXPECT_EQ(document.deck().slides[0].title, QStringLiteral("Hel"));
    document.undoStack()->undo();
    EXPECT_TRUE(document.deck().slides[0].title.isEmpty());
    // The second undo removes the merged typing step, back to the clean state, so the document is
    // no longer modified.
    EXPECT_FALSE(document.isModified());
}
