// A deck edited from start to finish: new slides of every layout, text,
// formatting, an image, a routed decision card and the deck's look, saved,
// and found as left after the program ended and started again.

#include "e2e_harness.h"

#include "app/app_fixture.h"
#include "app/deck_window.h"
#include "document/deck_document.h"
#include "document/deck_package.h"
#include "inspector/accent_palette_editor.h"
#include "inspector/theme_row.h"
#include "model/body_list_forms.h"
#include "model/deck_json.h"
#include "stage/decisions_layout.h"
#include "stage/format_bar.h"
#include "stage/growing_text_field.h"
#include "stage/image_layout.h"
#include "stage/layout_picker_row.h"
#include "stage/route_picker.h"
#include "stage/slide_body_editor.h"
#include "stage/slide_tile_grid.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::e2e;

namespace {

const QString regularTitle = QStringLiteral("Field notes");
const QString calloutTitle = QStringLiteral("Listen first");
const QString decisionTitle = QStringLiteral("Which way?");
const QString optionLabel = QStringLiteral("Back to the notes");

// The visible widget of type T in `window` that `matches`, once it shows.
template <typename T> T *inWindow(QWidget *window, const std::function<bool(T *)> &matches = {})
{
    return waitForVisible<T>(
        [&](T *widget) { return window->isAncestorOf(widget) && (!matches || matches(widget)); });
}

// The empty field of `window` showing `placeholder`: one of the new slide,
// not of the slide shown before.
template <typename T> T *emptyField(QWidget *window, const QString &placeholder)
{
    return inWindow<T>(window, [&](T *field) {
        return field->placeholderText() == placeholder && field->toPlainText().isEmpty();
    });
}

// Adds a slide of the layout shown as `layoutShown` through the navigator's
// layout chooser.
bool addSlide(DeckWindow *window, const QString &layoutShown)
{
    QWidget *chevron = inWindow<QWidget>(window, [](QWidget *widget) {
        return widget->objectName() == QLatin1String("layoutChevron");
    });
    if (!chevron)
        return false;
    click(chevron);
    // The inspector lists the layouts too; this is the chooser's row.
    LayoutPickerRow *row = waitForVisible<LayoutPickerRow>([&](LayoutPickerRow *row) {
        return row->window()->objectName() == QLatin1String("newSlidePopover") &&
               row->name() == layoutShown;
    });
    if (!row)
        return false;
    const QPointer<LayoutPickerRow> chosen(row);
    click(row);
    const bool closed =
        test::runUntil([&] { return !chosen || !chosen->isVisible(); }, waitMilliseconds);
    EXPECT_TRUE(closed) << "the layout chooser stayed open";
    return closed;
}

// The deck as JSON, without the names its images are stored under.
QString writtenDeck(Deck deck)
{
    for (Slide &slide : deck.slides)
        slide.imageFile.reset();
    return QString::fromUtf8(writeDeck(deck).value());
}

// Pages of a PDF as poppler counts them; -1 when it cannot tell.
int pdfPageCount(const QString &path)
{
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {path});
    if (!pdfinfo.waitForFinished(test::expectedWaitMs) || pdfinfo.exitCode() != 0)
        return -1;
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"),
                           QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(pdfinfo.readAllStandardOutput()));
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

// Clicks the format bar's button that tells `help`, from the overflow when
// the bar is compact.
bool clickFormatButton(DeckWindow *window, const QString &help)
{
    const auto tells = [window](const QString &tip) {
        return [window, tip](FormatBarButton *button) {
            return button->toolTip() == tip && button->window() == window;
        };
    };
    if (auto *overflow = findVisible<FormatBarButton>(tells(QStringLiteral("More formatting"))))
        click(overflow);
    FormatBarButton *button = waitForVisible<FormatBarButton>(tells(help));
    if (!button || !test::runUntil([button] { return button->isEnabled(); }, waitMilliseconds))
        return false;
    click(button);
    return true;
}

} // namespace

