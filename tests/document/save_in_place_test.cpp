// A save in place writes into the package its document opened and nothing
// else: not into another package put at its name, never removing what
// another program's deck file names, and never bringing back what the user
// removed while the deck was open.
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "save_fixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::fixtures;

// Folders the user removed while the deck was open (one holding folders, a
// folder of the page's, the page's folder itself, an empty one) stay
// removed through a save in place, and nothing tells of them: only what the
// deck itself needs (its page, whose bytes the document holds) comes back.
TEST_F(SaveSafetyTest, WhatTheUserRemovedWhileTheDeckWasOpenStaysRemoved)
{
    const QList<std::pair<QString, QByteArray>> files{
        {"page/index.html", "<h1>Talk</h1>"},
        {"page/style.css", "h1 { color: red }"},
        {"page/sub/a.txt", "a"},
        {"notes/todo.txt", "rehearse"},
        {"notes/deep/er/b.txt", "b"},
    };
    struct Case
    {
        QString removed;
        // What is there after the save, of the files above.
        QStringList kept;
    };
    const QList<Case> cases{
        {"notes", {"page/index.html", "page/style.css", "page/sub/a.txt"}},
        {"notes/deep", {"page/index.html", "page/style.css", "page/sub/a.txt", "notes/todo.txt"}},
        {"page/sub",
         {"page/index.html", "page/style.css", "notes/todo.txt", "notes/deep/er/b.txt"}},
        {"page", {"page/index.html", "notes/todo.txt", "notes/deep/er/b.txt"}},
        {"drafts",
         {"page/index.html", "page/style.css", "page/sub/a.txt", "notes/todo.txt",
          "notes/deep/er/b.txt"}},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.removed.toStdString());
        const QString talk = saveNew(deckShowingItsPage(), caseFolder(i) + "/Talk.kestova");
        for (const auto &[file, bytes] : files) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(talk + '/' + file).path()));
            writeFile(talk + '/' + file, bytes);
        }
        ASSERT_TRUE(QDir().mkpath(talk + "/drafts"));
        auto document = open(talk);
        ASSERT_TRUE(document);
        ASSERT_TRUE(QDir(talk + '/' + test.removed).removeRecursively());
        retitle(*document, "Saved");

        const Told told = saveAsTheWindowDoes(*document);
        ASSERT_TRUE(told.saved) << told.message.toStdString();
        EXPECT_EQ(told.lacking, QString());
        QStringList there;
        for (const auto &[file, bytes] : files) {
            if (QFileInfo::exists(talk + '/' + file)) {
                there.append(file);
                EXPECT_EQ(readFile(talk + '/' + file), bytes) << file.toStdString();
            }
        }
        EXPECT_EQ(there, test.kept);
        // No folder but those of the files kept, the empty one unless it
        // was removed, and the package's own.
        QStringList folders{"QuickLook", "media"};
        if (test.removed != "drafts")
            folders.append("drafts");
        for (const QString &file : test.kept) {
            for (QString folder = QFileInfo(file).path(); folder != ".";
                 folder = QFileInfo(folder).path()) {
                if (!folders.contains(folder))
                    folders.append(folder);
            }
        }
        QStringList foldersThere;
        QDirIterator it(talk, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            foldersThere.append(it.next().mid(talk.size() + 1));
        EXPECT_EQ(sorted(foldersThere), sorted(folders));
        EXPECT_EQ(open(talk)->deck().title, QStringLiteral("Saved"));
    }
}

