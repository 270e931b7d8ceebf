// Saves a deck with images again and again until it is killed; the crash
// safety tests kill it in the middle of saves and check the package it
// leaves. It says "saving" before each save and "saved" after it.
//
//   document_save_loop PACKAGE          saves PACKAGE in place
//   document_save_loop SOURCE TARGET    opens SOURCE and saves it as TARGET,
//                                       replacing the package there each time
#include "document/deck_document.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>

#include <cstdio>

using namespace kestova;

namespace {

QByteArray randomImage(QRandomGenerator &random)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(random.generate() | 0xff000000));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, random.bounded(2) ? "PNG" : "JPG");
    return bytes;
}

void changeImages(DeckDocument &document, QRandomGenerator &random)
{
    Deck deck = document.deck();
    while (deck.slides.size() < 6)
        deck.slides.append(newSlide(SlideLayout::image));
    for (int i = 0; i < 2; ++i) {
        Slide &slide = deck.slides[random.bounded(int(deck.slides.size()))];
        slide.imageData = randomImage(random);
        slide.imageFile.reset();
    }
    document.setDeck(deck);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString target = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    auto document = DeckDocument::open(path);
    if (!document)
        return 3;
    QRandomGenerator random(QRandomGenerator::system()->generate());
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        changeImages(*document, random);
        std::puts("saving");
        std::fflush(stdout);
        const auto error = target.isEmpty() ? document->save() : document->saveAs(target);
        std::puts("saved");
        std::fflush(stdout);
        if (error) {
            std::fprintf(stderr, "%s\n", qPrintable(error->message));
            return 4;
        }
        // Save As again from the source, so that every round replaces the
        // target whole.
        if (!target.isEmpty() && !(document = DeckDocument::open(path)))
            return 3;
    }
}
