/*
 * Checks CodeTextEditor through real key clicks, input method events, the clipboard and undo, with
 * one shown and focused editor per test. The compose helper plays an input method: a preedit
 * string opens or updates a composition, and a commit string with an empty preedit ends it. The
 * tests require typed text and the textEdited signal to match what was typed exactly, and setText
 * to replace text without emitting textEdited. setText must also have no effect while a
 * composition is open and keep the caret when the text is the same. Pasted rich text must arrive
 * plain, and the font must have equal glyph advances at 11 pixels.
 */
#include "ui/code_text_editor.h"

#include "snapshots/quick_look_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace kestova;

namespace {

class CodeTextEditorTest : public ::testing::Test
{
protected:
    // Shown and focused so that QTest::keyClicks and the events sent by compose reach this editor.
    CodeTextEditorTest()
    {
        m_editor.show();
        m_editor.setFocus();
    }

    // Sent synchronously, so the editor's composing state and text can be checked right after the
    // call returns.
    void compose(const QString &preedit, const QString &commit = {})
    {
        // No attributes are given, so the preedit carries no cursor or formatting of its own.
        QInputMethodEvent event(preedit, {});
        event.setCommitString(commit);
        QApplication::sendEvent(&m_editor, &event);
    }

    CodeTextEditor m_editor;
};

// Glyphs of very different widths in a proportional font.
const QString sample = QStringLiteral("Mil.W0 ");

// True only when every character of sample has exactly the advance of its first one; in a
// proportional font 'i' and 'l' are narrower than 'W', so the check fails.
bool advancesAlike(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return std::all_of(sample.begin(), sample.end(), [&](QChar c) {
        return metrics.horizontalAdvance(c) == metrics.horizontalAdvance(sample[0]);
    });
}

// Builds a failure message of the family name and then each glyph's advance, so a failed font
// check shows which widths differed.
std::string advancesOf(const QFont &font)
{
    const QFontMetricsF metrics(font);
    std::string text = font.family().toStdString() + ":";
    for (const QChar c : sample)
        text += " " + std::to_string(metrics.horizontalAdvance(c));
    return text;
}

} // namespace

// Every character goes in as its own key event, so any replacement made while typing shows: the
// double hyphen, straight quotes, misspellings and three dots must all come back unchanged.
TEST_F(CodeTextEditorTest, TextArrivesExactlyAsTyped)
{
    QSignalSpy edited(&m_editor, &CodeTextEditor::textEdited);
    const QString typed = R"(a -- b "quoted" 'single' teh recieve...)";
    QTest::keyClicks(&m_editor, typed);
    EXPECT_EQ(m_editor.text(), typed);
    // last() needs at least one recorded signal, so the test stops here if none came.
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_EQ(edited.last().at(0).toString(), typed);
}

TEST_F(CodeTextEditorTest, UsesAMonospacedElevenPixelFont)
{
    EXPECT_TRUE(advancesAlike(m_editor.font())) << advancesOf(m_editor.font());
    // pixelSize() returns -1 for a font sized in points, so this also checks that the size was set
    // in pixels.
    EXPECT_EQ(m_editor.font().pixelSize(), 11);

    // Columns of code line up, for a person to look at.
    m_editor.resize(260, 60);
    // Narrow and wide letters stacked over two lines, so a proportional font would show columns
    // that do not line up in the saved image.
    m_editor.setText("if (iiii) return WWWW;\nlet x = 10.0 * m[0];");
    const QString folder = qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + "/ui";
    // mkpath creates the folder and any missing parents before the image is saved into it.
    QDir().mkpath(folder);
    m_editor.grab().save(folder + "/code_text_editor.png");
}

