#include "model/body_formatting_operations.h"
#include "model/list_typing_rules.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace kestova;

namespace {

// The rules run on every keystroke in a body of this many lines.
constexpr int lineCount = 2000;

QString bulletLines()
{
    QString text;
    for (int n = 0; n < lineCount; ++n) {
        if (n > 0)
            text += u'\n';
        text += QStringLiteral("\u2022 Item number %1 of a long list").arg(n);
    }
    return text;
}

AttributedText formattedPlainLines()
{
    AttributedText text;
    for (int n = 0; n < lineCount; ++n) {
        text.append(QStringLiteral("Line %1 with a ").arg(n));
        text.append(QStringLiteral("bold"), {.font = SlideBodyFont{.bold = true}});
        text.append(QStringLiteral(" word in it\n"));
    }
    return text;
}

// Return typed at the end of the middle item.
void continueListOnReturn(benchmark::State &state)
{
    const QString oldText = bulletLines();
    const qsizetype newline = oldText.indexOf(u'\n', oldText.size() / 2);
    QString newText = oldText;
    newText.insert(newline, u'\n');
    const CaretOffsetQuery caret = [newline] { return std::optional<qsizetype>(newline + 1); };
    for (auto _ : state)
        benchmark::DoNotOptimize(continueList(oldText, newText, caret));
}
BENCHMARK(continueListOnReturn)->Unit(benchmark::kMicrosecond);

// Tab typed inside the middle item.
void indentListItemOnTabInTheMiddle(benchmark::State &state)
{
    const QString oldText = bulletLines();
    const qsizetype tab = oldText.indexOf(u'\n', oldText.size() / 2) - 4;
    QString newText = oldText;
    newText.insert(tab, u'\t');
    const CaretOffsetQuery caret = [tab] { return std::optional<qsizetype>(tab + 1); };
    for (auto _ : state)
        benchmark::DoNotOptimize(indentListItemOnTab(oldText, newText, caret));
}
BENCHMARK(indentListItemOnTabInTheMiddle)->Unit(benchmark::kMicrosecond);

// No line has doubled markers, so every line is scanned.
void firstDoubledMarkerRangeOfAllLines(benchmark::State &state)
{
    const QString text = bulletLines();
    for (auto _ : state)
        benchmark::DoNotOptimize(firstDoubledMarkerRange(text));
}
BENCHMARK(firstDoubledMarkerRangeOfAllLines)->Unit(benchmark::kMicrosecond);

// Numbers put on every line and taken off again in turn, in a body of bullet
// items and in one with three runs on each line.
void toggleListOverAllLines(benchmark::State &state)
{
    EditableSlideBody body;
    body.setText(state.range(0) ? formattedPlainLines() : AttributedText(bulletLines()));
    for (auto _ : state) {
        state.PauseTiming();
        body.setSelection({0, body.text().text().size()});
        state.ResumeTiming();
        toggleList(body, true);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(toggleListOverAllLines)
    ->ArgName("formatted")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The selection returns through the event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
