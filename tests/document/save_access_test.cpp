// Who may reach what a save writes: what it makes anew is as open as its
// package folder gives what is made in it, access control lists included;
// a disk that keeps no modes, groups, times or extended attributes saves
// all the same, and nothing is left more open than it was.
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "file_access_fixtures.h"
#include "save_fixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// Every file and folder below `root`, itself first.
QStringList everythingIn(const QString &root)
{
    QStringList paths{root};
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    return paths;
}

// Makes the disk refuse `attribute` with `error` for as long as it lives.
class RefusingDisk
{
public:
    RefusingDisk(DiskAttribute attribute, int error)
    {
        injectAttributeFault(
            [=](DiskAttribute given, const QString &) { return given == attribute ? error : 0; });
    }
    ~RefusingDisk() { injectAttributeFault({}); }
    RefusingDisk(const RefusingDisk &) = delete;
    RefusingDisk &operator=(const RefusingDisk &) = delete;
};

constexpr gid_t users = 100;

} // namespace

// A disk that keeps no modes (FAT through FUSE), or no groups, times,
// access control lists or tags, or that refuses them even to the owner of
// the file, fails no save: a save in place with a new image and a Save As
// go on with what the disk keeps, as `cp -a` does, and leave nothing more
// open than it was: where a mode cannot be given the file stays open to
// its owner alone, as it was made; where the group or the list cannot be,
// the group gets nothing.
TEST_F(SaveSafetyTest, ASaveGoesOnWhereTheDiskKeepsNoSuchAttribute)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files groups the test user is not in needs root";
    struct Row
    {
        const char *name;
        DiskAttribute refused;
        int error;
        // The modes of the copy's notes folder, its secret, its page, its
        // file shared through a list, and in the package the deck file and
        // the image added.
        std::array<mode_t, 6> modes;
        bool tagKept = true;
        bool timesKept = true;
    };
    const QList<Row> rows{
        {"no modes", DiskAttribute::mode, ENOSYS, {0700, 0600, 0600, 0660, 0600, 0600}},
        {"modes refused to the owner",
         DiskAttribute::mode,
         EPERM,
         {0700, 0600, 0600, 0660, 0600, 0600}},
        {"no groups", DiskAttribute::group, EPERM, {0700, 0600, 0604, 0660, 0604, 0604}},
        {"no times",
         DiskAttribute::times,
         ENOSYS,
         {0750, 0600, 0644, 0660, 0644, 0644},
         true,
         false},
        {"no access lists",
         DiskAttribute::accessList,
         EOPNOTSUPP,
         {0750, 0600, 0644, 0600, 0644, 0644}},
        {"no tags",
         DiskAttribute::userAttribute,
         EOPNOTSUPP,
         {0750, 0600, 0644, 0660, 0644, 0644},
         false},
    };
    const QStringList copied{"notes", "notes/secret.txt", "page.html", "shared.txt"};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.name);
        const QString root = caseFolder(i);
        Deck deck = newDeck();
        deck.slides = {imageSlide(m_red)};
        const QString talk = saveNew(deck, root + "/Talk.kestova");
        ASSERT_TRUE(QDir().mkpath(talk + "/notes"));
        writeFile(talk + "/notes/secret.txt", "secret");
        writeFile(talk + "/page.html", "<h1>Talk</h1>");
        writeFile(talk + "/shared.txt", "shared");
        for (const QString &item : everythingIn(talk))
            ASSERT_EQ(::lchown(QFile::encodeName(item).constData(), 0, users), 0);
        setMode(talk + "/notes", 0750);
        setMode(talk + "/notes/secret.txt", 0600);
        // The owning group may read it, the colleague also write: the
        // mode's group bits are the list's mask.
        ASSERT_TRUE(setAttribute(talk + "/shared.txt", "system.posix_acl_access",
                                 accessListFor(nobody, 4)));
        setMode(talk + "/shared.txt", 0660);
        ASSERT_TRUE(setAttribute(talk + "/page.html", "user.tag", "kept"));
        setTimes(talk + "/page.html", 1000000000);
        auto document = open(talk);
        ASSERT_TRUE(document);
        Deck edited = document->deck();
        edited.title = QStringLiteral("Saved");
        edited.slides.append(imageSlide(m_blue));
        document->setDeck(edited);

        const QString copy = root + "/Copy.kestova";
        std::optional<PackageError> failed;
        {
            const RefusingDisk disk(row.refused, row.error);
            failed = document->save();
            if (!failed)
                failed = document->saveAs(copy);
        }
        EXPECT_FALSE(failed) << failed->message.toStdString();
        if (failed)
            continue;
        EXPECT_EQ(open(copy)->deck().title, QStringLiteral("Saved"));
        const QStringList paths{copy + "/notes",     copy + "/notes/secret.txt",
                                copy + "/page.html", copy + "/shared.txt",
                                talk + "/deck.json", talk + "/media/" + mediaFileName(m_blue)};
        for (qsizetype at = 0; at < paths.size(); ++at) {
            SCOPED_TRACE(paths[at].toStdString());
            EXPECT_EQ(modeText(modeOf(paths[at])), modeText(row.modes[size_t(at)]));
        }
        EXPECT_EQ(attributeOf(copy + "/page.html", "user.tag"),
                  row.tagKept ? QByteArray("kept") : QByteArray());
        EXPECT_EQ(statOf(copy + "/page.html").st_mtim.tv_sec == 1000000000, row.timesKept);
    }
}
