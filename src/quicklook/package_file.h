#pragma once

#include "lite_deck.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace kestova {

// A package is outside input: a symbolic link inside it could point at any
// other file of the user, which must never end up in a preview. Files below
// the package are therefore reached without following a link on the way, and
// only regular files count.

// The location of a file given by its path inside the package ("media/x.png").
QUrl packageFileURL(const QUrl &package, const QString &relativePath);

// Whether a regular file, reached without following a link, is at that location.
bool isPackageFile(const QUrl &package, const QUrl &file);

// The whole content of the file at that location, reached without following a
// link. A file of more than maximumBytes is refused without reading it.
QuickLookResult<QByteArray> readPackageFile(const QUrl &package, const QUrl &file,
                                            qint64 maximumBytes);

} // namespace kestova
