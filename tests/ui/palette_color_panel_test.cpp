/*
 * Checks PaletteColorPanel, one shared non-modal colour dialog that reports picked colours to the
 * receiver that showed it last. Swatch registers a callback tied to a QObject context, and pick
 * sets the dialog's colour as a user would. runQueuedWork processes pending events, because a
 * report arrives one event-loop turn after a pick, not during it. The tests cover a single dialog
 * without alpha or buttons, reports as upper-case "#RRGGBB", presets that are not reported, typed
 * colours and deleted receivers. They also check that openSystemColorPanel sends picks to a
 * focused TextColorTarget instead.
 */
#include "support/wait.h"
#include "ui/palette_color_panel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// A receiver of reported colours, standing in for an inspector swatch.
struct Swatch
{
    // Bounds the callback's life: once this object is destroyed, no report reaches the swatch.
    QObject context;
    QStringList reports;

    // Each call makes this swatch the receiver and presets the dialog to hex; the lambda collects
    // every report in order.
    void show(const QString &hex)
    {
        PaletteColorPanel::shared().show(hex, &context,
                                         [this](const QString &text) { reports.append(text); });
    }
};

// A text that keeps the colours of its characters, as the body editor does.
class ColouredText : public QTextEdit, public TextColorTarget
{
public:
    // The panel colours a focus widget only through this interface; QTextEdit's own setTextColor
    // applies the colour to the selected text.
    void setTextColor(const QColor &color) override { QTextEdit::setTextColor(color); }
};

// The user picking a colour in the dialog.
void pick(const QColor &color)
{
    // setCurrentColor emits the dialog's colour-change signal as a user's choice would.
    PaletteColorPanel::shared().dialog()->setCurrentColor(color);
}

void runQueuedWork()
{
    // One pass over pending events delivers a queued report.
    QCoreApplication::processEvents();
}

// The dialog's colour text field, where a user types "#RRGGBB".
QLineEdit *colorTextField(QColorDialog *dialog)
{
    // Spin boxes in the dialog hold line edits of their own, so the hex field is the line edit
    // whose parent is not a spin box; null if there is none.
    for (QLineEdit *field : dialog->findChildren<QLineEdit *>()) {
        if (!qobject_cast<QAbstractSpinBox *>(field->parentWidget()))
            return field;
    }
    return nullptr;
}

} // namespace

TEST(PaletteColorPanel, OneNonModalDialogWithoutOpacity)
{
    Swatch a;
    a.show(QStringLiteral("#3B5A7A"));
    QColorDialog *dialog = PaletteColorPanel::shared().dialog();
    Swatch b;
    b.show(QStringLiteral("#112233"));
    // A second show reuses the first dialog rather than opening another.
    EXPECT_EQ(PaletteColorPanel::shared().dialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_TRUE(dialog->testOption(QColorDialog::NoButtons));
    // Counts top-level colour dialogs to show that no second one exists.
    int dialogs = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        dialogs += qobject_cast<QColorDialog *>(window) != nullptr;
    EXPECT_EQ(dialogs, 1);

    const QString directory = qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + "/ui";
    QDir().mkpath(directory);
    EXPECT_TRUE(dialog->grab().save(directory + "/palette_color_panel.png"));
}

TEST(PaletteColorPanel, ReportsPicksButNotThePreset)
{
    Swatch swatch;
    // Surrounding spaces, a newline and lower case still set the preset, and setting it is never
    // reported.
    swatch.show(QStringLiteral(" #3b5a7a\n"));
    EXPECT_EQ(PaletteColorPanel::shared().dialog()->currentColor(), QColor(0x3B, 0x5A, 0x7A));
    runQueuedWork();
    EXPECT_TRUE(swatch.reports.isEmpty());

    // Reports are upper-case and drop alpha: 0.2, 0.4, 0.6 becomes 51, 102, 153, hence "#336699",
    // and the last case's 0.3 alpha does not appear in its text.
    const std::vector<std::pair<QColor, QString>> picks{
        {QColor::fromRgbF(0.2f, 0.4f, 0.6f), "#336699"},
        {QColor::fromRgbF(0.5f, 0.0f, 1.0f), "#8000FF"},
        {QColor(171, 205, 239), "#ABCDEF"},
        {QColor::fromRgbF(0.0f, 1.0f, 0.0f, 0.3f), "#00FF00"},
    };
    for (const auto &[color, text] : picks) {
        swatch.reports.clear();
        pick(color);
        // One turn later, not during the report.
        EXPECT_TRUE(swatch.reports.isEmpty()) << text.toStdString();
        runQueuedWork();
        EXPECT_EQ(swatch.reports, QStringList{text});
    }
}

TEST(PaletteColorPanel, TheFirstPickCountsWhateverThePreset)
{
    Swatch swatch;
    swatch.show(QStringLiteral("#102030"));
    // Showing the colour the dialog already has.
    swatch.show(QStringLiteral("#102030"));
    pick(QColor(0x40, 0x50, 0x60));
    runQueuedWork();
    EXPECT_EQ(swatch.reports, QStringList{"#405060"});

    // An unreadable preset leaves the dialog on its previous colour; picking away and back reports
    // both, so a pick equal to that old colour still counts.
    for (const QString &unreadable : {QStringLiteral("teal"), QStringLiteral("12345")}) {
        Swatch other;
        other.show(unreadable);
        EXPECT_EQ(PaletteColorPanel::shared().dialog()->currentColor(), QColor(0x40, 0x50, 0x60));
        pick(QColor(0x70, 0x80, 0x90));
        pick(QColor(0x40, 0x50, 0x60));
        runQueuedWork();
        EXPECT_EQ(other.reports, (QStringList{"#708090", "#405060"})) << unreadable.toStdString();
    }
}

TEST(PaletteColorPanel, TypedColourGoesToTheLastSwatchShown)
{
    Swatch a;
    Swatch b;
    a.show(QStringLiteral("#000000"));
    b.show(QStringLiteral("#FFFFFF"));
    // The last show wins: text typed into the dialog's hex field reaches b, never a.
    QLineEdit *field = colorTextField(PaletteColorPanel::shared().dialog());
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("#abcdef"));
    // The typed colour arrives through the event loop, so the test waits up to the expected time
    // instead of relying on one pass.
    KESTOVA_WAIT_TRUE(b.reports.contains(QStringLiteral("#ABCDEF")), test::expectedWaitMs);
    EXPECT_TRUE(a.reports.isEmpty());
}

