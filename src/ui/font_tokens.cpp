/*
 * Builds the kit's named fonts from the application font at pixel sizes; each is made once, on its
 * first call, and shared by reference.
 */
#include "font_tokens.h"

#include <QApplication>

namespace kestova {

QFont systemFont(int size, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // Points of the design are device-independent pixels here.
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

const QFont &headingFont()
{
    // Built on the first call, so a later change to the application font never reaches it.
    static const QFont font = systemFont(15, QFont::DemiBold);
    return font;
}

const QFont &labelFont()
{
    static const QFont font = systemFont(13, QFont::Medium);
    return font;
}

const QFont &regularTextFont()
{
    static const QFont font = systemFont(13);
    return font;
}

const QFont &captionFont()
{
    static const QFont font = systemFont(11);
    return font;
}

const QFont &sectionCaptionFont()
{
    static const QFont font = systemFont(10, QFont::DemiBold);
    return font;
}

} // namespace kestova
