#pragma once

#include <QString>
#include <QStringView>

namespace kestova {

// Deck and server text shown among the program's own words. Its
// bidirectional controls could turn the words around it, or make it read as
// other words than the ones stored; the stored text itself keeps them.

// `text` without its bidirectional controls and marks: the embeddings,
// overrides and isolates (U+202A–U+202E, U+2066–U+2069) and the marks
// (U+200E, U+200F, U+061C).
QString withoutBidiControls(QStringView text);

// `text` for a sentence of the program's: its bidirectional controls
// removed and, when it holds right-to-left characters, set apart between a
// first-strong isolate and a pop directional isolate, so that it takes its
// own direction without turning the sentence around it. Text without either
// stays as it is.
QString isolatedText(QStringView text);

// `sentence`, one of the program's own that may hold isolated deck text,
// laid out left to right whatever that text holds. A label or document
// takes a paragraph's direction from its first strong letter, even one
// inside an isolate, which would turn the program's words around a name
// that begins with a right-to-left letter; so each paragraph holding
// right-to-left characters begins with a left-to-right mark. Paragraphs
// without them stay as they are.
QString leftToRightParagraphs(QStringView sentence);

} // namespace kestova
