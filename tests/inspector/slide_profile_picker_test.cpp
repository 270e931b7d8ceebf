/*
 * Tests the picker that chooses a browser profile for one web slide: its summary button, its
 * pop-up list of options, choosing, creating a profile, and what happens when the slide or the
 * profile goes. PickerFixture builds two web slides and a regular one with the given profiles,
 * puts the given choice on the second slide, and shows that slide on a SlideSection page.
 * OptionView flattens each option row into its title and selected mark, so lists of rows compare
 * with == and print readably when a check fails.
 */
#include "inspector/profile_list.h"
#include "inspector/slide_profile_picker.h"
#include "inspector/slide_section.h"
#include "inspector_fixture.h"
#include "support/wait.h"
#include "ui/inspector_rows.h"

#include <QTest>
#include <QUndoStack>

using namespace kestova;
using namespace kestova::testing;

namespace {

struct OptionView
{
    QString title;
    bool selected = false;
    bool operator==(const OptionView &) const = default;
};

// Lets gtest print an option in failure messages, marking the selected one.
std::ostream &operator<<(std::ostream &out, const OptionView &option)
{
    return out << option.title.toStdString() << (option.selected ? " (marked)" : "");
}

// Created once and shared by all cases, so expected lists and fixtures can name the same profiles.
const QUuid work = QUuid::createUuid();
const QUuid unnamed = QUuid::createUuid();

// Two web slides and a regular one; the second web slide is shown.
struct PickerFixture
{
    explicit PickerFixture(std::optional<QUuid> choice,
                           QList<BrowserProfile> profiles = {{work, "Work"}, {unnamed, ""}})
        : document([&] {
              Deck deck = deckOf({slideOf(SlideLayout::web), slideOf(SlideLayout::web),
                                  slideOf(SlideLayout::regular)});
              deck.browserProfiles = profiles;
              // The choice goes on index 1, the slide the page shows.
              deck.slides[1].browserProfileId = choice;
              return deck;
          }()),
          page(&document)
    {
        page.resize(300, 700);
        page.show();
        page.showSlide(1);
    }

    SlideProfilePicker *picker() const { return page.profilePicker(); }
    QList<OptionView> options() const
    {
        QList<OptionView> views;
        for (const InspectorOptionRow *row : picker()->options())
            views.append({row->text(), row->isSelected()});
        return views;
    }
    // Reads the document, so it shows writes made through the page.
    std::optional<QUuid> choiceOf(qsizetype index) const
    {
        return document.deck().slides.at(index).browserProfileId;
    }

    DeckDocument document;
    SlideSection page;
};

} // namespace