// Another deck (its own title, image and file) is put at the name of the
// package open in the program: moved aside first, removed first (the
// system may give the new folder the old one's number), or saved there by
// another document's Save As; or a copy of the package itself, as a sync
// program puts one. A save in place says why it does not save, and leaves
// that folder as it is, and the one moved aside too. A Save As of the
// document then carries nothing of the folder at the name: the package
// moved aside, where it finds it, or what the document holds, saying why
// it lacks the rest.
TEST_F(SaveSafetyTest, ASaveFindingAnotherPackageAtItsNameLeavesItAsItIs)
{
    const QByteArray green = imageBytes(Qt::green);
    struct Case
    {
        const char *name;
        // Puts the other deck, saved at `other`, at `talk`.
        std::function<void(const QString &talk, const QString &other)> put;
        // The package stands beside it, where a Save As finds it.
        bool aside = false;
    };
    const QList<Case> cases{
        {"moved aside",
         [](const QString &talk, const QString &other) {
             ASSERT_TRUE(QDir().rename(talk, talk + "-aside"));
             ASSERT_TRUE(QDir().rename(other, talk));
         },
         true},
        {"removed",
         [](const QString &talk, const QString &other) {
             ASSERT_TRUE(QDir(talk).removeRecursively());
             ASSERT_TRUE(QDir().rename(other, talk));
         }},
        {"saved over by another document",
         [](const QString &talk, const QString &other) {
             auto document = DeckDocument::open(other);
             ASSERT_TRUE(document);
             ASSERT_FALSE(document->saveAs(talk));
             ASSERT_TRUE(QDir(other).removeRecursively());
         }},
        {"a copy of itself",
         [](const QString &talk, const QString &) {
             ASSERT_EQ(QProcess::execute("cp", {"-a", talk, talk + ".copy"}), 0);
             ASSERT_TRUE(QDir(talk).removeRecursively());
             ASSERT_TRUE(QDir().rename(talk + ".copy", talk));
         }},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString root = caseFolder(i);
        Deck deck = newDeck();
        deck.slides = {imageSlide(m_red)};
        const QString talk = saveNew(deck, root + "/Talk.kestova");
        writeFile(talk + "/todo.txt", "ours");
        auto document = open(talk);
        ASSERT_TRUE(document);
        retitle(*document, "Ours");
        const QStringList oursBefore = treeText(talk);

        Deck otherDeck = newDeck();
        otherDeck.title = QStringLiteral("Other");
        otherDeck.slides = {imageSlide(green)};
        const QString other = saveNew(otherDeck, root + "/Other.kestova");
        writeFile(other + "/todo.txt", "the other deck's");
        test.put(talk, other);
        const QStringList otherBefore = treeText(talk);

        const Told told = saveAsTheWindowDoes(*document);
        EXPECT_FALSE(told.saved);
        EXPECT_EQ(told.message, QStringLiteral("The deck could not be saved: “Talk.kestova” has "
                                               "been replaced by another folder since it was "
                                               "opened, and nothing is saved in it unless you "
                                               "choose to save over it."));
        EXPECT_TRUE(document->isModified());
        EXPECT_EQ(treeText(talk), otherBefore);
        if (QFileInfo::exists(talk + "-aside")) {
            QStringList aside = treeText(talk + "-aside");
            EXPECT_EQ(aside.replaceInStrings(talk + "-aside", talk), oursBefore);
        }

        const QString copy = root + "/Copy.kestova";
        const Told copied = saveAsTheWindowDoes(*document, copy);
        ASSERT_TRUE(copied.saved) << copied.message.toStdString();
        if (test.aside) {
            // Copied from where it went.
            EXPECT_EQ(copied.lacking, QString());
            EXPECT_EQ(readFile(copy + "/todo.txt"), QByteArray("ours"));
        } else {
            EXPECT_EQ(copied.lacking,
                      QStringLiteral("The saved package lacks what was in “Talk.kestova” before "
                                     "another folder was put at its name (nothing is copied from "
                                     "another folder): “todo.txt”."));
            EXPECT_FALSE(QFileInfo::exists(copy + "/todo.txt"));
        }
        EXPECT_EQ(open(copy)->deck().title, QStringLiteral("Ours"));
        EXPECT_EQ(entries(copy + "/media"), QStringList{mediaFileName(m_red)});
        EXPECT_EQ(treeText(talk), otherBefore);
    }
}

// Another program, with a configuration folder of its own (so that the two
// take no turns), saves new images into the package open here. The next
// save here asks before it writes over the other program's deck file;
// saved over on the user's word, it keeps every image that deck file
// names, though this deck names none of them; the save after it, which
// finds its own deck file, drops them, as it drops what its deck no longer
// shows.
TEST_F(SaveSafetyTest, AnImageThatTheDeckFileASaveFindsNamesStays)
{
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red), imageSlide(m_blue)};
    const QString talk = saveNew(deck, path("Talk.kestova"));
    auto document = open(talk);
    ASSERT_TRUE(document);

    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", path("another-programs-config"));
    other.setProcessEnvironment(environment);
    other.start(QStringLiteral(SAVE_LOOP_PROGRAM), {"--saves", "1", talk});
    ASSERT_TRUE(other.waitForFinished(test::expectedWaitMs));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    const auto othersDeck = readDeck(readFile(talk + "/deck.json"));
    ASSERT_TRUE(othersDeck);
    QStringList othersImages;
    for (const Slide &slide : othersDeck->slides) {
        if (slide.imageFile && !othersImages.contains(*slide.imageFile))
            othersImages.append(*slide.imageFile);
    }
    const QStringList ours{mediaFileName(m_red), mediaFileName(m_blue)};
    ASSERT_NE(sorted(othersImages), sorted(ours));

    retitle(*document, "Saved");
    const Told asked = saveAsTheWindowDoes(*document);
    EXPECT_FALSE(asked.saved);
    ASSERT_TRUE(document->anotherFolderFound());
    EXPECT_FALSE(document->anotherFolderFound()->another);
    const Told over = saveOverWhatWasFound(*document);
    ASSERT_TRUE(over.saved) << over.message.toStdString();
    for (const QString &image : std::as_const(othersImages))
        EXPECT_TRUE(QFileInfo::exists(talk + "/media/" + image)) << image.toStdString();
    expectEveryNamedImagePresent(talk);

    retitle(*document, "Saved again");
    ASSERT_FALSE(document->save());
    EXPECT_EQ(sorted(entries(talk + "/media")), sorted(ours));
}