// arguments: the deck, the picture to import, where to write the deck as it
// was left.
KESTOVA_E2E_SESSION(Editing_edit)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Deck"));
    ASSERT_TRUE(window);
    const Deck &deck = window->document()->deck();

    // A regular slide: a title, and a body of two bullets, one with a bold
    // word.
    ASSERT_TRUE(addSlide(window, QStringLiteral("Regular")));
    auto *title = emptyField<GrowingTextField>(window, QStringLiteral("Slide title"));
    ASSERT_TRUE(title);
    typeInto(title, regularTitle);
    auto *body = emptyField<SlideBodyEditor>(window, QStringLiteral("Content…"));
    ASSERT_TRUE(body);
    click(body);
    QTest::keyClicks(body, QStringLiteral("Plain and "));
    QTest::keyClick(body, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(body, QStringLiteral("bold"));
    QTest::keyClick(body, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(body, QStringLiteral(" words"));
    QTest::keyClick(body, Qt::Key_Return);
    QTest::keyClicks(body, QStringLiteral("Second point"));
    QTest::keyClick(body, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(clickFormatButton(window, QStringLiteral("Bullet list")));
    KESTOVA_WAIT_TRUE(body->toPlainText().startsWith(bulletMarker), waitMilliseconds);

    // A callout with its title.
    ASSERT_TRUE(addSlide(window, QStringLiteral("Callout")));
    auto *callout = emptyField<GrowingTextField>(window, QStringLiteral("Callout title"));
    ASSERT_TRUE(callout);
    typeInto(callout, calloutTitle);

    // A decision whose one card routes to the regular slide.
    ASSERT_TRUE(addSlide(window, QStringLiteral("Decisions")));
    auto *decision = emptyField<GrowingTextField>(window, QStringLiteral("Decision point"));
    ASSERT_TRUE(decision);
    typeInto(decision, decisionTitle);
    auto *addOption = inWindow<AddOptionTile>(window);
    ASSERT_TRUE(addOption);
    click(addOption);
    auto *card = inWindow<EditableCard>(window);
    ASSERT_TRUE(card);
    typeInto(card->labelField(), optionLabel);
    click(card->routeChip());
    auto *grid = waitForVisible<SlideTileGrid>();
    ASSERT_TRUE(grid);
    std::optional<qsizetype> tile;
    for (qsizetype index = 0; index < grid->tileCount(); ++index) {
        if (SlideTileGrid::titleText(deck.slides.at(grid->deckIndex(index))) == regularTitle)
            tile = index;
    }
    ASSERT_TRUE(tile);
    click(grid->viewport(), grid->tileRect(*tile).center());
    KESTOVA_WAIT_EQ(card->routeChip()->accessibleName(), regularTitle, waitMilliseconds);

    // A web slide, left without a page.
    ASSERT_TRUE(addSlide(window, QStringLiteral("Web")));

    // An image slide with a picture imported from a file.
    ASSERT_TRUE(addSlide(window, QStringLiteral("Image")));
    auto *pane = inWindow<ImagePane>(
        window, [](ImagePane *pane) { return pane->shown() == ImagePane::Shown::placeholder; });
    ASSERT_TRUE(pane);
    click(pane, pane->placeholderRect().center().toPoint());
    ASSERT_TRUE(chooseFile(arguments.at(1)));
    KESTOVA_WAIT_TRUE(pane->shown() == ImagePane::Shown::image, waitMilliseconds);

    // The deck's theme and an accent from the palette.
    auto *deckHeader = inWindow<QAbstractButton>(window, [](QAbstractButton *button) {
        return button->objectName() == QLatin1String("deckNameButton");
    });
    ASSERT_TRUE(deckHeader);
    click(deckHeader);
    auto *themeHeader =
        inWindow<ThemeRow>(window, [](ThemeRow *row) { return row->showsChevron(); });
    ASSERT_TRUE(themeHeader);
    click(themeHeader);
    // Another theme with an accent, for the accent comes next.
    const QString themeShown = themeHeader->name() == QStringLiteral("Editorial")
                                   ? QStringLiteral("Clinical")
                                   : QStringLiteral("Editorial");
    auto *theme = inWindow<ThemeRow>(
        window, [&](ThemeRow *row) { return !row->showsChevron() && row->name() == themeShown; });
    ASSERT_TRUE(theme);
    click(theme);
    KESTOVA_WAIT_EQ(themeHeader->name(), themeShown, waitMilliseconds);
    auto *swatch =
        inWindow<AccentSwatch>(window, [](AccentSwatch *swatch) { return !swatch->isRinged(); });
    ASSERT_TRUE(swatch);
    click(swatch);
    KESTOVA_WAIT_TRUE(swatch->isRinged(), waitMilliseconds);

    ASSERT_TRUE(chooseMenu(window, {QStringLiteral("File"), QStringLiteral("Save")}));
    KESTOVA_WAIT_TRUE(!window->isWindowModified(), waitMilliseconds);
    kestova::testing::saveForReview(*window, QStringLiteral("edited-deck"), QStringLiteral("e2e"));

    // What the next start must find.
    QFile left(arguments.at(2));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write(writtenDeck(deck).toUtf8());
    left.close();
    ASSERT_TRUE(program.quit(window));
}

// arguments: the deck, the deck as it was left.
KESTOVA_E2E_SESSION(Editing_reopen)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Deck"));
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isWindowModified());
    QFile left(arguments.at(1));
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    EXPECT_EQ(writtenDeck(window->document()->deck()), QString::fromUtf8(left.readAll()));

    // Nothing to undo: the history ended with the program.
    QAction *undo = openMenuTo(window, {QStringLiteral("Edit"), QStringLiteral("Undo")});
    ASSERT_TRUE(undo);
    EXPECT_FALSE(undo->isEnabled());
    closeMenus();
    kestova::testing::saveForReview(*window, QStringLiteral("reopened-deck"),
                                    QStringLiteral("e2e"));
    ASSERT_TRUE(program.quit(window));
}

