#include "ui/code_text_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

class CodeTextEditorTest : public ::testing::Test
{
protected:
    CodeTextEditorTest()
    {
        m_editor.show();
        m_editor.setFocus();
    }

    void compose(const QString &preedit, const QString &commit = {})
    {
        QInputMethodEvent event(preedit, {});
        event.setCommitString(commit);
        QApplication::sendEvent(&m_editor, &event);
    }

    CodeTextEditor m_editor;
};

} // namespace

TEST_F(CodeTextEditorTest, TextArrivesExactlyAsTyped)
{
    QSignalSpy edited(&m_editor, &CodeTextEditor::textEdited);
    const QString typed = R"(a -- b "quoted" 'single' teh recieve...)";
    QTest::keyClicks(&m_editor, typed);
    EXPECT_EQ(m_editor.text(), typed);
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_EQ(edited.last().at(0).toString(), typed);
}

TEST_F(CodeTextEditorTest, UsesAMonospacedElevenPixelFont)
{
    EXPECT_TRUE(QFontInfo(m_editor.font()).fixedPitch());
    EXPECT_EQ(m_editor.font().pixelSize(), 11);
}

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
    m_editor.setText("replaced");
    EXPECT_EQ(m_editor.text(), "x = ");
    EXPECT_EQ(m_editor.textCursor().block().layout()->preeditAreaText(), "ka");

    QSignalSpy edited(&m_editor, &CodeTextEditor::textEdited);
    compose({}, "\u304B");
    EXPECT_FALSE(m_editor.isComposing());
    EXPECT_EQ(m_editor.text(), "x = \u304B");
    EXPECT_EQ(edited.last().at(0).toString(), "x = \u304B");
    m_editor.setText("replaced");
    EXPECT_EQ(m_editor.text(), "replaced");
}

TEST_F(CodeTextEditorTest, PastedStyledTextArrivesPlain)
{
    auto *data = new QMimeData;
    data->setHtml("<b style='font-size:30px'>bold</b> <i>words</i>");
    data->setText("bold words");
    QApplication::clipboard()->setMimeData(data);
    m_editor.paste();
    EXPECT_EQ(m_editor.text(), "bold words");
    const QTextCharFormat format = m_editor.document()->begin().begin().fragment().charFormat();
    EXPECT_NE(format.fontWeight(), QFont::Bold);
    EXPECT_FALSE(format.fontItalic());
}

TEST_F(CodeTextEditorTest, UndoAndRedoWorkOnTyping)
{
    QTest::keyClicks(&m_editor, "let a = 1;");
    m_editor.undo();
    EXPECT_EQ(m_editor.text(), "");
    m_editor.redo();
    EXPECT_EQ(m_editor.text(), "let a = 1;");
}
