#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace kestova {

// The path through which the folder open at `fd` is reached, wherever it is
// now and whatever stands at its name: every step below it is taken from
// the descriptor (see DiskPlace). It stays good while `fd` is open.
QString heldFolderPath(int fd);

// Where a path lies for the system's calls that take a folder and a name in
// it. A path below a held folder's path (heldFolderPath) is reached from the
// folder's descriptor, each folder on the way opened without following a
// link, so that nothing put at the name of a folder below it (a link to
// another place above all) takes a call elsewhere: the way then ends with
// ENOTDIR. Any other path is handed to the system as it is.
class DiskPlace
{
public:
    explicit DiskPlace(const QString &path);
    ~DiskPlace();
    DiskPlace(const DiskPlace &) = delete;
    DiskPlace &operator=(const DiskPlace &) = delete;

    // 0, or why the folder of the name cannot be reached (an errno value).
    int error() const { return m_error; }
    // The folder to call relative to: a descriptor, or AT_FDCWD.
    int folder() const { return m_folder; }
    // The name in folder(); "." for a held folder itself.
    const char *name() const { return m_name.constData(); }

private:
    int m_folder;
    int m_opened = -1;
    QByteArray m_name;
    int m_error = 0;
};

// The system's calls on a path reached as DiskPlace reaches it. Each returns
// what the call returns, with errno set on failure. None follows a link in
// the last place unless `flags` ask for it (open without O_NOFOLLOW).
int openAtPlace(const QString &path, int flags, mode_t mode = 0);
int lstatAtPlace(const QString &path, struct stat &info);
int mkdirAtPlace(const QString &path, mode_t mode);
// unlinkat: AT_REMOVEDIR removes an empty folder, 0 anything else.
int unlinkAtPlace(const QString &path, int flags);
// renameat2 with `flags` (RENAME_NOREPLACE, RENAME_EXCHANGE or 0).
int renameAtPlaces(const QString &from, const QString &to, unsigned int flags);

// Opens what `names` reach from the folder open at `folder`, one name at a
// time and following no link on the way nor at the end: a folder, or a
// regular file (read-only). A pipe, socket or device there is never waited
// for and gives -1 like anything else, with errno set. No name may be empty,
// "." or "..", nor hold a '/' or a nul; none at all opens `folder` itself
// anew.
int openBeneath(int folder, const QStringList &names);

// Whether a symbolic link stands at `path` itself.
bool isLinkAt(const QString &path);

} // namespace kestova