TEST_F(EndToEndTest, EditedDeckIsAsLeftAfterTheProgramStartsAgain)
{
    const QString path = copyPackage(QStringLiteral(KESTOVA_WELCOME_DECK), QStringLiteral("Deck"));
    const auto before = readPackage(path);
    ASSERT_TRUE(std::holds_alternative<OpenedPackage>(before));
    const Deck &original = std::get<OpenedPackage>(before).deck;
    const QString picture = QDir(documents()).filePath(QStringLiteral("picture.png"));
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    ASSERT_TRUE(image.save(picture));
    const QString left = QDir(documents()).filePath(QStringLiteral("left.json"));

    ASSERT_TRUE(runSession("Editing_edit", {path, picture, left}));

    // The package as saved: the new slides follow the first, in the order
    // they were added.
    const auto saved = readPackage(path);
    ASSERT_TRUE(std::holds_alternative<OpenedPackage>(saved));
    const Deck &deck = std::get<OpenedPackage>(saved).deck;
    ASSERT_EQ(deck.slides.size(), original.slides.size() + 5);
    const QList<Slide> added = deck.slides.mid(1, 5);
    QList<SlideLayout> layouts;
    for (const Slide &slide : added)
        layouts.append(slide.layout);
    EXPECT_EQ(layouts,
              (QList<SlideLayout>{SlideLayout::regular, SlideLayout::callout,
                                  SlideLayout::decisions, SlideLayout::web, SlideLayout::image}));
    const Slide &regular = added.at(0);
    EXPECT_EQ(regular.title, regularTitle);
    EXPECT_EQ(regular.body.text(), bulletMarker.toString() +
                                       QStringLiteral("Plain and bold words\n") +
                                       bulletMarker.toString() + QStringLiteral("Second point"));
    QStringList bold;
    for (const AttributedText::Run &run : regular.body.runs()) {
        if (run.attributes.font && run.attributes.font->bold)
            bold.append(regular.body.text().mid(run.start, run.length));
    }
    EXPECT_EQ(bold, QStringList{QStringLiteral("bold")});
    EXPECT_EQ(added.at(1).title, calloutTitle);
    const Slide &decision = added.at(2);
    EXPECT_EQ(decision.title, decisionTitle);
    ASSERT_EQ(decision.links.size(), 1);
    EXPECT_EQ(decision.links.first().label, optionLabel);
    EXPECT_EQ(decision.links.first().targetId, regular.id.toString(QUuid::WithoutBraces).toUpper());
    const Slide &pictured = added.at(4);
    ASSERT_TRUE(pictured.imageData);
    EXPECT_EQ(QImage::fromData(*pictured.imageData).size(), image.size());
    EXPECT_NE(deck.theme, original.theme);
    EXPECT_NE(deck.accentHex, original.accentHex);

    // One preview page per slide.
    EXPECT_EQ(pdfPageCount(QDir(path).filePath(QStringLiteral("QuickLook/Preview.pdf"))),
              deck.slides.size());

    ASSERT_TRUE(runSession("Editing_reopen", {path, left}));
}
