#pragma once

#include "model/attributed_text.h"

#include <QTextCharFormat>

class QTextBlock;
class QTextDocument;

namespace kestova {

// A slide body as the body editor holds it: every line break a line feed
// (Qt's text engine turns "\r\n", "\r" and U+2029 into paragraph breaks),
// fonts constrained as the editor allows, no intent and no link. Both
// directions between a slide and its editor compare bodies in this form.
AttributedText editorForm(const AttributedText &body);

// How many characters two texts share at their start, and how many of the
// rest at their end: what lies between is what changed.
struct CommonEnds
{
    qsizetype prefix = 0;
    qsizetype suffix = 0;

    bool operator==(const CommonEnds &) const = default;
};
CommonEnds commonEnds(QStringView a, QStringView b);

// Replaces only the middle of `text` in which its characters differ from
// `plain`; every character outside keeps its attributes and the new ones take
// those that text added at that place receives.
void applyPlainTextDiff(AttributedText &text, const QString &plain);

// The format Qt draws a run in. Character styles are drawn over the base
// font the paragraph or editor sets; a monospaced run takes `codeFont`, and a
// run of a command line without a colour of its own `codeText` when that is
// valid. The attributes themselves ride along as properties, so a run read
// back from a document is the run that was written.
QTextCharFormat bodyCharFormat(const SlideBodyAttributes &attributes, const QFont &codeFont,
                               const QColor &codeText = {});
// Alignment and block kind of a paragraph; absent values stay absent.
QTextBlockFormat bodyBlockFormat(const SlideBodyAttributes &attributes);
SlideBodyAttributes bodyAttributes(const QTextCharFormat &format, const QTextBlockFormat &block);
Qt::Alignment qtAlignment(std::optional<SlideBodyAlignment> alignment);

// The characters of the blocks `first` to `last` with their attributes, each
// block's paragraph break included but that of the document's last block.
AttributedText readBlocks(const QTextBlock &first, const QTextBlock &last);

// Whether the block is a command line.
bool isCommandBlock(const QTextBlock &block);

// Makes `document` hold `text` where it now holds `previous`: only the
// paragraphs in which the two differ are written again.
void writeChangedParagraphs(QTextDocument *document, const AttributedText &previous,
                            const AttributedText &text, const QFont &codeFont,
                            const QColor &codeText = {});

// Gives the characters of `document` from `start` on the formats of `text`,
// which holds the same characters; nothing moves.
void reformatCharacters(QTextDocument *document, qsizetype start, const AttributedText &text,
                        const QFont &codeFont, const QColor &codeText = {});

} // namespace kestova
