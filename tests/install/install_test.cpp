/*
 * Checks that installing the build tree puts the right files in a fresh temporary prefix, and that
 * the desktop's tools accept them. Each test's SetUp runs a CMake install of one component into
 * its own QTemporaryDir. The tests then compare the files on disk with the install manifest the
 * build tree keeps for that component, and read the installed files. Every child process goes
 * through run(), whose results the tests check. The MIME tests first rebuild the prefix's MIME
 * database, then ask the mime_type_of helper with the XDG variables pointed at the prefix.
 */
#include "support/wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

const QString appId = QStringLiteral("com.brenlow.kestova");
const QString deckType = QStringLiteral("application/vnd.brenlow.kestova.deck");

struct ToolRun
{
    // Stays -1 when the process did not finish normally, so a check for exit code 0 fails as well.
    int exitCode = -1;
    QString output;
    QString errors;
};

ToolRun run(const QString &program, const QStringList &arguments,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ToolRun result;
    // A program that never started, ran past the wait or crashed counts as a failure, not as an
    // exit code.
    if (!process.waitForFinished(kestova::test::expectedWaitMs) ||
        process.exitStatus() != QProcess::NormalExit) {
        // Killing and then waiting leaves no running child when the QProcess goes out of scope.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish normally";
        return result;
    }
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// A tool of the desktop's own; scripts/test installs the Debian package that
// brings it.
QString desktopTool(const QString &name)
{
    const QString path = QStandardPaths::findExecutable(name);
    // EXPECT rather than ASSERT, so an empty path is returned; run() then fails on it and reports
    // its own failure.
    EXPECT_FALSE(path.isEmpty()) << name.toStdString() << " is missing; scripts/test installs it";
    return path;
}

// The keys of a desktop entry's main group.
std::map<QString, QString> desktopEntry(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    std::map<QString, QString> keys;
    QString group;
    // A group header is any line starting with '['. Only keys under [Desktop Entry] are kept, and
    // a later duplicate replaces an earlier one. The key is the text before the first '=' and the
    // value is everything after it, so "Exec=kestova %F" gives "Exec" and "kestova %F", and a
    // value holding '=' keeps it.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'['))
            group = line;
        else if (group == QStringLiteral("[Desktop Entry]") && line.contains(u'='))
            keys[line.section(u'=', 0, 0)] = line.section(u'=', 1);
    }
    return keys;
}

// Every file and link under `root`, by its path relative to `root`.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    // Folders are not listed, so an empty folder left behind adds nothing to the list.
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    // Sorted so the list compares equal to an expected list written in sorted order.
    files.sort();
    return files;
}

// Installs the build tree into a scratch prefix, as the README tells a user
// to, under the component every install rule belongs to, so that a real
// install's manifest in the build tree is left alone.
class InstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The temporary directory belongs to the fixture, so each test installs into a new, empty
        // prefix.
        ASSERT_TRUE(m_prefix.isValid());
        const ToolRun install =
            run(QStringLiteral(CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(KESTOVA_BUILD_DIR),
                 QStringLiteral("--prefix"), prefix(), QStringLiteral("--component"),
                 QStringLiteral(KESTOVA_INSTALL_COMPONENT)});
        ASSERT_EQ(install.exitCode, 0) << install.errors.toStdString();
    }

    QString prefix() const { return m_prefix.path(); }
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    // The absolute paths the install wrote down for uninstalling.
    QStringList manifest() const
    {
        QFile file(QStringLiteral(KESTOVA_BUILD_DIR "/install_manifest_" KESTOVA_INSTALL_COMPONENT
                                                    ".txt"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // SkipEmptyParts drops the empty entry after the last newline.
        return QString::fromLocal8Bit(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QProcessEnvironment environmentOfPrefix() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the prefix's share folder is searched, so the system's MIME database cannot answer
        // for it. The data home points inside the prefix at a path these tests never create.
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), installed(QStringLiteral("share")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), installed(QStringLiteral("home-data")));
        return environment;
    }

    void updateMimeDatabase() const
    {
        // Builds the database's index files under share/mime from the package files installed
        // there.
        const ToolRun update = run(desktopTool(QStringLiteral("update-mime-database")),
                                   {installed(QStringLiteral("share/mime"))});
        ASSERT_EQ(update.exitCode, 0) << update.errors.toStdString();
    }

private:
    QTemporaryDir m_prefix;
};

} // namespace

