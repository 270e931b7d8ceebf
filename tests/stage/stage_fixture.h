#pragma once

#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "stage/stage.h"
#include "support/wait.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace kestova {

inline void PrintTo(Theme theme, std::ostream *stream)
{
    *stream << rawValue(theme).toStdString();
}

} // namespace kestova

namespace kestova::testing {

Slide slideOf(SlideLayout layout, const QString &title = QString());
Slide webSlide(const QString &url, const std::optional<QUuid> &profileId = std::nullopt);
Deck deckOf(const QList<Slide> &slides, Theme theme = Theme::clinical);

// A stage over its own document and state, shown at `size`.
struct StageFixture
{
    explicit StageFixture(const Deck &deck, QSize size = {1024, 640});

    const Slide &slide(qsizetype index) const { return document.deck().slides.at(index); }

    DeckDocument document;
    PresentationState state;
    Stage stage;
};

// Gives the widget keyboard focus in its active window.
void focus(QWidget *widget);

// Writes the widget's picture to build/test-output/stage/<name>.png; a small
// widget's left part enlarged `scale` times. Returns the picture written.
QImage saveGrab(QWidget *widget, const QString &name, int scale = 1);

} // namespace kestova::testing
