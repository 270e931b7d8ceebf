#pragma once

#include "attributed_text.h"

namespace kestova {

// Keeps only the font traits a body may carry: a command paragraph is set
// monospaced without bold or italic; any other run keeps at most bold and
// italic over the base font.
struct NormalizeFonts
{
    void constrain(SlideBodyAttributes &attributes) const;

    bool operator==(const NormalizeFonts &) const = default;
};

inline std::size_t qHash(const NormalizeFonts &, std::size_t seed = 0) noexcept
{
    return seed;
}

// What the body editor enforces on the text it edits.
struct SlideBodyFormattingDefinition
{
    NormalizeFonts body;

    // The text with every run constrained.
    AttributedText constrained(const AttributedText &text) const;
};

// Rebuilds a body of an old package: keeps the characters, the fonts,
// underline, strikethrough, colour, alignment and block kind; turns the
// inline presentation intent into fonts and strikethrough; drops links and
// the intent itself.
AttributedText sanitizeBody(const AttributedText &body);

} // namespace kestova