TEST(PaletteColorPanel, AGoneReceiverGetsNothing)
{
    QStringList reports;
    // Allocated so that it can be deleted mid-test.
    auto *context = new QObject;
    PaletteColorPanel::shared().show(QStringLiteral("#000000"), context,
                                     [&reports](const QString &text) { reports.append(text); });
    // Reported while the receiver lives, but it is gone by the next turn.
    pick(QColor(1, 2, 3));
    // Deleted after the pick but before the queued report runs, so the report must find its
    // receiver gone.
    delete context;
    runQueuedWork();
    // Later picks find no receiver at all.
    pick(QColor(4, 5, 6));
    runQueuedWork();
    EXPECT_TRUE(reports.isEmpty());
}

TEST(PaletteColorPanel, TextColourTakesTheDialogOver)
{
    Swatch swatch;
    swatch.show(QStringLiteral("#000000"));

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *editor = new ColouredText;
    auto *field = new QLineEdit;
    // A text edit too, but one whose colours nothing stores.
    auto *plain = new QTextEdit;
    layout->addWidget(editor);
    layout->addWidget(field);
    layout->addWidget(plain);
    editor->setPlainText(QStringLiteral("hello"));
    // The focused editor holds a selection, so a pick must colour those characters.
    editor->selectAll();
    window.show();
    editor->setFocus();
    ASSERT_EQ(window.focusWidget(), editor);

    // Hands the dialog to the window's focus widget; the swatch shown earlier must get nothing.
    openSystemColorPanel(&window);
    pick(QColor(0xC0, 0x10, 0x20));
    runQueuedWork();
    EXPECT_TRUE(swatch.reports.isEmpty());
    // Position 3 lies inside "hello"; the format there shows whether the pick reached the selected
    // text.
    QTextCursor cursor(editor->document());
    cursor.setPosition(3);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0xC0, 0x10, 0x20));

    // A focus widget that keeps no colours receives nothing.
    field->setFocus();
    pick(QColor(0x10, 0x20, 0x30));
    runQueuedWork();
    // A QLineEdit is no TextColorTarget, so it receives nothing and stays empty.
    EXPECT_EQ(field->text(), QString());
    plain->setFocus();
    pick(QColor(0x40, 0x50, 0x60));
    runQueuedWork();
    // Typing after the pick shows that the plain QTextEdit's format did not take the colour.
    QTest::keyClicks(plain, QStringLiteral("X"));
    EXPECT_NE(plain->textCursor().charFormat().foreground().color(), QColor(0x40, 0x50, 0x60));
    EXPECT_TRUE(swatch.reports.isEmpty());

    // The next palette show takes the dialog back.
    editor->setFocus();
    // A palette show makes the swatch the receiver again, while the editor's text keeps the colour
    // it got earlier.
    swatch.show(QStringLiteral("#000000"));
    pick(QColor(0x22, 0x33, 0x44));
    runQueuedWork();
    EXPECT_EQ(swatch.reports, QStringList{"#223344"});
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0xC0, 0x10, 0x20));
}
