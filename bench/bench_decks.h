#pragma once

#include "model/deck.h"

#include <QStringList>

#include <vector>

namespace kestova {

// Every layout that has its view on the stage; each layout joins the cycle
// when its view arrives. Web slides are left out: their pages load on their
// own time.
inline const std::vector<SlideLayout> stageLayouts{SlideLayout::regular, SlideLayout::callout,
                                                   SlideLayout::decisions, SlideLayout::image};

// A long body: a list of 2,000 items.
inline AttributedText longBody()
{
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines.append(QStringLiteral("• Item %1: what changed in the release and why").arg(i + 1));
    return AttributedText(lines.join(QLatin1Char('\n')));
}

inline Deck thousandSlides()
{
    const AttributedText body = longBody();
    Deck deck = newDeck();
    deck.title = QStringLiteral("Spring release review");
    for (int i = 0; i < 1000; ++i) {
        Slide slide = newSlide(stageLayouts[std::size_t(i) % stageLayouts.size()]);
        slide.eyebrow = QStringLiteral("Section %1").arg(i / 10 + 1);
        slide.title = QStringLiteral("Where the product stands, chapter %1").arg(i + 1);
        slide.subtitle = QStringLiteral("Numbers from the first six weeks");
        slide.body = AttributedText(QStringLiteral(
            "Active teams grew by a third\nSupport tickets halved\nTwo pilots signed"));
        if (slide.layout == SlideLayout::regular)
            slide.body = body;
        // Every tenth slide holds an image of 1 MB.
        if (i % 10 == 0)
            slide.imageData = QByteArray(1 << 20, char(i));
        for (int card = 0; slide.layout == SlideLayout::decisions && card < 4; ++card) {
            SlideLink link = newSlideLink();
            link.label = QStringLiteral("Option %1").arg(card + 1);
            slide.links.append(link);
        }
        deck.slides.append(slide);
    }
    // Slide 500 is a callout, so it has an eyebrow field to type into; 600
    // is a title slide with the long body.
    deck.slides[500].layout = SlideLayout::callout;
    deck.slides[600].layout = SlideLayout::regular;
    deck.slides[600].body = body;
    return deck;
}

} // namespace kestova
