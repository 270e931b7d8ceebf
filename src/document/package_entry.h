#pragma once

#include "document/disk_identity.h"
#include "document/file_attributes.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestova {

// Files of a package are read whole, so each read has a ceiling: a file over
// it (a sparse file of many gigabytes takes no disk space) is refused instead
// of exhausting memory.
inline constexpr qint64 maximumDeckFileBytes = qint64(256) * 1024 * 1024;
inline constexpr qint64 maximumMediaFileBytes = qint64(128) * 1024 * 1024;

// One node of a deck package held in memory: a regular file, a directory of
// named children, or anything else found on disk (a symbolic link, a device),
// which is kept as it is but never read or followed.
//
// A file holds new contents, or stands for a file on disk that is read only
// when asked for, or both when its contents were just written there.
class PackageEntry
{
public:
    enum class Kind { file, directory, other };

    PackageEntry() = default;
    static PackageEntry file(QByteArray contents);
    static PackageEntry directory();
    // A file known to have been there that is not now: a copy names it as
    // one that could not be found.
    static PackageEntry missing();

    // Reads what is at `path` without following a symbolic link at `path` or
    // below it: directories are listed, files are only noted.
    static PackageEntry read(const QString &path);

    Kind kind() const { return m_kind; }
    // Who the folder read is (see FolderSelf), for the package's own folder
    // (the one read); none for others.
    const std::optional<FolderSelf> &self() const { return m_self; }
    // Why the folder could not be listed, or what stands at the entry's
    // name could not be looked at (an errno value); 0 when it was read.
    // Such a folder is not known to be empty: what it holds is never taken
    // for gone, and a copy of the package lacks it.
    int readError() const { return m_readError; }
    bool isFile() const { return m_kind == Kind::file; }
    bool isDirectory() const { return m_kind == Kind::directory; }

    // A file's bytes; nothing when the entry is no file or its file on disk
    // cannot be read as a regular file of at most `limit` bytes (`error` then
    // tells why, as an errno value or notRegularFile).
    std::optional<QByteArray> contents(qint64 limit = maximumMediaFileBytes,
                                       int *error = nullptr) const;
    // The bytes held in memory, if any; they are shared, never copied.
    const std::optional<QByteArray> &heldContents() const { return m_contents; }
    // Keeps `contents` (what the file on disk holds) so that they need not be
    // read again and can be recognised by their shared storage.
    void holdContents(const QByteArray &contents) { m_contents = contents; }

    // Where an unchanged file, or a folder, lies on disk; empty for new
    // contents.
    const QString &diskPath() const { return m_diskPath; }
    // How the file or folder was kept when it was listed (which a copy
    // keeps), or how one written anew is to be (see FileAttributes); none
    // where the system's defaults do.
    const std::optional<FileAttributes> &attributes() const { return m_attributes; }
    // The file or folder whose extended attributes go with the attributes:
    // the one listed, or the one that one written anew replaces.
    const QString &attributesFrom() const { return m_attributesFrom; }
    void setAttributes(const FileAttributes &attributes, const QString &from)
    {
        m_attributes = attributes;
        m_attributesFrom = from;
    }
    // The identity of the file on disk when it was listed.
    const FileIdentity &identity() const { return m_identity; }
    // The digest of the bytes that the document last read from the file or
    // wrote into it (its deck file), where it keeps one: another file that
    // a file system shows with this one's identity (a share's client whose
    // caches or coarse times hide a change) is told apart by its bytes.
    const QByteArray &digest() const { return m_digest; }
    void setDigest(const QByteArray &digest) { m_digest = digest; }
    // The file on disk is still the one that was listed.
    bool isUnchangedOnDisk() const;
    // The entry is what lies at `path` already: a file standing for the
    // unchanged file there, or a directory whose every child is so.
    bool isInPlaceAt(const QString &path) const;

    // A directory's children by name (none for other kinds). Names that are
    // not valid UTF-8 on disk are kept losslessly (see decodedFileName).
    const QMap<QString, PackageEntry> &children() const { return m_children; }
    const PackageEntry *child(const QString &name) const;
    PackageEntry *child(const QString &name);
    void setChild(const QString &name, PackageEntry entry);
    void removeChild(const QString &name);
    // The files listed below `from` are known by their paths below `to`
    // from now on: the same folder, reached another way.
    void rebase(const QString &from, const QString &to);

private:
    static PackageEntry readAt(int folder, const char *name, const QString &path);

    Kind m_kind = Kind::other;
    int m_readError = 0;
    std::optional<QByteArray> m_contents;
    QString m_diskPath;
    FileIdentity m_identity;
    QByteArray m_digest;
    std::optional<FileAttributes> m_attributes;
    QString m_attributesFrom;
    std::optional<FolderSelf> m_self;
    QMap<QString, PackageEntry> m_children;
};

