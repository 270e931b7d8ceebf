#include "disk_traits.h"

#include "document/disk_faults.h"
#include "document/disk_place.h"
#include "document/work_folder.h"
#include "model/bidi_text.h"

#include <QLocale>
#include <QMap>
#include <QObject>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestova {

namespace {

// The signs that FAT and exFAT refuse in names, beside '/' and the control
// characters.
const QString fatRefusedSigns = QStringLiteral("\"*:<>?\\|");

// Makes an empty file at `path`; 0 or an errno value.
int makeFile(const QString &path)
{
    if (const int fault = injectedDiskFault(DiskStep::write, path))
        return fault;
    const int fd = openAtPlace(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// Whether `error`, from making a file, tells that the disk refuses its name
// rather than that the disk fails: each disk says so in its own way (FAT
// through fusefat with EPERM, exFAT through exfat-fuse with ENOENT, the
// kernel's with EINVAL).
bool refusesTheName(int error)
{
    return error == EINVAL || error == EPERM || error == ENOENT || error == EILSEQ ||
           error == EACCES;
}

bool isControlCharacter(QChar c)
{
    return c.unicode() > 0 && c.unicode() < 0x20;
}

// The names of what a disk doing `disk` cannot keep, by why, as the user
// knows them.
struct UnkeptNames
{
    QStringList signs;
    QStringList beyondAscii;
    QStringList sameButForCase;
};

// Adds `path`, whose last part is `name`, to the names with signs that
// the disk refuses.
void addRefused(const DiskTraits &disk, const QString &name, const QString &path,
                UnkeptNames &unkept)
{
    const auto refusedSign = [&disk](QChar c) {
        return disk.refusedSigns.contains(c) ||
               (disk.refusesControlCharacters && isControlCharacter(c));
    };
    if (std::any_of(name.cbegin(), name.cend(), refusedSign))
        unkept.signs.append(path);
    if (disk.refusesBeyondAscii &&
        std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() > 0x7f; })) {
        unkept.beyondAscii.append(path);
    }
}

// Adds what the disk cannot keep below the folder `entry`, at `path` in the
// package (empty for the package itself).
void addUnkeptBelow(const DiskTraits &disk, const PackageEntry &entry, const QString &path,
                    UnkeptNames &unkept)
{
    QMap<QString, QStringList> byFoldedName;
    for (auto it = entry.children().cbegin(); it != entry.children().cend(); ++it) {
        // What a copy leaves out has no name there.
        if ((!it->isFile() && !it->isDirectory()) || isSaveWork(it.key(), *it))
            continue;
        const QString child = path.isEmpty() ? it.key() : path + QLatin1Char('/') + it.key();
        addRefused(disk, it.key(), child, unkept);
        byFoldedName[it.key().toCaseFolded()].append(child);
        if (it->isDirectory())
            addUnkeptBelow(disk, *it, child, unkept);
    }
    if (!disk.foldsCase)
        return;
    for (const QStringList &same : std::as_const(byFoldedName)) {
        if (same.size() > 1)
            unkept.sameButForCase.append(same);
    }
}

// `paths` in words: the first few, quoted, and how many more.
QString namedPaths(QStringList paths)
{
    constexpr qsizetype named = 8;
    const qsizetype more = paths.size() - named;
    QStringList shown;
    for (const QString &path : paths.first(std::min(paths.size(), named)))
        shown.append(QObject::tr("“%1”").arg(isolatedText(path)));
    if (more > 0)
        shown.append(QObject::tr("%1 more").arg(more));
    return QLocale().createSeparatedList(shown);
}

} // namespace

DiskTraits diskTraitsAt(const QString &folder)
{
    const auto at = [&folder](const QString &name) { return folder + QLatin1Char('/') + name; };
    DiskTraits traits;
    // A folder that holds a file, renamed. What the folder holds then is
    // listed, not looked up: the system may still answer a lookup from
    // what it knew of the folder before the rename (FUSE does).
    if (mkdirAtPlace(at(QStringLiteral("a")), 0700) != 0)
        return {errno};
    if (const int error = makeFile(at(QStringLiteral("a/f"))))
        return {error};
    if (const int error = renameWithoutReplacing(at(QStringLiteral("a")), at(QStringLiteral("b"))))
        return {error};
    traits.losesRenamedFolders = !childNames(at(QStringLiteral("b"))).contains(QStringLiteral("f"));
    // A name beside one that differs only by its case.
    if (const int error = makeFile(at(QStringLiteral("c"))))
        return {error};
    const int upper = makeFile(at(QStringLiteral("C")));
    if (upper != 0 && upper != EEXIST)
        return {upper};
    traits.foldsCase = upper == EEXIST;
    // Names with each sign that FAT refuses, a control character and a
    // letter beyond ASCII.
    const auto refused = [&](const QString &sign) {
        const int error = makeFile(at(QLatin1Char('n') + sign));
        if (error != 0 && !refusesTheName(error) && traits.error == 0)
            traits.error = error;
        return error != 0;
    };
    for (const QChar sign : fatRefusedSigns) {
        if (refused(sign))
            traits.refusedSigns.append(sign);
    }
    traits.refusesControlCharacters = refused(QStringLiteral("\u0001"));
    traits.refusesBeyondAscii = refused(QStringLiteral("\u00e9"));
    return traits;
}

QString unkeptNamesText(const DiskTraits &disk, const QString &name, const PackageEntry &package,
                        const QString &folder)
{
    UnkeptNames unkept;
    addRefused(disk, name, name, unkept);
    addUnkeptBelow(disk, package, QString(), unkept);
    const QString shownFolder = isolatedText(folder);
    QStringList sentences;
    if (!unkept.signs.isEmpty()) {
        QStringList signs;
        for (const QChar sign : disk.refusedSigns)
            signs.append(sign);
        QString refused =
            signs.size() == 1
                ? QObject::tr("the sign %1").arg(signs[0])
                : QObject::tr("any of the signs %1").arg(signs.join(QLatin1Char(' ')));
        if (signs.isEmpty())
            refused = QObject::tr("control characters");
        else if (disk.refusesControlCharacters)
            refused = QObject::tr("%1 or with control characters").arg(refused);
        sentences.append(QObject::tr("The disk holding “%1” takes no names with %2, and the "
                                     "package holds such names: %3.")
                             .arg(shownFolder, refused, namedPaths(unkept.signs)));
    }
    if (!unkept.beyondAscii.isEmpty()) {
        sentences.append(QObject::tr("The disk holding “%1” takes no names with letters or signs "
                                     "beyond those of ASCII (such as “é”), and the package holds "
                                     "such names: %2.")
                             .arg(shownFolder, namedPaths(unkept.beyondAscii)));
    }
    if (!unkept.sameButForCase.isEmpty()) {
        sentences.append(QObject::tr("The disk holding “%1” doesn’t tell letter case apart in "
                                     "names, and the package holds names that differ only by it: "
                                     "%2.")
                             .arg(shownFolder, namedPaths(unkept.sameButForCase)));
    }
    if (sentences.isEmpty())
        return {};
    sentences.append(QObject::tr("Rename them, then save again."));
    return sentences.join(QLatin1Char(' '));
}

} // namespace kestova
