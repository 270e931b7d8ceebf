#pragma once

#include "document/deck_document.h"
#include "inspector/color_well.h"
#include "inspector/inspector.h"
#include "presentation/presentation_state.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestova::testing {

Slide slideOf(SlideLayout layout, const QString &body = QString());
Deck deckOf(const QList<Slide> &slides, Theme theme = Theme::clinical);

// An inspector column over its own document and state, 300 wide.
struct InspectorFixture
{
    explicit InspectorFixture(const Deck &deck, qint64 current = 0);

    const Slide &slide(qsizetype index) const { return document.deck().slides.at(index); }

    DeckDocument document;
    PresentationState state;
    Inspector inspector;
};

// Opens the colour panel from `well` and reports 15 colours one after
// another in it, as a drag across its colour field does; `shade` tells one
// drag from another. Returns the last colour as the well reports it.
QString dragThroughPanel(ColorWell *well, int shade);

// Runs the posted deletions of pages left behind.
void settle();

// Whether every picker list in `widget` has finished opening or closing.
bool listsAtRest(const QWidget *widget);

// Gives `widget` the kit's light or dark palette, as a window in that
// appearance would.
void useAppearance(QWidget *widget, bool dark);

// Writes the widget's picture to build/test-output/inspector/<name>.png,
// enlarged `scale` times.
QImage saveGrab(QWidget *widget, const QString &name, int scale = 1);

} // namespace kestova::testing