// A file name as read from disk: UTF-8 when it is valid; otherwise each byte
// at or above 0x80 becomes the lone surrogate U+DC00 + byte, so that the name
// finds its way back to exactly the same bytes.
QString decodedFileName(const QByteArray &name);
// A path for the system calls: UTF-8, except that lone surrogates made by
// decodedFileName turn back into their bytes.
QByteArray encodedPath(const QString &path);

// Why a file is not read, beside the errno values: it is no regular file
// (a folder, a fifo, a socket or a device), and only regular files are
// ever read.
inline constexpr int notRegularFile = 0x10000;
// Why a folder is not where a rename put it whole: the disk lost what it
// held (as FAT through fusefat loses what a renamed folder holds).
inline constexpr int lostInRename = 0x10001;

// Why a file operation failed, in words ("The disk is full."): an errno
// value, notRegularFile or lostInRename.
QString fileErrorText(int error);

// A file or folder of a package that could not be written: where it was to
// go, the errno value (or notRegularFile), and whether reading what was to
// be copied there failed rather than writing it, or whether it kept
// changing while it was copied.
struct DiskFailure
{
    QString path;
    int error = 0;
    bool reading = false;
    bool changing = false;
};

// Reads a regular file without following a symbolic link; nothing when the
// path is a link, not a regular file, unreadable or larger than `limit`
// (`error` then tells why, as an errno value or notRegularFile).
std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit = maximumMediaFileBytes,
                                          int *error = nullptr);

// Writes a file atomically: readers see the old or the new contents, never a
// part. A link or folder at `path` is replaced, never written through.
// `durable` makes sure the contents reach the disk before the name does, so
// that a lost power never leaves the name on an empty file. The file gets
// the attributes of `like`, where it has some (see giveAttributes), before
// it takes its name; otherwise the system's defaults.
std::optional<DiskFailure> writeFileAtomically(const QString &path, const QByteArray &contents,
                                               bool durable = true,
                                               const PackageEntry *like = nullptr);

// Copies the regular file at `from` to `to` atomically, as
// writeFileAtomically writes, without holding it in memory: holes stay
// holes, and where the file system can, the copy shares the file's blocks.
// The copy keeps the file's attributes (see FileAttributes) and its
// extended ones.
// A failure to read `from` is a DiskFailure that is `reading`. A file that
// another program changes or replaces while it is copied is copied again
// once; one that changes again is not copied (a failure that is
// `changing`), so that a copy only ever holds what its file held.
std::optional<DiskFailure> copyFileAtomically(const QString &from, const QString &to);

// Writes the entry's new files and directories to `path`, in place: files
// already there unchanged are left alone, and work in progress is not
// written. A file that stood for one on disk that cannot be copied (it no
// longer exists, cannot be read, is no regular file now, or kept changing
// while it was copied) is left out, with its path and why appended to
// `gone`; so are links and special files, which are never copied, and
// folders that could not be listed (with what the entry holds of them).
// Nothing on disk is removed, except a non-directory standing where a
// directory must go.
std::optional<DiskFailure> writeAdditions(const PackageEntry &entry, const QString &path,
                                          QList<DiskFailure> *gone = nullptr);

// Writes below `staging` what the entry holds that is not at `path` yet,
// each piece at the place below `staging` where it goes below `path`: a
// file that is new or no longer the one listed, or a whole directory where
// none is. Children named in `skip` (at the top level) and work in progress
// are left out; links and special files that stand at `path` stay as they
// are. Appends the pieces' paths relative to both to `pieces`, and what
// was left out of them (see writeAdditions), by those paths, to `gone`.
std::optional<DiskFailure> stageAdditions(const PackageEntry &entry, const QString &path,
                                          const QString &staging, QStringList &pieces,
                                          const QStringList &skip = {},
                                          QList<DiskFailure> *gone = nullptr);

// Removes from the directory at `path` (recursively) every child that the
// entry does not hold. Symbolic links are removed themselves, never
// followed.
void removeStaleChildren(const PackageEntry &entry, const QString &path);

// Removes what is at `path`: a directory with everything in it (folders of
// the user's own that forbid changing them included), or a file or link.
// Never follows a link. 0 once nothing is there, otherwise why
// something stays (an errno value).
int removeFromDisk(const QString &path);
// Removes the folder open at `fd`, whose name is `path`, with everything in
// it, through the descriptor and never through a link: wherever it is now,
// that very folder is emptied, and its name goes only while it still
// stands there (an empty folder being all that the system removes so, even
// should another be put there at that moment). 0 or why something stays
// (an errno value).
int removeHeldFolder(int fd, const QString &path);
// Removes the file or link at `path`, never a folder; 0 or an errno value.
int removeFile(const QString &path);

enum class DiskKind { missing, file, directory, other };
// What is at `path` (a link itself, never its target).
DiskKind diskKind(const QString &path);

// The names in the directory at `path`, sorted, without following a link.
QStringList childNames(const QString &path);

} // namespace kestova
