// What the deck window tells of a save: the whole list of what a copy
// lacks on request, and why a save in place finds no package of its own.
#include "app/deck_window.h"
#include "document/deck_document.h"

#include "app_fixture.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::testing;

namespace {

class SaveNoticeTest : public ::testing::Test
{
protected:
    // A window on the package "Talk" of three slides that holds `notes`
    // files of the user's, shown.
    DeckWindow *openTalk(int notes = 0)
    {
        QStringList files;
        for (int i = 0; i < notes; ++i)
            files.append(QStringLiteral("notes/%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        return openTalk(files);
    }

    // The same with the user's files at these paths in the package.
    DeckWindow *openTalk(const QStringList &files)
    {
        m_path = writeDeckPackage(m_folder.path(), QStringLiteral("Talk"), numberedDeck(3));
        for (const QString &name : files) {
            QDir(m_path).mkpath(QFileInfo(name).path());
            QFile file(m_path + u'/' + name);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        PackageError error;
        auto document = DeckDocument::open(m_path, &error);
        EXPECT_TRUE(document) << error.message.toStdString();
        m_window = new DeckWindow(std::move(document));
        m_window->show();
        DeckDocument *opened = m_window->document();
        EXPECT_TRUE(opened->editSlide(
            opened->deck().slides.first().id,
            [](Slide &slide) { slide.title = QStringLiteral("Changed"); },
            QStringLiteral("Typing")));
        return m_window;
    }

    // Saves the window's deck as "Copy.kestova" beside it and waits for the
    // notice of what the copy lacks; null where none shows.
    QMessageBox *saveCopyAndWaitForNotice(DeckWindow *window)
    {
        std::optional<bool> saved;
        window->saveAsTo(QDir(m_folder.path()).filePath(QStringLiteral("Copy.kestova")),
                         [&saved](bool done) { saved = done; });
        EXPECT_TRUE(test::runUntil([&saved] { return saved.has_value(); }, test::expectedWaitMs));
        EXPECT_TRUE(saved.value_or(false));
        return saved ? waitForAlert(window) : nullptr;
    }

    void TearDown() override { delete m_window; }

    QTemporaryDir m_folder;
    QString m_path;
    QPointer<DeckWindow> m_window;
};

} // namespace

// A Save As whose copy lacks more files than its notice names keeps the
// whole list, a line each, under Show Details.
TEST_F(SaveNoticeTest, TheWholeListOfWhatACopyLacksIsUnderTheDetails)
{
    DeckWindow *window = openTalk(15);
    ASSERT_TRUE(QDir(m_path + "/notes").removeRecursively());

    QMessageBox *alert = saveCopyAndWaitForNotice(window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("The document “Copy.kestova” was saved without some of "
                                            "the files of its package."));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("6 more")))
        << alert->informativeText().toStdString();
    for (int i = 0; i < 15; ++i) {
        const QString line = QStringLiteral("“notes/%1.txt”").arg(i, 2, 10, QLatin1Char('0'));
        EXPECT_TRUE(alert->detailedText().split('\n').contains(line)) << line.toStdString();
    }
    alert->accept();
}

// After Show Details the details button keeps no hold on Return: Return
// answers the notice with OK, as before the details were shown.
TEST_F(SaveNoticeTest, ReturnAfterShowDetailsPressesOk)
{
    DeckWindow *window = openTalk(15);
    ASSERT_TRUE(QDir(m_path + "/notes").removeRecursively());
    QPointer<QMessageBox> alert = saveCopyAndWaitForNotice(window);
    ASSERT_TRUE(alert);
    QAbstractButton *details = nullptr;
    for (QAbstractButton *button : alert->buttons()) {
        if (alert->buttonRole(button) == QMessageBox::ActionRole)
            details = button;
    }
    ASSERT_TRUE(details);
    auto *list = alert->findChild<QTextEdit *>();
    ASSERT_TRUE(list);

    alert->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(alert, test::expectedWaitMs));
    QTest::mouseClick(details, Qt::LeftButton);
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->lineWrapMode(), QTextEdit::NoWrap);
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && focus->window() == alert);
    QTest::keyClick(focus, Qt::Key_Return);
    KESTOVA_WAIT_TRUE(!alert || !alert->isVisible(), test::expectedWaitMs);
    EXPECT_TRUE(!alert || alert->result() == QMessageBox::Ok);
}

// The notice breaks a path only after its slashes, never inside a name at a
// hyphen or a space; its words around the names wrap as ever.
TEST_F(SaveNoticeTest, TheLacksNoticeBreaksPathsOnlyAfterTheirSlashes)
{
    const QStringList names{QStringLiteral("page/extra/deep-nested/missing file.html"),
                            QStringLiteral("notes/a-b c.txt")};
    DeckWindow *window = openTalk(names);
    ASSERT_TRUE(QDir(m_path + "/page").removeRecursively());
    ASSERT_TRUE(QDir(m_path + "/notes").removeRecursively());
    QMessageBox *alert = saveCopyAndWaitForNotice(window);
    ASSERT_TRUE(alert);
    const QString text = alert->informativeText();
    for (const QString &name : names)
        EXPECT_TRUE(QString(text).remove(QChar(0x2060)).contains(u'“' + name + u'”'))
            << text.toStdString();

    // The pieces between the places where a line may end.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    QStringList quoted;
    QStringList words;
    bool inQuote = false;
    qsizetype from = 0;
    while (breaks.toNextBoundary() != -1) {
        const QString piece = text.mid(from, breaks.position() - from).remove(QChar(0x2060));
        from = breaks.position();
        (inQuote || piece.startsWith(u'“') ? quoted : words).append(piece);
        inQuote = (inQuote || piece.contains(u'“')) && !piece.contains(u'”');
    }
    EXPECT_EQ(quoted.join(u'|'), QStringLiteral("“notes/|a-b c.txt”, |“page/|extra/|"
                                                "deep-nested/|missing file.html”."))
        << text.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("package ")));
    alert->accept();
}

// Save (Ctrl+S) after another deck was put at the package's name (a sync program
// replacing the folder) asks before writing anything there; its default answer
// leaves the other deck as it is and the window's deck unsaved.
TEST_F(SaveNoticeTest, CtrlSOverAnotherDeckPutAtItsNameAsksBeforeWritingThere)
{
    DeckWindow *window = openTalk();
    ASSERT_TRUE(QDir().rename(m_path, m_path + "-moved"));
    Deck other = numberedDeck(1);
    other.title = QStringLiteral("Another deck");
    const QString put = writeDeckPackage(m_folder.path(), QStringLiteral("Other"), other);
    ASSERT_TRUE(QDir().rename(put, m_path));
    QFile deckFile(m_path + "/deck.json");
    ASSERT_TRUE(deckFile.open(QIODevice::ReadOnly));
    const QByteArray othersDeck = deckFile.readAll();

    QAction *save = fileMenuItem(window, QStringLiteral("Save"));
    ASSERT_TRUE(save);
    EXPECT_EQ(save->shortcut(), QKeySequence::Save);
    save->trigger();
    QMessageBox *alert = waitForAlert(window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("“Talk.kestova” has been replaced by another folder "
                                            "since the document was opened."));
    ASSERT_TRUE(alert->defaultButton());
    EXPECT_EQ(alert->standardButton(alert->defaultButton()), QMessageBox::Cancel);
    alert->defaultButton()->click();
    EXPECT_TRUE(window->isWindowModified());
    deckFile.seek(0);
    EXPECT_EQ(deckFile.readAll(), othersDeck);
}
