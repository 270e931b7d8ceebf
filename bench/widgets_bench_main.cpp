#include "bench_environment.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// The program of a benchmark that shows widgets: offscreen unless told
// otherwise, with settings and browser profiles in folders of the run's own.
int main(int argc, char **argv)
{
    // Web views share one GL context with the widgets, as in the program.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const QTemporaryDir home;
    useOwnFolders(home);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