// Whatever font the system offers as fixed, code is shown in one that is: a
// proportional font, one that is not installed, the system's own.
TEST(MonospacedFont, FindsAMonospacedFamilyWhereThePreferredFontIsNotOne)
{
    // Every preferred font gets 11 pixels first, so the loop can check that monospacedFont keeps
    // the caller's pixel size even when it changes the family.
    const auto sized = [](QFont font) {
        font.setPixelSize(11);
        return font;
    };
    const std::vector<std::pair<std::string, QFont>> cases{
        {"system fixed font", sized(QFontDatabase::systemFont(QFontDatabase::FixedFont))},
        {"system general font", sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont))},
        {"sans-serif", sized(QFont(QStringLiteral("sans-serif")))},
        {"missing family", sized(QFont(QStringLiteral("No Such Family Anywhere")))},
    };
    for (const auto &[name, preferred] : cases) {
        // The same two checks run for every font, so the case name marks which one failed.
        SCOPED_TRACE(name);
        const QFont font = monospacedFont(preferred);
        EXPECT_TRUE(advancesAlike(font)) << advancesOf(font);
        EXPECT_EQ(font.pixelSize(), 11);
    }
}

// setText stands for a change from outside, so textEdited must stay silent.
TEST_F(CodeTextEditorTest, OutsideChangesReplaceTheTextWithoutEcho)
{
    QSignalSpy edited(&m_editor, &CodeTextEditor::textEdited);
    m_editor.setText("fetch('/api')");
    EXPECT_EQ(m_editor.text(), "fetch('/api')");
    EXPECT_TRUE(edited.isEmpty());
}

TEST_F(CodeTextEditorTest, TheSameTextLeavesTheCaretWhereItIs)
{
    QTest::keyClicks(&m_editor, "return 42;");
    QTextCursor cursor = m_editor.textCursor();
    // Typing left the caret at 10; after it is moved to 3, setting identical text must leave it
    // there.
    cursor.setPosition(3);
    m_editor.setTextCursor(cursor);
    m_editor.setText("return 42;");
    EXPECT_EQ(m_editor.textCursor().position(), 3);
}

TEST_F(CodeTextEditorTest, OutsideChangesWaitWhileAnInputMethodComposes)
{
    QTest::keyClicks(&m_editor, "x = ");
    compose("ka");
    ASSERT_TRUE(m_editor.isComposing());
    // While "ka" is a preedit, setText changes nothing: the text stays "x = " and the preedit
    // remains in the block's layout.
    m_editor.setText("replaced");
    EXPECT_EQ(m_editor.text(), "x = ");
    EXPECT_EQ(m_editor.textCursor().block().layout()->preeditAreaText(), "ka");

    // Created after the ignored setText, so it records only what the commit emits.
    QSignalSpy edited(&m_editor, &CodeTextEditor::textEdited);
    // An empty preedit with a commit string ends the composition; the committed character is
    // inserted and reported, and only after that does setText take effect.
    compose({}, "\u304B");
    EXPECT_FALSE(m_editor.isComposing());
    EXPECT_EQ(m_editor.text(), "x = \u304B");
    EXPECT_EQ(edited.last().at(0).toString(), "x = \u304B");
    m_editor.setText("replaced");
    EXPECT_EQ(m_editor.text(), "replaced");
}

TEST_F(CodeTextEditorTest, PastedStyledTextArrivesPlain)
{
    // The clipboard takes ownership of this QMimeData, so it is not deleted here.
    auto *data = new QMimeData;
    data->setHtml("<b style='font-size:30px'>bold</b> <i>words</i>");
    data->setText("bold words");
    // Both HTML and plain text are offered; the editor must insert the words without the bold,
    // italic or font size of the HTML.
    QApplication::clipboard()->setMimeData(data);
    m_editor.paste();
    EXPECT_EQ(m_editor.text(), "bold words");
    // The first fragment of the first block carries the pasted text's character format.
    const QTextCharFormat format = m_editor.document()->begin().begin().fragment().charFormat();
    EXPECT_NE(format.fontWeight(), QFont::Bold);
    EXPECT_FALSE(format.fontItalic());
}

TEST_F(CodeTextEditorTest, UndoAndRedoWorkOnTyping)
{
    QTest::keyClicks(&m_editor, "let a = 1;");
    // One undo must clear the whole typed line, and one redo must bring all of it back.
    m_editor.undo();
    EXPECT_EQ(m_editor.text(), "");
    m_editor.redo();
    EXPECT_EQ(m_editor.text(), "let a = 1;");
}
