/*
 * Measures how long stage interactions take on a deck of 1,000 slides: changing slides while
 * presenting, typing into an eyebrow field or a slide body, and opening a route picker from a
 * card's chip. Each benchmark builds a StageSetup, which lays out and shows a 1440×900 stage over
 * the deck. It then drives the stage through PresentationState, or by sending Qt events straight
 * to the stage's widgets. Each iteration is timed with its own QElapsedTimer, and the samples in
 * milliseconds go to recordPercentiles. Some benchmarks check the document afterwards and skip
 * with an error when the events never reached the slide.
 */
#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "stage/callout_layout.h"
#include "stage/decisions_layout.h"
#include "stage/eyebrow_text_field.h"
#include "stage/eyebrow_view.h"
#include "stage/slide_body_editor.h"
#include "stage/slide_renderer.h"
#include "stage/stage.h"
#include "stage/title_layout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include "bench_decks.h"
#include "bench_percentiles.h"
#include "bench_render.h"

#include <algorithm>
#include <vector>

using namespace kestova;

namespace {

// Holds one shown stage over the benchmark deck. Members are built in declaration order, so
// document and state exist before stage takes pointers to them, and they are destroyed after it.
struct StageSetup
{
    StageSetup() : document(thousandSlides()), stage(&state, &document)
    {
        // Showing the stage and then processing events lets the pending show and layout events run
        // before any timing starts, so the first measured iteration does not pay for the initial
        // layout.
        stage.resize(1440, 900);
        stage.show();
        QCoreApplication::processEvents();
    }

    // Draws into the one reused image, so no iteration pays for allocating an image.
    void render() { drawLaidOut(stage, image); }

