#pragma once

#include <QByteArray>
#include <QString>

namespace kestova {

// The type a static web server gives a file of that name: the web's own type
// of its extension (letter case aside), as pages and the engine expect them
// (a module script, a WebAssembly module, a font, a video...). A name whose
// extension the web gives no type is known by its first bytes, as a browser
// sniffs an answer without one: a picture, a sound, a page or text by its
// marks, anything else as bytes.
QByteArray webFileType(const QString &fileName, QByteArrayView firstBytes);

// How many first bytes webFileType looks at.
inline constexpr qsizetype webFileTypeSniffedBytes = 512;

} // namespace kestova