TEST(SlideProfilePicker, RowAndOptionsShowTheSlidesChoice)
{
    struct Case
    {
        const char *name;
        std::optional<QUuid> choice;
        QList<BrowserProfile> profiles;
        QString title;
        QString subtitle;
        QList<OptionView> options;
    };
    // No choice, or an id the deck lacks, reads as Shared with a shared session, yet Shared is
    // marked only for no choice. An unnamed profile reads as "Untitled profile", and markup in a
    // name stays literal text.
    const Case cases[] = {
        {"no profile",
         std::nullopt,
         {{work, "Work"}, {unnamed, ""}},
         "Shared",
         "Shared browser session",
         {{"Shared", true}, {"Work", false}, {"Untitled profile", false}}},
        {"an unnamed profile",
         unnamed,
         {{work, "Work"}, {unnamed, ""}},
         "Untitled profile",
         "Isolated browser session",
         {{"Shared", false}, {"Work", false}, {"Untitled profile", true}}},
        {"a profile the deck lacks",
         QUuid::createUuid(),
         {{work, "<b>W</b>"}},
         "Shared",
         "Shared browser session",
         {{"Shared", false}, {"<b>W</b>", false}}},
        {"a deck without profiles",
         std::nullopt,
         {},
         "Shared",
         "Shared browser session",
         {{"Shared", true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PickerFixture fixture(c.choice, c.profiles);
        EXPECT_EQ(fixture.picker()->button()->title(), c.title);
        EXPECT_EQ(fixture.picker()->button()->subtitle(), c.subtitle);
        QTest::mouseClick(fixture.picker()->button(), Qt::LeftButton);
        ASSERT_TRUE(fixture.picker()->isPickerOpen());
        EXPECT_EQ(fixture.options(), c.options);
        ASSERT_TRUE(fixture.picker()->newProfileButton());
        // The options open in their own window, 220 pixels wide.
        EXPECT_EQ(fixture.picker()->newProfileButton()->window()->width(), 220);
        // Only the unnamed case is saved as a screenshot.
        if (c.choice == unnamed)
            saveGrab(fixture.picker()->newProfileButton()->window(), "inspector-deck-slide-profile",
                     2);
    }
}

TEST(SlideProfilePicker, ChoosingWritesTheShownSlideAndCloses)
{
    PickerFixture fixture(work);
    QTest::mouseClick(fixture.picker()->button(), Qt::LeftButton);
    // Option 0 is Shared: it clears the choice and leaves the deck's two profiles as they were.
    QTest::mouseClick(fixture.picker()->options().at(0), Qt::LeftButton);
    EXPECT_EQ(fixture.choiceOf(1), std::nullopt);
    EXPECT_EQ(fixture.document.deck().browserProfiles.size(), 2);
    KESTOVA_WAIT_TRUE(!fixture.picker()->isPickerOpen(), test::expectedWaitMs);

    // A slide inserted above moves the shown slide down; the write follows it.
    fixture.document.insertSlides(0, {slideOf(SlideLayout::web)});
    QTest::mouseClick(fixture.picker()->button(), Qt::LeftButton);
    // Option 1 is Work; the write goes to the shown slide at its new index, not to whatever now
    // sits at 1.
    QTest::mouseClick(fixture.picker()->options().at(1), Qt::LeftButton);
    EXPECT_EQ(fixture.choiceOf(2), std::optional<QUuid>(work));
    EXPECT_EQ(fixture.choiceOf(1), std::nullopt);
    EXPECT_EQ(fixture.picker()->button()->title(), "Work");
}

TEST(SlideProfilePicker, NewProfileAddsAndChoosesItAsOneUndoStep)
{
    PickerFixture fixture(std::nullopt);
    const Deck before = fixture.document.deck();
    QTest::mouseClick(fixture.picker()->button(), Qt::LeftButton);
    // Counted after the picker opens, so only the new-profile click is measured.
    const int steps = fixture.document.undoStack()->count();
    QTest::mouseClick(fixture.picker()->newProfileButton(), Qt::LeftButton);

    const Deck &deck = fixture.document.deck();
    ASSERT_EQ(deck.browserProfiles.size(), 3);
    // Named by count: two profiles exist, so the new one is "Profile 3".
    EXPECT_EQ(deck.browserProfiles.last().name, "Profile 3");
    EXPECT_EQ(fixture.choiceOf(1), std::optional<QUuid>(deck.browserProfiles.last().id));
    EXPECT_EQ(fixture.picker()->button()->title(), "Profile 3");
    EXPECT_EQ(fixture.picker()->button()->subtitle(), "Isolated browser session");
    KESTOVA_WAIT_TRUE(!fixture.picker()->isPickerOpen(), test::expectedWaitMs);
    // Adding the profile and choosing it for the slide are a single undo step.
    EXPECT_EQ(fixture.document.undoStack()->count(), steps + 1);

    fixture.document.undoStack()->undo();
    // One undo brings the whole deck back to its state before the click.
    EXPECT_EQ(fixture.document.deck(), before);
    EXPECT_EQ(fixture.picker()->button()->title(), "Shared");
}

TEST(SlideProfilePicker, AGoneSlideTakesNoWrites)
{
    PickerFixture fixture(work);
    const QUuid shown = fixture.page.slideId();
    QTest::mouseClick(fixture.picker()->button(), Qt::LeftButton);
    // The shown slide is deleted while the picker is open.
    fixture.document.deleteSlides({shown});
    const Deck before = fixture.document.deck();
    // Both calls target a slide that is gone, so neither changes the deck.
    fixture.picker()->chooseProfile(std::nullopt);
    fixture.picker()->createProfileForSlide();
    EXPECT_EQ(fixture.document.deck(), before);
    // With its slide gone the button reads Shared.
    EXPECT_EQ(fixture.picker()->button()->title(), "Shared");
}

TEST(SlideProfilePicker, DeletingTheProfileOnTheDeckPageShowsShared)
{
    PickerFixture fixture(work);
    ProfileList profiles(&fixture.document);
    // setServices is given a null first service and a callback that does nothing, enough for
    // deleteProfile to run.
    profiles.setServices({nullptr, [](const QUuid &, const std::optional<QUuid> &) {}});
    profiles.deleteProfile({work, "Work"});
    // Deleting Work on the deck page clears the slide's choice, and the picker shows Shared.
    EXPECT_EQ(fixture.choiceOf(1), std::nullopt);
    EXPECT_EQ(fixture.picker()->button()->title(), "Shared");
    EXPECT_EQ(fixture.picker()->button()->subtitle(), "Shared browser session");
}
