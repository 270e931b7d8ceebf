// Saves a deck with images again and again until it is killed; the crash
// safety tests kill it in the middle of saves and check the package it
// leaves. It says "saving" before each save and "saved" after it, then, of
// a save whose package lacks what it was to carry, "lacking" and in words
// what.
//
//   document_save_loop [OPTIONS] PACKAGE          saves PACKAGE in place
//   document_save_loop [OPTIONS] SOURCE TARGET    opens SOURCE and saves it as
//                                                 TARGET, replacing the package
//                                                 there each time
//
//   --saves N            ends after N saves
//   --stop-at K          saves once, with images of a fixed seed, and stops dead
//                        at the K-th step that changes the disk (writes left
//                        out), as a kill would; says "steps N" when the save had
//                        fewer
//   --stop-after-aside   saves once and stops dead at the step that follows the
//                        setting aside of a package
//   --pause              at the first step of each save that changes the disk,
//                        says "paused" and waits for a line on standard input
//   --wait-to-start      once the package is open, says "paused" and waits for
//                        a line on standard input before the first save
//   --drop-last-slide    each save drops the deck's last slide instead of
//                        changing images
//   --in-one-call        saves with save() and saveAs(), which wait for their
//                        turn within the call, holding the locks they took,
//                        instead of between tries as the window's saves do
//   --no-exchange        the file system cannot swap two names in one step
//   --percent-encoded    the paths are the bytes of their names, percent-encoded
//   --save-over          a save that finds a deck file another program wrote at
//                        the package's name saves over it, as the user's word to
//                        the question does
#include "document/deck_document.h"
#include "document/disk_faults.h"

#include <QFileInfo>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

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

void say(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

std::atomic<int> stepsTaken = 0;
std::atomic<bool> setAside = false;
std::atomic<bool> stepInSave = false;

void pauseUntilALine()
{
    say("paused");
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
}

// Saves as the window saves, so that what a save could not carry is heard
// (in `lacking`); the failure's message, if it failed. With `saveOver`, a
// save that finds another deck file at the package's name saves over it,
// as often as one is found.
std::optional<QString> saveAsTheWindowDoes(DeckDocument &document, const QString &target,
                                           QString &lacking, bool saveOver)
{
    std::optional<QString> failure;
    const QMetaObject::Connection heard = QObject::connect(
        &document, &DeckDocument::saveFinished,
        [&](bool succeeded, const QString &message, const QString &, const QString &missing) {
            if (!succeeded)
                failure = message;
            lacking = missing;
        });
    if (target.isEmpty())
        document.saveAsync();
    else
        document.saveAsAsync(target);
    document.waitForSave();
    while (saveOver && failure && document.anotherFolderFound()) {
        failure.reset();
        document.saveOverAsync(*document.anotherFolderFound());
        document.waitForSave();
    }
    QObject::disconnect(heard);
    return failure;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int saves = -1;
    int stopAt = 0;
    bool stopAfterAside = false;
    bool pauses = false;
    bool waitToStart = false;
    bool dropLastSlide = false;
    bool exchange = true;
    bool percentEncoded = false;
    bool inOneCall = false;
    bool saveOver = false;
    while (!arguments.isEmpty() && arguments.first().startsWith("--")) {
        const QString option = arguments.takeFirst();
        if (option == "--no-exchange")
            exchange = false;
        else if (option == "--stop-after-aside")
            stopAfterAside = true;
        else if (option == "--pause")
            pauses = true;
        else if (option == "--wait-to-start")
            waitToStart = true;
        else if (option == "--drop-last-slide")
            dropLastSlide = true;
        else if (option == "--percent-encoded")
            percentEncoded = true;
        else if (option == "--in-one-call")
            inOneCall = true;
        else if (option == "--save-over")
            saveOver = true;
        else if (option == "--saves" && !arguments.isEmpty())
            saves = arguments.takeFirst().toInt();
        else if (option == "--stop-at" && !arguments.isEmpty())
            stopAt = arguments.takeFirst().toInt();
        else
            return 2;
    }
    if (arguments.isEmpty())
        return 2;
    if (percentEncoded) {
        for (QString &argument : arguments)
            argument = decodedFileName(QByteArray::fromPercentEncoding(argument.toLatin1()));
    }
    const QString path = arguments.value(0);
    const QString target = arguments.value(1);
    auto document = DeckDocument::open(path);
    if (!document)
        return 3;
    if (stopAt > 0 || stopAfterAside || pauses || !exchange) {
        injectDiskFault([=](DiskStep step, const QString &path) {
            if (pauses && !stepInSave.exchange(true))
                pauseUntilALine();
            if (step == DiskStep::write)
                return 0;
            if ((stopAt > 0 && ++stepsTaken == stopAt) || setAside)
                ::_exit(9);
            setAside = stopAfterAside && step == DiskStep::rename &&
                       QFileInfo(path).fileName().startsWith(".kestova-aside-");
            return step == DiskStep::exchange && !exchange ? EINVAL : 0;
        });
    }
    QRandomGenerator random(stopAt > 0 ? 20261215 : QRandomGenerator::system()->generate());
    if (stopAt > 0 || stopAfterAside)
        saves = 1;
    say("ready");
    if (waitToStart)
        pauseUntilALine();
    for (int saved = 0; saved != saves; ++saved) {
        if (dropLastSlide) {
            Deck deck = document->deck();
            deck.slides.removeLast();
            document->setDeck(deck);
        } else {
            changeImages(*document, random);
        }
        stepInSave = false;
        say("saving");
        std::optional<QString> failure;
        QString lacking;
        if (inOneCall) {
            const auto error = target.isEmpty() ? document->save() : document->saveAs(target);
            if (error)
                failure = error->message;
        } else {
            failure = saveAsTheWindowDoes(*document, target, lacking, saveOver);
        }
        say("saved");
        if (!lacking.isEmpty())
            std::printf("lacking %s\n", qPrintable(lacking));
        if (failure) {
            std::fprintf(stderr, "%s\n", qPrintable(*failure));
            return 4;
        }
        // Save As again from the source, so that every round replaces the
        // target whole.
        if (!target.isEmpty() && !(document = DeckDocument::open(path)))
            return 3;
    }
    if (stopAt > 0)
        std::printf("steps %d\n", stepsTaken.load());
    return 0;
}
