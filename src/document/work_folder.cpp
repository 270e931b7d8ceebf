#include "work_folder.h"

#include "document/disk_place.h"
#include "document/user_secret.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// A name of work in progress: the prefix, a stem of the name it stands
// beside, "-", a random number of 6 base-36 digits and 10 digits of a check
// of all that. A folder of work carries 10 more, which prove it the very
// folder that the name was given to: a check of the name and of the
// folder's identity and that of the folder it lies in (see FolderIdentity).
// A package set aside has 30: a check of its whole name instead of the
// stem, then one of its name and its own identity, then one of its name and
// its replacement's identity. Earlier versions made names with a shorter
// check or none, which anybody could make, or with none of the folder's
// identity; they are left alone.
const QString stagingPrefix = QStringLiteral(".kestova-saving-");
const QString asidePrefix = QStringLiteral(".kestova-aside-");
constexpr qsizetype stemLength = 40;
constexpr int numberDigits = 6;
constexpr int checkDigits = 10;

// The last `digits` base-36 digits of `value`.
QString base36(quint64 value, int digits)
{
    QString text(digits, u'0');
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = QLatin1Char("0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
        value /= 36;
    }
    return text;
}

bool isBase36(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
    });
}

// A check only this user's Kestova can make: keyed with its secret, over
// the bytes the parts have on disk.
QString check(const QStringList &parts)
{
    QMessageAuthenticationCode keyed(QCryptographicHash::Blake2b_256, userSecret());
    for (const QString &part : parts) {
        keyed.addData(encodedPath(part));
        keyed.addData("\0", 1);
    }
    const QByteArray digest = keyed.result();
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | quint8(digest[i]);
    return base36(value, checkDigits);
}

QString workCheck(const QString &stem, const QString &number)
{
    return check({stagingPrefix, stem, number});
}

QString asideCheck(const QString &name, const QString &number)
{
    return check({asidePrefix, name, number});
}

QString replacementCheck(const QString &name, const QString &number,
                         const FileIdentity &replacement)
{
    return check({asidePrefix, name, number, QString::number(replacement.device),
                  QString::number(replacement.inode)});
}

// A check of the name's parts and of the identity of the folder it was
// given to.
QString identityCheck(QStringList parts, const FolderIdentity &folder)
{
    for (const quint64 value : {folder.device, folder.inode, quint64(folder.bornNs),
                                folder.folderDevice, folder.folderInode})
        parts.append(QString::number(value));
    return check(parts);
}

QString childPath(const QString &parent, const QString &name)
{
    return parent + QLatin1Char('/') + name;
}

// The stem of the names of work in progress for `name`: a short piece of
// the name, so that a long one stays within the system's limit on name
// lengths, cut between whole characters (a character of many code points,
// longer than the piece, leaves it empty).
QString nameStem(const QString &name)
{
    if (name.size() <= stemLength)
        return name;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    characters.setPosition(stemLength);
    const qsizetype cut = characters.isAtBoundary() ? stemLength : characters.toPreviousBoundary();
    return name.left(std::max<qsizetype>(cut, 0));
}

// Two names are one on disk: a name read back is decoded from its bytes,
// which may read otherwise than the text that made them (see
// decodedFileName).
bool sameOnDisk(const QString &a, const QString &b)
{
    return encodedPath(a) == encodedPath(b);
}

QString randomNumber()
{
    return base36(QRandomGenerator::global()->generate64(), numberDigits);
}

// What a name of work in progress or of a package set aside tells, when it
// is one. The check of work in progress is proven here already; that of a
// package set aside needs the whole name of its place. What proves the
// folder at the name is checked on the folder itself.
struct LeftoverName
{
    bool aside = false;
    QString stem;
    QString number;
    // The check of the name: of the stem, or of the whole name of its place.
    QString nameCheck;
    // The checks of the identities of the folders that may stand at the
    // name; none in a name of work that carries none.
    QStringList proofs;
    QString replacement;
};

// What a name tells when it is shaped as one of work in progress or of a
// package set aside, whoever made it: its checks are not proven.
std::optional<LeftoverName> leftoverShape(const QString &name)
{
    for (const QString *prefix : {&stagingPrefix, &asidePrefix}) {
        if (!name.startsWith(*prefix))
            continue;
        const bool aside = prefix == &asidePrefix;
        const QStringView rest = QStringView(name).mid(prefix->size());
        const qsizetype dash = rest.lastIndexOf(u'-');
        const QStringView tail = rest.mid(dash + 1);
        const qsizetype checks = (tail.size() - numberDigits) / checkDigits;
        const bool sized = tail.size() == numberDigits + checks * checkDigits &&
                           (aside ? checks == 3 : checks >= 1 && checks <= 3);
        if (dash < 0 || dash > stemLength || !isBase36(tail) || !sized)
            return std::nullopt;
        QStringList parts;
        for (qsizetype i = 0; i < checks; ++i)
            parts.append(tail.mid(numberDigits + i * checkDigits, checkDigits).toString());
        LeftoverName leftover{aside, rest.left(dash).toString(), tail.left(numberDigits).toString(),
                              parts.takeFirst()};
        if (aside)
            leftover.replacement = parts.takeLast();
        leftover.proofs = parts;
        return leftover;
    }
    return std::nullopt;
}

// The same of a name whose check of work in progress this user's Kestova
// made.
std::optional<LeftoverName> leftoverName(const QString &name)
{
    std::optional<LeftoverName> leftover = leftoverShape(name);
    if (leftover && !leftover->aside &&
        leftover->nameCheck != workCheck(leftover->stem, leftover->number))
        return std::nullopt;
    return leftover;
}

// A folder of this user's under a leftover's name, open and locked, as long
// as this lives.
struct TakenLeftover
{
    HeldFolder folder;
    UserLock lock;
};

