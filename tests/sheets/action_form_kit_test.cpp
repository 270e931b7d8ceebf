#include "action_widget_support.h"
#include "sheets/action_form_kit.h"
#include "ui/code_text_editor.h"
#include "ui/color_tokens.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestova {
namespace {

// A card of three rows as the editor builds them, in a section with a
// footnote, shown at the editor's form width.
struct KitFixture
{
    QWidget window;
    ActionFormCard *card = new ActionFormCard;
    ActionFormRow *plainRow =
        new ActionFormRow(QStringLiteral("Repeat"), std::nullopt, new ActionFormSwitch);
    ActionFormRow *subtitledRow = new ActionFormRow(
        QStringLiteral("Send profile cookies"),
        QStringLiteral("Attach the slide's browser-profile cookies for this URL, which is a long "
                       "subtitle that has to wrap onto another line"),
        new ActionFormSwitch);
    ActionFormDivider *divider = new ActionFormDivider;
    ActionCodeEditor *code = new ActionCodeEditor(QStringLiteral("{ \"key\": \"value\" }"), 120);
    ActionFormSection *section;

    KitFixture()
    {
        card->addWidget(plainRow);
        card->addWidget(divider);
        card->addWidget(subtitledRow);
        card->addWidget(new ActionFormDivider);
        card->addWidget(code);
        section = new ActionFormSection(
            QStringLiteral("Body"),
            QStringLiteral("Sent as application/json unless a Content-Type header is set. A long "
                           "footnote wraps instead of being cut off at the edge."),
            nullptr, card);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(section);
        window.setAutoFillBackground(true);
        window.resize(380, 10);
        window.show();
        window.resize(380, window.sizeHint().height());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, test::expectedWaitMs));
    }
};

TEST(ActionFormKit, RowsShareOneCardWithInsetDividersAndWrappingTexts)
{
    KitFixture kit;
    testing::saveActionGrab(&kit.window, QStringLiteral("form_kit"));

    EXPECT_GE(kit.plainRow->height(), ActionFormRow::minimumRowHeight);
    // Long texts wrap onto more lines rather than being cut.
    const QLabel *subtitle = kit.subtitledRow->subtitle();
    ASSERT_NE(subtitle, nullptr);
    EXPECT_GT(subtitle->height(), subtitle->fontMetrics().height() * 3 / 2);
    ASSERT_NE(kit.section->footnote(), nullptr);
    EXPECT_GT(kit.section->footnote()->height(),
              kit.section->footnote()->fontMetrics().height() * 3 / 2);
    EXPECT_EQ(kit.plainRow->subtitle(), nullptr);

    // The divider spans the card's width and draws from 12 in on.
    EXPECT_EQ(kit.divider->width(), kit.card->width());
    const QImage line = kit.divider->grab().toImage();
    const QRgb hairline = hairlineColor().resolved(kit.divider).rgb();
    EXPECT_NE(line.pixel(ActionFormDivider::leadingInset - 1, 0), hairline);
    EXPECT_EQ(line.pixel(ActionFormDivider::leadingInset, 0), hairline);
    EXPECT_EQ(line.pixel(line.width() - 1, 0), hairline);
}

TEST(ActionFormKit, CodeEditorPlaceholderFollowsTheTextAndLetsClicksThrough)
{
    KitFixture kit;
    QLabel *placeholder = kit.code->placeholder();
    EXPECT_TRUE(placeholder->isVisible());

    // A click on the placeholder lands in the editor beneath it.
    QTest::mouseClick(kit.code->childAt(placeholder->geometry().center()), Qt::LeftButton);
    EXPECT_TRUE(kit.code->editor()->hasFocus());

    QString edited;
    QObject::connect(kit.code, &ActionCodeEditor::textEdited,
                     [&](const QString &text) { edited = text; });
    QTest::keyClick(kit.code->editor(), Qt::Key_Space);
    EXPECT_EQ(edited, QStringLiteral(" "));
    EXPECT_FALSE(placeholder->isVisible());
    QTest::keyClick(kit.code->editor(), Qt::Key_Backspace);
    EXPECT_EQ(edited, QString());
    EXPECT_TRUE(placeholder->isVisible());

    // Bound text from outside hides it too, and is not reported back.
    edited = QStringLiteral("untouched");
    kit.code->setText(QStringLiteral("\n"));
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_EQ(edited, QStringLiteral("untouched"));
}

} // namespace
} // namespace kestova