// Files of the user's in the previews' folder (an icon, a folder of notes,
// a link, one put there while the deck is open) stay through every save,
// whether it draws the previews anew or not, and a Save As carries them
// (but for the link, which it names); so does one put there while a save
// runs. Only the pictures are the program's.
TEST_F(SaveSafetyTest, FilesOfTheUsersInThePreviewsFolderStayThroughEverySave)
{
    const QList<std::pair<QString, QByteArray>> before{{"icon.png", imageBytes(Qt::yellow)},
                                                       {"notes/todo.txt", "rehearse"}};
    const std::pair<QString, QByteArray> late{"late.txt", "late"};
    const QStringList both{"Preview.pdf", "Thumbnail.png"};
    struct Case
    {
        const char *name;
        std::function<void(Deck &)> edit;
        bool saveAs = false;
        // Whether the user's files are there before the save, or the late
        // one comes while it runs.
        bool whileSaving = false;
        QStringList pictures;
    };
    const QList<Case> cases{
        {"the previews drawn anew", [](Deck &deck) { deck.title = QStringLiteral("Saved"); }, false,
         false, both},
        {"the previews unchanged", [](Deck &deck) { deck.targetMinutes = 20; }, false, false, both},
        {"the deck emptied of slides",
         [](Deck &deck) { deck.slides.clear(); },
         false,
         false,
         {"Preview.pdf"}},
        {"saved as a new package", [](Deck &deck) { deck.title = QStringLiteral("Saved"); }, true,
         false, both},
        {"one put there while the save runs",
         [](Deck &deck) { deck.title = QStringLiteral("Saved"); }, false, true, both},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString root = caseFolder(i);
        Deck deck = newDeck();
        deck.slides = {newSlide(), imageSlide(m_red)};
        const QString talk = saveNew(deck, root + "/Talk.kestova");
        const QString previews = talk + "/QuickLook";
        if (!test.whileSaving) {
            ASSERT_TRUE(QDir().mkpath(previews + "/notes"));
            for (const auto &[file, bytes] : before)
                writeFile(previews + '/' + file, bytes);
            ASSERT_TRUE(QFile::link("../deck.json", previews + "/shortcut"));
        }
        auto document = open(talk);
        ASSERT_TRUE(document);
        if (!test.whileSaving)
            writeFile(previews + '/' + late.first, late.second);
        Deck edited = document->deck();
        test.edit(edited);
        document->setDeck(edited);

        // The late file comes as the old pictures step aside.
        injectDiskFault([&, written = false](DiskStep step, const QString &at) mutable {
            if (test.whileSaving && !written && step == DiskStep::place &&
                at.endsWith("/QuickLook")) {
                QFile file(previews + '/' + late.first);
                written = file.open(QIODevice::WriteOnly) && file.write(late.second) > 0;
            }
            return 0;
        });
        const QString saved = test.saveAs ? root + "/Copy.kestova" : talk;
        const Told told = saveAsTheWindowDoes(*document, test.saveAs ? saved : QString());
        injectDiskFault({});
        ASSERT_TRUE(told.saved) << told.message.toStdString();
        EXPECT_EQ(told.message, QString());
        EXPECT_EQ(told.lacking,
                  test.saveAs ? lackingText({"QuickLook/shortcut"}, Lacked::special) : QString());
        if (!test.whileSaving) {
            EXPECT_TRUE(QFileInfo(previews + "/shortcut").isSymLink());
            EXPECT_EQ(QFileInfo(saved + "/QuickLook/shortcut").isSymLink(), !test.saveAs);
        }
        QList<std::pair<QString, QByteArray>> kept{late};
        if (!test.whileSaving)
            kept += before;
        for (const QString &package : test.saveAs ? QStringList{talk, saved} : QStringList{saved}) {
            for (const auto &[file, bytes] : kept)
                EXPECT_EQ(readFile(package + "/QuickLook/" + file), bytes) << file.toStdString();
        }
        QStringList there = entries(saved + "/QuickLook");
        there.removeAll("notes");
        there.removeAll("shortcut");
        for (const auto &[file, bytes] : kept)
            there.removeAll(file);
        EXPECT_EQ(there, test.pictures);
        EXPECT_EQ(open(saved)->deck().slides.size(), edited.slides.size());
    }
}