// Opens and locks the folder at `path` when it is one of this user's that
// no running save holds. A link is never opened; where nothing can be
// locked, nothing is taken, since no running save could be told apart.
std::optional<TakenLeftover> takeLeftover(const QString &path)
{
    // One that may not be read (work that set aside such a folder) is
    // still the user's, to be told apart and removed.
    HeldFolder folder = HeldFolder::evenUnreadable(path);
    struct stat info
    {
    };
    if (!folder.isOpen() || ::fstat(folder.descriptor(), &info) != 0 || info.st_uid != ::geteuid())
        return std::nullopt;
    UserLock lock(folder.descriptor());
    if (!lock.isHeld())
        return std::nullopt;
    return TakenLeftover{std::move(folder), std::move(lock)};
}

// Whether the folder held is the one its leftover's name was given to; `place` is the whole name of
// the place of a package set aside.
bool provesItself(const HeldFolder &folder, const LeftoverName &leftover, const QString &place)
{
    const std::optional<FolderIdentity> identity = folder.identity();
    return identity &&
           leftover.proofs.contains(
               leftover.aside
                   ? identityCheck({asidePrefix, place, leftover.number}, *identity)
                   : identityCheck({stagingPrefix, leftover.stem, leftover.number}, *identity));
}

} // namespace

QString stagingPathBeside(const QString &path)
{
    const QFileInfo info(path);
    const QString stem = nameStem(info.fileName());
    const QString number = randomNumber();
    return childPath(info.path(), stagingPrefix + stem + u'-' + number + workCheck(stem, number));
}

QString workPathBeside(const QString &path, const FolderIdentity &folder,
                       const std::optional<FolderIdentity> &swapped)
{
    const QFileInfo info(path);
    const QString stem = nameStem(info.fileName());
    const QString number = randomNumber();
    QString name = stagingPrefix + stem + u'-' + number + workCheck(stem, number) +
                   identityCheck({stagingPrefix, stem, number}, folder);
    if (swapped)
        name += identityCheck({stagingPrefix, stem, number}, *swapped);
    return childPath(info.path(), name);
}

QString asidePathBeside(const QString &path, const FolderIdentity &setAside,
                        const FileIdentity &replacement)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString number = randomNumber();
    return childPath(info.path(), asidePrefix + nameStem(name) + u'-' + number +
                                      asideCheck(name, number) +
                                      identityCheck({asidePrefix, name, number}, setAside) +
                                      replacementCheck(name, number, replacement));
}

namespace {

// The mark of a folder of work: an empty file of this name. It takes no
// room on a disk that is full but for the deck.
const QString workMarkName = QStringLiteral(".kestova-work-of-a-save");

// Whether the folder at `path`, named as `leftover` tells, proves itself
// the folder that this user's Kestova gave the name: the name's check is
// this user's, and so is the check of the folder's identity.
bool provesItsOwnName(const QString &path, const LeftoverName &leftover)
{
    const QString &place = leftover.stem;
    const QString check =
        leftover.aside ? asideCheck(place, leftover.number) : workCheck(place, leftover.number);
    if (leftover.nameCheck != check || leftover.proofs.isEmpty())
        return false;
    const HeldFolder folder = HeldFolder::evenUnreadable(path);
    return folder.isOpen() && provesItself(folder, leftover, place);
}

} // namespace

bool isSaveWork(const QString &name, const PackageEntry &entry)
{
    const std::optional<LeftoverName> leftover = leftoverShape(name);
    if (!leftover || !entry.isDirectory())
        return false;
    const PackageEntry *mark = entry.child(workMarkName);
    if (mark && mark->isFile() && mark->identity().size == 0)
        return true;
    return !entry.diskPath().isEmpty() && provesItsOwnName(entry.diskPath(), *leftover);
}

bool markAsWork(const QString &path)
{
    const int fd = openAtPlace(path + QLatin1Char('/') + workMarkName,
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QStringList removeSaveLeftovers(const QString &folder, const QString &name)
{
    QStringList putBack;
    // Every step happens in the folder listed, whatever is put at its name.
    const HeldFolder parent(folder, true);
    if (!parent.isOpen())
        return putBack;
    for (const QString &child : childNames(parent.path())) {
        const std::optional<LeftoverName> leftover = leftoverName(child);
        if (!leftover || (!name.isEmpty() && !sameOnDisk(leftover->stem, nameStem(name))))
            continue;
        const QString place = name.isEmpty() ? leftover->stem : name;
        if (leftover->aside && leftover->nameCheck != asideCheck(place, leftover->number))
            continue;
        const QString path = childPath(parent.path(), child);
        const std::optional<TakenLeftover> taken = takeLeftover(path);
        if (!taken)
            continue;
        // A name proves only that this program made it; what stands at it
        // now must prove that it is the folder the name was given to, and
        // only that very folder is removed or put back. A folder of work
        // killed before it took its proving name is empty, and goes as
        // such: an empty folder is all that the system removes so.
        if (!provesItself(taken->folder, *leftover, place)) {
            if (!leftover->aside)
                unlinkAtPlace(path, AT_REMOVEDIR);
            continue;
        }
        if (!leftover->aside) {
            removeHeldFolder(taken->folder.descriptor(), path);
        } else if (const QString placePath = childPath(parent.path(), place);
                   const std::optional<FileIdentity> there = diskIdentity(placePath)) {
            if (leftover->replacement == replacementCheck(place, leftover->number, *there))
                removeHeldFolder(taken->folder.descriptor(), path);
        } else if (taken->folder.standsAtItsName() &&
                   renameWithoutReplacing(path, placePath) == 0) {
            putBack.append(place);
        }
    }
    return putBack;
}

} // namespace kestova
