// Opens a package, prints the media files it could not read (one a line),
// then saves it once with a new title, in place or as TARGET. The
// permission tests run it as another user.
//
//   document_open_save PACKAGE [TARGET]
#include "document/deck_document.h"

#include <QGuiApplication>

#include <cstdio>

using namespace kestova;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    PackageError error;
    auto document = DeckDocument::open(QString::fromLocal8Bit(argv[1]), &error);
    if (!document) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message));
        return 3;
    }
    for (const QString &name : document->unreadableMedia())
        std::printf("%s\n", qPrintable(name));
    Deck edited = document->deck();
    edited.title = QStringLiteral("Saved by another program");
    document->setDeck(edited);
    const QString target = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (const auto failure = target.isEmpty() ? document->save() : document->saveAs(target)) {
        std::fprintf(stderr, "%s\n", qPrintable(failure->message));
        return 4;
    }
    return 0;
}