TEST_F(InstallTest, PutsEachFileWhereTheFreedesktopSpecificationsLookAndNothingElse)
{
    const QStringList expected{
        QStringLiteral("bin/kestova"),
        QStringLiteral("bin/kestova-quicklook-preview"),
        QStringLiteral("bin/kestova-quicklook-thumbnail"),
        QStringLiteral("share/applications/com.brenlow.kestova.desktop"),
        QStringLiteral("share/icons/hicolor/256x256/apps/com.brenlow.kestova.png"),
        QStringLiteral("share/icons/hicolor/scalable/apps/com.brenlow.kestova.svg"),
        QStringLiteral("share/metainfo/com.brenlow.kestova.metainfo.xml"),
        QStringLiteral("share/mime/packages/com.brenlow.kestova.xml"),
        QStringLiteral("share/thumbnailers/kestova.thumbnailer"),
    };
    // Both the files on disk and the manifest must match the same list. The manifest's paths are
    // absolute, so they are made relative to the prefix first.
    EXPECT_EQ(filesUnder(prefix()), expected);
    QStringList listed;
    for (const QString &path : manifest())
        listed.append(QDir(prefix()).relativeFilePath(path));
    listed.sort();
    EXPECT_EQ(listed, expected);

    // The first three expected entries are the programs under bin.
    for (const QString &program : expected.mid(0, 3))
        EXPECT_TRUE(QFileInfo(installed(program)).isExecutable()) << program.toStdString();
    const QImage png(installed(expected[4]));
    EXPECT_EQ(png.size(), QSize(256, 256));
    EXPECT_TRUE(png.hasAlphaChannel());
    // An opaque pixel in the middle shows the icon is not blank.
    EXPECT_NE(png.pixelColor(128, 128).alpha(), 0);

    auto entry = desktopEntry(installed(expected[3]));
    EXPECT_EQ(entry["Exec"], QStringLiteral("kestova %F"));
    EXPECT_EQ(entry["Icon"], appId);
    // A desktop entry's list value ends with ';', so a single type reads "type;".
    EXPECT_EQ(entry["MimeType"], deckType + u';');
    // The class of the windows is the application's name.
    EXPECT_EQ(entry["StartupWMClass"], QStringLiteral("Kestova"));
    // Splitting on ';' leaves an empty last item, so the check tests membership instead of
    // comparing whole lists.
    EXPECT_TRUE(entry["Categories"].split(u';').contains(QStringLiteral("Presentation")));
    const auto thumbnailer = [&] {
        QFile file(installed(expected[8]));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }();
    // The thumbnailer file is checked as text, by substring, rather than parsed into groups.
    EXPECT_TRUE(thumbnailer.contains(QStringLiteral("MimeType=") + deckType + u';'));
}

TEST_F(InstallTest, DesktopEntryAndMetainfoPassTheDesktopsValidators)
{
    const ToolRun desktop =
        run(desktopTool(QStringLiteral("desktop-file-validate")),
            {installed(QStringLiteral("share/applications/com.brenlow.kestova.desktop"))});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.output.toStdString() << desktop.errors.toStdString();
    // Empty output is required as well, so any message from the validator fails the test even when
    // it exits with 0.
    EXPECT_EQ(desktop.output, QString()) << desktop.output.toStdString();

    // --no-net keeps validation offline, and --pedantic makes the validator report its smallest
    // issues too.
    const ToolRun metainfo =
        run(desktopTool(QStringLiteral("appstreamcli")),
            {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
             installed(QStringLiteral("share/metainfo/com.brenlow.kestova.metainfo.xml"))});
    EXPECT_EQ(metainfo.exitCode, 0)
        << metainfo.output.toStdString() << metainfo.errors.toStdString();
}

TEST_F(InstallTest, InstalledProgramAnswersItsVersionWithoutADisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With all three removed the program has no display to reach, so it passes only if --version
    // answers before it needs one.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    const ToolRun version =
        run(installed(QStringLiteral("bin/kestova")), {QStringLiteral("--version")}, environment);
    EXPECT_EQ(version.exitCode, 0) << version.errors.toStdString();
    EXPECT_EQ(version.output, QStringLiteral("Kestova " KESTOVA_VERSION "\n"));
}

TEST_F(InstallTest, TheMimeDatabaseOfThePrefixNamesDecksByTheirType)
{
    // The helper reads the database built from the installed package, so the database must be
    // built first.
    updateMimeDatabase();
    const ToolRun after =
        run(QStringLiteral(MIME_TYPE_OF), {QStringLiteral("Talk.kestova")}, environmentOfPrefix());

    EXPECT_EQ(after.exitCode, 0) << after.errors.toStdString();
    // The helper prints three lines: the type's name, its comment and its icon name.
    EXPECT_EQ(after.output, deckType + QStringLiteral("\nKestova deck\n") + appId + u'\n');
}

TEST_F(InstallTest, UninstallingByTheManifestLeavesNothingBehind)
{
    updateMimeDatabase();
    // The first file that cannot be removed stops the test.
    for (const QString &path : manifest())
        ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
    // Rebuilt after the package file is gone; the index files it writes stay behind.
    updateMimeDatabase();

    // What is left is the index the desktop's tool keeps of the MIME folder,
    // which no longer knows the deck type.
    for (const QString &left : filesUnder(prefix())) {
        EXPECT_TRUE(left.startsWith(QStringLiteral("share/mime/"))) << left.toStdString();
        EXPECT_FALSE(left.startsWith(QStringLiteral("share/mime/packages/"))) << left.toStdString();
    }
    const ToolRun after =
        run(QStringLiteral(MIME_TYPE_OF), {QStringLiteral("Talk.kestova")}, environmentOfPrefix());
    // Only the first line, the type name, is compared, since the comment and icon of whatever type
    // answers may vary.
    EXPECT_NE(after.output.section(u'\n', 0, 0).toStdString(), deckType.toStdString());
}
