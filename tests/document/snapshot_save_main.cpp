// Opens a package as the application does, saves it unchanged and prints how
// many slides the save drew: the snapshot tests run it as a new process.
#include "document/deck_document.h"
#include "document/slide_render_cache.h"

#include <QGuiApplication>

#include <cstdio>

using namespace kestova;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestova"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestova"));
    if (argc < 2)
        return 2;
    PackageError error;
    auto document = DeckDocument::open(QString::fromLocal8Bit(argv[1]), &error);
    if (!document) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message));
        return 3;
    }
    if (const auto failure = document->save()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure->message));
        return 4;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(SlideRenderCache::shared().drawCount()));
    return 0;
}
