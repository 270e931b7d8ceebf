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
Deck storeMediaFiles(const Deck &deck, PackageEntry &mediaFolder);

// Removes every validly named file that is not referenced.
void pruneMediaFiles(PackageEntry &mediaFolder, const QSet<QString> &referenced);

// Loads the bytes of every slide's named image; a slide whose file is missing
// or unreadable loses its image.
void loadMediaFiles(Deck &deck, const PackageEntry *mediaFolder);

} // namespace kestova
