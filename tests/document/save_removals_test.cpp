// What the cleaning and a save remove is the very folder they proved to be
// their work: a folder of the user's put at its name, before or at the
// moment of the removal (as another user may in a folder that others may
// write to), stays whole.
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "save_fixture.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// Runs the save loop with `arguments` in a copy of `pristine` at `root`,
// stopped dead at its first step; then in a fresh copy at its second, and
// so on, until it leaves what `left` looks for.
template <typename Left>
void killSavesUntilTheyLeave(const QString &pristine, const QString &root,
                             const QStringList &arguments, Left left)
{
    for (int step = 1; step < 40; ++step) {
        ASSERT_TRUE(QDir(root).removeRecursively());
        ASSERT_EQ(QProcess::execute("cp", {"-a", pristine, root}), 0);
        QProcess saver;
        saver.start(QStringLiteral(SAVE_LOOP_PROGRAM),
                    QStringList{"--stop-at", QString::number(step)} + arguments);
        ASSERT_TRUE(saver.waitForFinished(test::expectedWaitMs));
        if (left())
            return;
    }
    FAIL() << "no killed save left what the test looks for";
}

} // namespace

TEST_F(SaveSafetyTest, AFolderOfTheUsersAtANameTheCleaningTrustsIsNeverRemoved)
{
    const QByteArray green = imageBytes(Qt::green);
    enum class When { before, atTheRemoval };
    struct Case
    {
        const char *name;
        // Where the name lies, its start, and when the user's folder is put
        // there.
        bool inPackage;
        QString prefix;
        When when;
        // Makes the name in a copy of `pristine` at `root`, if anything has
        // to, and runs what removes it.
        std::function<void(const QString &pristine, const QString &root)> run;
    };
    const auto killedInPlace = [](const QString &pristine, const QString &root) {
        const QString talk = root + "/Talk.kestova";
        killSavesUntilTheyLeave(pristine, root, {talk}, [&] {
            const QStringList work = namesStarting(talk, ".kestova-saving-deck.json-");
            return !work.isEmpty() && !entries(talk + '/' + work.first()).isEmpty();
        });
    };
    const auto opening = [this](const QString &, const QString &root) {
        EXPECT_TRUE(open(root + "/Talk.kestova"));
    };
    const auto saving = [this, green](const QString &, const QString &root) {
        auto document = open(root + "/Talk.kestova");
        ASSERT_TRUE(document);
        Deck edited = document->deck();
        edited.title = QStringLiteral("Saved");
        edited.slides.last() = imageSlide(green);
        document->setDeck(edited);
        const auto error = document->save();
        EXPECT_FALSE(error) << error->message.toStdString();
    };
    const QList<Case> cases{
        {"the work a killed save left, seen before the cleaning", true,
         ".kestova-saving-deck.json-", When::before, opening},
        {"the work a killed save left, at its removal by the cleaning", true,
         ".kestova-saving-deck.json-", When::atTheRemoval,
         [&](const QString &pristine, const QString &root) {
             killedInPlace(pristine, root);
             opening(pristine, root);
         }},
        {"a package a killed Save As set aside, at its removal by the cleaning", false,
         ".kestova-aside-Target.kestova-", When::atTheRemoval,
         [&](const QString &pristine, const QString &root) {
             killSavesUntilTheyLeave(
                 pristine, root,
                 {"--no-exchange", root + "/Talk.kestova", root + "/Target.kestova"}, [&] {
                     return !namesStarting(root, ".kestova-aside-Target.kestova-").isEmpty() &&
                            QFileInfo::exists(root + "/Target.kestova/deck.json");
                 });
             EXPECT_TRUE(open(root + "/Target.kestova"));
         }},
        {"a save's own work", true, ".kestova-saving-deck.json-", When::atTheRemoval, saving},
        {"the previews a save set aside", true, ".kestova-saving-QuickLook-", When::atTheRemoval,
         saving},
        {"the package a Save As replaced", false, ".kestova-saving-Target.kestova-",
         When::atTheRemoval,
         [this](const QString &, const QString &root) {
             auto document = open(root + "/Talk.kestova");
             ASSERT_TRUE(document);
             const auto error = document->saveAs(root + "/Target.kestova");
             EXPECT_FALSE(error) << error->message.toStdString();
         }},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString pristine = path(QStringLiteral("%1-pristine").arg(i));
        const QString root = path(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(pristine));
        Deck deck = newDeck();
        deck.slides = {imageSlide(m_red), imageSlide(m_blue)};
        saveNew(deck, pristine + "/Talk.kestova");
        saveNew(newDeck(), pristine + "/Target.kestova");
        ASSERT_TRUE(QDir().mkpath(pristine + "/Thesis/chapters"));
        writeFile(pristine + "/Thesis/chapters/one.txt", "mine");
        ASSERT_EQ(QProcess::execute("cp", {"-a", pristine, root}), 0);
        const QString thesis = root + "/Thesis";
        const QString folder = test.inPackage ? root + "/Talk.kestova" : root;

        // Puts the user's folder at the name in place of what is there.
        QString trusted;
        const auto putThesisAt = [&](const QString &name) {
            trusted = folder + '/' + name;
            ASSERT_TRUE(QDir().rename(trusted, root + "/moved"));
            ASSERT_TRUE(QDir().rename(thesis, trusted));
        };
        if (test.when == When::before) {
            // The name of what a killed save left, seen by another user, who
            // puts the user's folder there once it is gone.
            killedInPlace(pristine, root);
            const QStringList work = namesStarting(folder, test.prefix);
            ASSERT_FALSE(work.isEmpty());
            putThesisAt(work.first());
        } else {
            injectDiskFault([&](DiskStep step, const QString &at) {
                if (step == DiskStep::remove && trusted.isEmpty() &&
                    QFileInfo(at).fileName().startsWith(test.prefix))
                    putThesisAt(QFileInfo(at).fileName());
                return 0;
            });
        }
        test.run(pristine, root);
        injectDiskFault({});
        ASSERT_FALSE(trusted.isEmpty()) << "nothing was removed there";
        EXPECT_EQ(readFile(trusted + "/chapters/one.txt"), QByteArray("mine"));
    }
}
