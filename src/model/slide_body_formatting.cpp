/*
 * Constrains the character attributes of slide body text. NormalizeFonts::constrain gives command
 * paragraphs a fixed font and cuts every other font down to bold and italic, and
 * SlideBodyFormattingDefinition::constrained applies it to each run. sanitizeBody rebuilds each
 * run from default attributes, turning the inline presentation intent into a font and
 * strikethrough; both paths use fontWithTraits.
 */
#include "slide_body_formatting.h"

namespace kestova {

namespace {

std::optional<SlideBodyFont> fontWithTraits(bool bold, bool italic)
{
    // With neither trait the run carries no font; the third flag, set only for command paragraphs,
    // stays off.
    if (!bold && !italic)
        return std::nullopt;
    return SlideBodyFont{bold, italic, false};
}

} // namespace

void NormalizeFonts::constrain(SlideBodyAttributes &attributes) const
{
    if (attributes.block == SlideBodyBlockKind::command) {
        // Whatever font a command paragraph had is replaced.
        attributes.font = SlideBodyFont{false, false, true};
        return;
    }
    if (!attributes.font)
        return;
    const SlideBodyFont font = *attributes.font;
    // Only the bold and italic traits of an ordinary paragraph survive; a font
    // without either (plain or monospaced alone) becomes no font at all.
    attributes.font = fontWithTraits(font.bold, font.italic);
}

AttributedText SlideBodyFormattingDefinition::constrained(const AttributedText &text) const
{
    return text.withChangedAttributes(
        [this](SlideBodyAttributes &attributes) { body.constrain(attributes); });
}

AttributedText sanitizeBody(const AttributedText &body)
{
    return body.withChangedAttributes([](SlideBodyAttributes &attributes) {
        const SlideBodyAttributes old = attributes;
        // Starting from default attributes, every field not copied below is left at its default.
        SlideBodyAttributes cleaned;
        cleaned.font = old.font;
        cleaned.underline = old.underline;
        cleaned.strikethrough = old.strikethrough;
        cleaned.foregroundColor = old.foregroundColor;
        cleaned.alignment = old.alignment;
        cleaned.block = old.block;

        const quint64 intent = old.inlinePresentationIntent;
        // The intent gives a font only when the run had none, so an existing font wins; no font
        // plus the strongly emphasized bit gives bold.
        if (!old.font) {
            cleaned.font = fontWithTraits(intent & InlinePresentationIntent::stronglyEmphasized,
                                          intent & InlinePresentationIntent::emphasized);
        }
        // The intent can only turn strikethrough on, never off.
        if (intent & InlinePresentationIntent::strikethrough)
            cleaned.strikethrough = true;
        attributes = cleaned;
    });
}

} // namespace kestova