    DeckDocument document;
    PresentationState state;
    Stage stage;
    // The image has the stage's size, so the whole stage fits into it.
    QImage image{1440, 900, QImage::Format_ARGB32_Premultiplied};
};

// From setCurrent to the new slide drawn into an image, presenting.
void BM_SlideChange(benchmark::State &state)
{
    StageSetup setup;
    setup.state.setEditorOpen(false);
    std::vector<double> milliseconds;
    qint64 index = 0;
    for (auto _ : state) {
        // Stepping by 37 modulo 1000 gives 37, 74, …, 999, then 36. Because 37 and 1000 share no
        // factor, the 300 iterations land on 300 different slides, and no slide is next to the one
        // before it.
        index = (index + 37) % 1000;
        QElapsedTimer timer;
        timer.start();
        setup.state.setCurrent(index);
        setup.render();
        // nsecsElapsed is converted to milliseconds, so each sample covers both the change of
        // slide and the draw.
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    recordPercentiles(state, milliseconds);
}
BENCHMARK(BM_SlideChange)->Unit(benchmark::kMillisecond)->Iterations(300);

// One character typed into the eyebrow of slide 500: the edit, the change
// signal and the stage's refresh.
void BM_EyebrowKeystroke(benchmark::State &state)
{
    StageSetup setup;
    setup.state.setCurrent(500);
    // Slide 500 is expected to use the callout layout. The cast gives access to its eyebrow field,
    // which receives the keys.
    auto *callout = qobject_cast<CalloutLayout *>(setup.stage.renderer()->layoutView());
    EyebrowTextField *field = callout->eyebrow()->field();
    setup.stage.activateWindow();
    field->setFocus();
    // Activation and focus are delivered before the loop, so the timed span holds only the
    // keystroke.
    QCoreApplication::processEvents();
    std::vector<double> milliseconds;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QElapsedTimer timer;
        timer.start();
        // sendEvent delivers the event synchronously, so the timer covers the edit and everything
        // the field does in the same call.
        QCoreApplication::sendEvent(field, &press);
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Clearing the field after more than 40 characters keeps the text short, and the clear
        // happens outside the timed span. With 300 keys, the field is cleared after every 41st
        // key, which leaves 300 − 7 × 41 = 13 x's at the end.
        if (field->text().size() > 40)
            field->clear();
    }
    recordPercentiles(state, milliseconds);
    // At least one x must have reached the deck's slide 500, not only the widget.
    if (!setup.document.deck().slides[500].eyebrow.contains(QLatin1Char('x')))
        state.SkipWithError("the keystrokes did not reach the slide");
}
BENCHMARK(BM_EyebrowKeystroke)->Unit(benchmark::kMillisecond)->Iterations(300);

// A click on a card's route chip on a 1,000-slide deck, until the popup
// with its slide grid is drawn.
void BM_RoutePickerOpen(benchmark::State &state)
{
    StageSetup setup;
    const QList<Slide> &slides = setup.document.deck().slides;
    // Finds the first slide with the decisions layout. The benchmark relies on the deck holding
    // one.
    const auto decisions = std::find_if(slides.begin(), slides.end(), [](const Slide &slide) {
        return slide.layout == SlideLayout::decisions;
    });
    // Edited in place, as the editor is open.
    setup.state.setCurrent(decisions - slides.begin());
    auto *layout = qobject_cast<DecisionsLayout *>(setup.stage.renderer()->layoutView());
    // Uses the route chip on the card of that slide's first link.
    RouteChip *chip = layout->editableCard(decisions->links[0].id)->routeChip();
    QImage popup(RoutePicker::pickerWidth, 600, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> milliseconds;
    for (auto _ : state) {
        // The click lands at the chip's centre in local coordinates. The global position is mapped
        // from the same point.
        const QPointF inside(chip->width() / 2.0, chip->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, inside, chip->mapToGlobal(inside),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, inside, chip->mapToGlobal(inside),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendEvent(chip, &press);
        QCoreApplication::sendEvent(chip, &release);
        // The picker is looked up after the click, because the click is what opens it.
        RoutePicker *picker = layout->routePicker();
        drawLaidOut(*picker, popup);
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Outside the timer, the picker is closed and deferred deletions are run at once. This way
        // each iteration starts without the last popup, and its cleanup is not paid inside a later
        // timed span.
        picker->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    recordPercentiles(state, milliseconds);
}
BENCHMARK(BM_RoutePickerOpen)->Unit(benchmark::kMillisecond)->Iterations(100);

// Typing into the long body of slide 600, from the key event until the
// event loop is idle: the edit, its undo step, the stage's refresh and the
// list rule's rewrite after a Return.
void bodyKeystrokes(benchmark::State &state, bool returnInList)
{
    StageSetup setup;
    setup.state.setCurrent(600);
    auto *layout = qobject_cast<TitleLayout *>(setup.stage.renderer()->layoutView());
    SlideBodyEditor *editor = layout->bodyEditor();
    setup.stage.activateWindow();
    editor->setFocus();
    QCoreApplication::processEvents();
    // The undo stack's count before any typing. If it is unchanged at the end, no keystroke became
    // an edit.
    const int steps = setup.document.undoStack()->count();
    std::vector<double> milliseconds;
    int line = 1000;
    for (auto _ : state) {
        // Mid-body: the middle of line 1000; a Return at the end of the next
        // list item each time.
        QTextBlock block = editor->document()->findBlockByNumber(line);
        QTextCursor cursor(block);
        // For a Return, the cursor goes to the end of the block (length − 1 leaves out the block
        // separator). For a letter, it goes to offset 10 inside the block.
        cursor.setPosition(block.position() + (returnInList ? block.length() - 1 : 10));
        editor->setTextCursor(cursor);
        // The cursor change is handled before the timer starts, so it is not measured.
        QCoreApplication::processEvents();
        QKeyEvent press(QEvent::KeyPress, returnInList ? Qt::Key_Return : Qt::Key_X, Qt::NoModifier,
                        returnInList ? QStringLiteral("\r") : QStringLiteral("x"));
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendEvent(editor, &press);
        // Events posted during the first pass run in the second pass. This brings in the refresh
        // and the list rewrite that follow the key.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
        line += returnInList ? 3 : 0;
    }
    recordPercentiles(state, milliseconds);
    if (setup.document.undoStack()->count() == steps)
        state.SkipWithError("the keystrokes did not reach the slide");
    // After a Return at the end of an item ending in "why", the list rule should have added an
    // empty bullet line below it.
    if (returnInList &&
        !setup.document.deck().slides[600].body.text().contains(QStringLiteral("why\n• \n")))
        state.SkipWithError("the list was not continued");
}

void BM_BodyLetterMidBody(benchmark::State &state)
{
    bodyKeystrokes(state, false);
}
BENCHMARK(BM_BodyLetterMidBody)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_BodyReturnInList(benchmark::State &state)
{
    bodyKeystrokes(state, true);
}
BENCHMARK(BM_BodyReturnInList)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
