#pragma once

#include "document/package_entry.h"
#include "model/deck.h"

#include <QSet>

namespace kestova {

// 64 lower-case hexadecimal digits, ".", then "png" or "jpg".
bool isValidMediaFileName(const QString &name);

// Each byte of a digest as two lower-case hexadecimal digits.
QStringList digestHex(const QByteArray &digest);

// The name under which image bytes are stored: their SHA-256, then ".png"
// for bytes with the PNG signature and ".jpg" for any others.
QString mediaFileName(const QByteArray &bytes);

// The slide's file name when it is valid and the folder holds it.
std::optional<QString> existingMediaFileName(const Slide &slide, const PackageEntry &mediaFolder);

// The package's "media" folder, made (in place of any non-folder) when needed.
PackageEntry &mediaFolder(PackageEntry &root);

// A copy of the deck whose images are named files of the folder instead of
// bytes; the folder gains the missing files and loses the unused ones.
//
// `known` is the media folder as the document last read or saved it. Bytes
// it holds (shared with the deck) keep their name without hashing again. A
// file the deck names that is gone or changed since then is written again
// from the bytes in the deck; one that is there holds them too, should the
// disk lose it before it is copied. A slide that names a file without
// holding its bytes (the file was missing, a link or unreadable when opened)
// keeps naming it, and whatever is at that name is kept.
Deck storeMediaFiles(const Deck &deck, PackageEntry &mediaFolder,
                     const PackageEntry *known = nullptr);

// Removes every validly named file that is not referenced. Anything else
// at such a name (a link, say) stays.
void pruneMediaFiles(PackageEntry &mediaFolder, const QSet<QString> &referenced);

// Loads the bytes of every slide's named image; slides that name one file
// share one copy of its bytes. A slide whose file is missing, or is no
// regular file (a link is never read through), keeps its file name without
// bytes, and so does one whose file is there but cannot be read
// (permissions, an I/O error, over the size limit), whose name is added to
// `unreadable` (once). A name that is not a media file name goes.
void loadMediaFiles(Deck &deck, const PackageEntry *mediaFolder, QStringList *unreadable = nullptr);

// Why a slide that names an image file holds none of its bytes: the file was
// missing from the media folder or no regular file there (a link is never
// read through), or it was there but could not be read, as `unreadable`
// (see loadMediaFiles) names it. None while the slide holds its image or
// names no file.
enum class MissingImage { none, missing, unreadable };
MissingImage missingImage(const Slide &slide, const QStringList &unreadable);

// What the editor tells of a slide whose image is missing, naming the image
// by the name of the file it was imported from, else by its own file's name
// in the package; empty while nothing is missing.
QString missingImageText(const Slide &slide, const QStringList &unreadable);

} // namespace kestova
