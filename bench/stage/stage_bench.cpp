#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "stage/callout_layout.h"
#include "stage/eyebrow_text_field.h"
#include "stage/eyebrow_view.h"
#include "stage/slide_renderer.h"
#include "stage/stage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace kestova;

namespace {

// Every layout that has its view on the stage; each layout joins the cycle
// when its view arrives. Web slides are left out: their pages load on their
// own time.
const std::vector<SlideLayout> stageLayouts{SlideLayout::regular, SlideLayout::callout,
                                            SlideLayout::decisions, SlideLayout::image};

Deck thousandSlides()
{
    Deck deck = newDeck();
    deck.title = QStringLiteral("Spring release review");
    for (int i = 0; i < 1000; ++i) {
        Slide slide = newSlide(stageLayouts[std::size_t(i) % stageLayouts.size()]);
        slide.eyebrow = QStringLiteral("Section %1").arg(i / 10 + 1);
        slide.title = QStringLiteral("Where the product stands, part %1").arg(i + 1);
        slide.subtitle = QStringLiteral("Numbers from the first six weeks");
        slide.body = AttributedText(QStringLiteral(
            "Active teams grew by a third\nSupport tickets halved\nTwo pilots signed"));
        for (int card = 0; slide.layout == SlideLayout::decisions && card < 4; ++card) {
            SlideLink link = newSlideLink();
            link.label = QStringLiteral("Option %1").arg(card + 1);
            slide.links.append(link);
        }
        deck.slides.append(slide);
    }
    // Slide 500 is a callout, so it has an eyebrow field to type into.
    deck.slides[500].layout = SlideLayout::callout;
    return deck;
}

struct StageSetup
{
    StageSetup() : document(thousandSlides()), stage(&state, &document)
    {
        stage.resize(1440, 900);
        stage.show();
        QCoreApplication::processEvents();
    }

    void render()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter painter(&image);
        stage.render(&painter);
    }

    DeckDocument document;
    PresentationState state;
    Stage stage;
    QImage image{1440, 900, QImage::Format_ARGB32_Premultiplied};
};

void recordPercentiles(benchmark::State &state, std::vector<double> &milliseconds)
{
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&milliseconds](double share) {
        return milliseconds[std::min(milliseconds.size() - 1,
                                     std::size_t(share * double(milliseconds.size())))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
}

// From setCurrent to the new slide drawn into an image, presenting.
void BM_SlideChange(benchmark::State &state)
{
    StageSetup setup;
    setup.state.setEditorOpen(false);
    std::vector<double> milliseconds;
    qint64 index = 0;
    for (auto _ : state) {
        index = (index + 37) % 1000;
        QElapsedTimer timer;
        timer.start();
        setup.state.setCurrent(index);
        setup.render();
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
    auto *callout = qobject_cast<CalloutLayout *>(setup.stage.renderer()->layoutView());
    EyebrowTextField *field = callout->eyebrow()->field();
    setup.stage.activateWindow();
    field->setFocus();
    QCoreApplication::processEvents();
    std::vector<double> milliseconds;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendEvent(field, &press);
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (field->text().size() > 40)
            field->clear();
    }
    recordPercentiles(state, milliseconds);
    if (!setup.document.deck().slides[500].eyebrow.contains(QLatin1Char('x')))
        state.SkipWithError("the keystrokes did not reach the slide");
}
BENCHMARK(BM_EyebrowKeystroke)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
