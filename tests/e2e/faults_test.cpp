// Faults met while working: a broken package opened, the server gone in the
// middle of a talk, a package that can no longer be written.

#include "e2e_harness.h"

#include "app/deck_window.h"
#include "model/deck_json.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::e2e;

namespace {

const QByteArray brokenJson = R"({"id": "not an identifier", "slides": []})";

QList<DeckWindow *> deckWindows()
{
    QList<DeckWindow *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<DeckWindow *>(widget))
            windows.append(window);
    }
    return windows;
}

} // namespace

// arguments: the sample deck, the broken package.
KESTOVA_E2E_SESSION(BrokenDeck_openFromWindow)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Welcome"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(chooseMenu(window, {QStringLiteral("File"), QStringLiteral("Open…")}));
    ASSERT_TRUE(chooseFile(arguments.at(1)));

    QMessageBox *error = waitForAlert(QStringLiteral("“Broken.kestova” could not be opened"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->informativeText(), readDeck(brokenJson).error().message());
    EXPECT_EQ(error->parentWidget(), window);
    // Nothing of the broken deck was built: the one window is the sample's.
    EXPECT_EQ(deckWindows(), QList<DeckWindow *>{window});
    ASSERT_TRUE(clickButton(error, QStringLiteral("OK")));
    ASSERT_TRUE(program.quit(window));
}

// arguments: the broken package.
KESTOVA_E2E_SESSION(BrokenDeck_openAlone)
{
    RunningProgram program({arguments.at(0)});
    QMessageBox *error = waitForAlert(QStringLiteral("“Broken.kestova” could not be opened"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->informativeText(), readDeck(brokenJson).error().message());
    EXPECT_TRUE(deckWindows().isEmpty());
    // With nothing else open, answering the error ends the program.
    ASSERT_TRUE(clickButton(error, QStringLiteral("OK")));
    ASSERT_TRUE(program.waitForEnd());
    EXPECT_TRUE(deckWindows().isEmpty());
}

TEST_F(EndToEndTest, BrokenDeckShowsItsErrorAndBuildsNoWindow)
{
    const QString welcome =
        copyPackage(QStringLiteral(KESTOVA_WELCOME_DECK), QStringLiteral("Welcome"));
    const QString broken = QDir(documents()).filePath(QStringLiteral("Broken.kestova"));
    ASSERT_TRUE(QDir().mkpath(broken));
    QFile json(QDir(broken).filePath(QStringLiteral("deck.json")));
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(brokenJson);
    json.close();

    ASSERT_TRUE(runSession("BrokenDeck_openFromWindow", {welcome, broken}));
    ASSERT_TRUE(runSession("BrokenDeck_openAlone", {broken}));
}
