/*
 * Tests the deck settings held on DeckSection: the talk length picker, and the browser profile
 * list with adding, renaming, deleting and clearing sessions. PageFixture shows a page over a
 * DeckDocument, and results are read back from the document's deck and undo stack. Some tests
 * replace ProfileList's services with lambdas so that removals can be recorded and clearings
 * finished when the test chooses. The tests that keep the application's own services for storage
 * work run inside TemporaryProfileFolders. Small helpers turn option rows, decks and dialogs into
 * plain values for comparison.
 */
#include "inspector/deck_section.h"
#include "inspector/profile_list.h"
#include "inspector/slide_actions_list.h"
#include "inspector/talk_length_picker.h"
#include "inspector_fixture.h"
#include "support/local_http_server.h"
#include "support/wait.h"
#include "ui/color_tokens.h"
#include "ui/inspector_rows.h"
#include "web/deck_window_profiles.h"
#include "web/web_profile_store.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

using namespace kestova;
using namespace kestova::testing;

namespace {

struct PageFixture
{
    // As in the deck section tests, document is declared first, so it is built before page and
    // outlives it. This fixture also shows the page.
    explicit PageFixture(const Deck &deck) : document(deck), page(&document)
    {
        page.resize(272, 760);
        page.show();
    }

    const Deck &deck() const { return document.deck(); }
    ProfileList *profiles() const { return page.profileList(); }

    DeckDocument document;
    DeckSection page;
};

// Points the user's data and cache folders, and with them the browser
// profiles, into a temporary folder while it lives.
class TemporaryProfileFolders
{
public:
    // Saves each variable's old value before pointing it at a subfolder of m_home, so the
    // destructor can restore the values by the same index.
    TemporaryProfileFolders()
    {
        for (const auto &[variable, folder] : m_variables) {
            m_old.append(qgetenv(variable));
            qputenv(variable, m_home.filePath(QLatin1String(folder)).toLocal8Bit());
        }
    }
    ~TemporaryProfileFolders()
    {
        for (qsizetype i = 0; i < m_old.size(); ++i) {
            // qgetenv returns an empty array for an unset variable, so an empty saved value leads
            // to removing the variable instead of setting it.
            if (m_old.at(i).isEmpty())
                qunsetenv(m_variables[i].first);
            else
                qputenv(m_variables[i].first, m_old.at(i));
        }
    }
    TemporaryProfileFolders(const TemporaryProfileFolders &) = delete;
    TemporaryProfileFolders &operator=(const TemporaryProfileFolders &) = delete;

private:
    // Each pair is an environment variable and the subfolder of m_home it points to while the
    // object lives.
    static constexpr std::pair<const char *, const char *> m_variables[] = {
        {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}};
    // Members are destroyed after the destructor body runs, so the variables are restored before
    // QTemporaryDir removes the folder.
    QTemporaryDir m_home;
    QByteArrayList m_old;
};

// Reduces a row to its text and selected state. Defaulted equality lets option lists compare in
// gtest, and operator<< prints them on a failure.
struct OptionView
{
    QString title;
    bool selected = false;
    bool operator==(const OptionView &) const = default;
};

std::ostream &operator<<(std::ostream &out, const OptionView &option)
{
    return out << option.title.toStdString() << (option.selected ? " (marked)" : "");
}

QList<OptionView> optionsOf(const QList<InspectorOptionRow *> &rows)
{
    QList<OptionView> options;
    for (const InspectorOptionRow *row : rows)
        options.append({row->text(), row->isSelected()});
    return options;
}

// Builds the expected popover: "No target" first, marked only when there is no target, then one
// row per value, marked where it equals the target. For values {5, 10} and target 10 this gives No
// target, 5 minutes, and 10 minutes marked. For a nullopt target no minute row is marked.
QList<OptionView> minuteOptions(const QList<qint64> &values, std::optional<qint64> marked)
{
    QList<OptionView> options{{"No target", !marked}};
    for (const qint64 value : values)
        options.append({QString("%1 minutes").arg(value), value == marked});
    return options;
}

QStringList profileNames(const Deck &deck)
{
    QStringList names;
    for (const BrowserProfile &profile : deck.browserProfiles)
        names.append(profile.name);
    return names;
}

// Returns the first button whose text matches exactly, or null, so callers assert before clicking
// it.
QAbstractButton *buttonTitled(const QMessageBox *dialog, const QString &title)
{
    for (QAbstractButton *button : dialog->buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

} // namespace

TEST(TalkLength, RowAndPopoverFollowTheDecksTarget)
{
    struct Case
    {
        std::optional<qint64> target;
        QString title;
        QString subtitle;
        QList<qint64> options;
    };
    const QList<qint64> presets{5, 10, 15, 20, 25, 30, 45, 60, 90};
    // The presets run from 5 to 90. A target outside them is expected in sorted place: 50 between
    // 45 and 60, 120 after 90, 2 and 1 before 5. The preset 45 adds nothing. The title is "1
    // minutes", with no singular form.
    const Case cases[] = {
        {std::nullopt, "No target", "Presenter timer counts up", presets},
        {50, "50 minutes", "Presenter timer counts down", {5, 10, 15, 20, 25, 30, 45, 50, 60, 90}},
        {120, "120 minutes", "Presenter timer counts down", presets + QList<qint64>{120}},
        {2, "2 minutes", "Presenter timer counts down", QList<qint64>{2} + presets},
        {45, "45 minutes", "Presenter timer counts down", presets},
        {1, "1 minutes", "Presenter timer counts down", QList<qint64>{1} + presets},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        Deck deck = deckOf({slideOf(SlideLayout::regular)});
        deck.targetMinutes = c.target;
        PageFixture fixture(deck);
        TalkLengthPicker *picker = fixture.page.talkLengthPicker();
        EXPECT_EQ(picker->button()->title(), c.title);
        EXPECT_EQ(picker->button()->subtitle(), c.subtitle);
        EXPECT_EQ(talkLengthOptions(c.target), c.options);

        QTest::mouseClick(picker->button(), Qt::LeftButton);
        ASSERT_TRUE(picker->isPickerOpen());
        // The popover is expected to be exactly 180 px wide in every case.
        EXPECT_EQ(picker->popover()->width(), 180);
        EXPECT_EQ(optionsOf(picker->options()), minuteOptions(c.options, c.target));
        if (c.target == 50)
            saveGrab(picker->popover(), "inspector-deck-talk-length", 2);
        // Closes the popover so the next case starts with it shut.
        picker->popover()->close();
    }
}

TEST(TalkLength, PickingWritesTheTargetAndClosesThePopover)
{
    Deck deck = deckOf({slideOf(SlideLayout::regular)});
    deck.targetMinutes = 50;
    PageFixture fixture(deck);
    TalkLengthPicker *picker = fixture.page.talkLengthPicker();

    QTest::mouseClick(picker->button(), Qt::LeftButton);
    // The first option is "No target", so picking it clears the target to nullopt.
    QTest::mouseClick(picker->options().first(), Qt::LeftButton);
    EXPECT_EQ(fixture.deck().targetMinutes, std::nullopt);
    KESTOVA_WAIT_TRUE(!picker->isPickerOpen(), test::expectedWaitMs);
    EXPECT_EQ(picker->button()->subtitle(), "Presenter timer counts up");

    // 50 is no longer offered.
    QTest::mouseClick(picker->button(), Qt::LeftButton);
    // With no target, 50 is no longer inserted, so "No target" plus nine presets make 10 rows.
    // Index 3 is then 15 minutes: No target, 5, 10, 15.
    EXPECT_EQ(optionsOf(picker->options()).size(), 10);
    QTest::mouseClick(picker->options().at(3), Qt::LeftButton);
    EXPECT_EQ(fixture.deck().targetMinutes, std::optional<qint64>(15));
    KESTOVA_WAIT_TRUE(!picker->isPickerOpen(), test::expectedWaitMs);
}

TEST(DeckProfiles, AddingNamesProfilesAfterTheCount)
{
    PageFixture fixture(deckOf({slideOf(SlideLayout::web)}));
    ProfileList *profiles = fixture.profiles();
    // No store of this test is touched.
    profiles->setServices({nullptr, [](const QUuid &, const std::optional<QUuid> &) {}});
    EXPECT_TRUE(profiles->rows().isEmpty());
    QTest::mouseClick(profiles->addButton(), Qt::LeftButton);
    QTest::mouseClick(profiles->addButton(), Qt::LeftButton);
    // Each name counts the profiles after the add, so the first add gives "Profile 1" and the
    // second "Profile 2".
    EXPECT_EQ(profileNames(fixture.deck()), (QStringList{"Profile 1", "Profile 2"}));
    ASSERT_EQ(profiles->rows().size(), 2);
    EXPECT_EQ(profiles->rows().at(1)->nameField()->text(), "Profile 2");

    // deleteProfile removes the profile without the dialog. One profile is left, so the next add
    // is again "Profile 2", and a duplicate name is accepted.
    profiles->deleteProfile(fixture.deck().browserProfiles.first());
    QTest::mouseClick(profiles->addButton(), Qt::LeftButton);
    EXPECT_EQ(profileNames(fixture.deck()), (QStringList{"Profile 2", "Profile 2"}));

    // A profile no longer listed leaves no undo step.
    const int steps = fixture.document.undoStack()->count();
    // A fresh id the deck never held.
    profiles->deleteProfile({QUuid::createUuid(), "Gone"});
    EXPECT_EQ(fixture.document.undoStack()->count(), steps);
}

// The name field stands on the kit's fill for small controls, set off from
// the column's own, with its text 6 below and 8 beside the edge, and takes
// the new fill when the appearance changes.
TEST(DeckProfiles, NameFieldFollowsTheAppearance)
{
    Deck deck = deckOf({slideOf(SlideLayout::web)});
    deck.browserProfiles = {{QUuid::createUuid(), "Work"}};
    PageFixture fixture(deck);
    fixture.page.setPalette(kitPalette(false));
    ASSERT_EQ(fixture.profiles()->rows().size(), 1);
    QLineEdit *field = fixture.profiles()->rows().first()->nameField();
    EXPECT_EQ(field->height(), QFontMetrics(field->font()).height() + 12);
    // Goes light, dark, then light again, so the switch back is checked as well as the first
    // change.
    for (const bool dark : {false, true, false}) {
        fixture.page.setPalette(kitPalette(dark));
        const QImage picture = field->grab().toImage();
        // Beside the text, inside the border.
        const QColor fill = picture.pixelColor(field->width() - 4, field->height() / 2);
        // The fill must match the subtle fill for that appearance and differ from the surface
        // colour of the column.
        EXPECT_EQ(fill.name(), subtleFillColor().resolved(dark).name()) << dark;
        EXPECT_NE(fill.name(), surfaceColor().resolved(dark).name()) << dark;
    }
}

TEST(DeckProfiles, TypingANameIsOneUndoStepAndDialogTitlesShowNamesAsTyped)
{
    Deck deck = deckOf({slideOf(SlideLayout::web)});
    deck.browserProfiles = {{QUuid::createUuid(), "Work"}};
    PageFixture fixture(deck);
    ProfileList *profiles = fixture.profiles();
    QLineEdit *field = profiles->rows().first()->nameField();
    field->setFocus();
    // Selects all the text so typing replaces "Work".
    field->selectAll();
    const int steps = fixture.document.undoStack()->count();
    // The markup is typed as plain characters. The stored name keeps it as is, and the whole run
    // adds one undo step.
    QTest::keyClicks(field, "<b>x</b>");
    EXPECT_EQ(fixture.deck().browserProfiles.first().name, "<b>x</b>");
    EXPECT_EQ(fixture.document.undoStack()->count(), steps + 1);

    QTest::mouseClick(profiles->rows().first()->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(profiles->deletionDialog());
    EXPECT_EQ(profiles->deletionDialog()->text(),
              QStringLiteral("Delete profile \u201C<b>x</b>\u201D?"));
    // PlainText stops the tags in the name from being shown as rich text in the dialog.
    EXPECT_EQ(profiles->deletionDialog()->textFormat(), Qt::PlainText);
    EXPECT_EQ(profiles->deletionDialog()->windowModality(), Qt::WindowModal);
    profiles->deletionDialog()->reject();
    // Rejecting the dialog clears the pending deletion.
    EXPECT_FALSE(profiles->pendingDeletion());

    field->selectAll();
    // Empties the name. The deck stores an empty string, and the dialog shows "Untitled profile"
    // in its place.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(fixture.deck().browserProfiles.first().name, "");
    QTest::mouseClick(profiles->rows().first()->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(profiles->deletionDialog()->text(),
              QStringLiteral("Delete profile \u201CUntitled profile\u201D?"));
    profiles->deletionDialog()->reject();

    // Nothing came between: the emptying belongs to the same run.
    EXPECT_EQ(fixture.document.undoStack()->count(), steps + 1);
    // A single undo brings back "Work", because the typed markup and the emptying belong to one
    // run.
    fixture.document.undoStack()->undo();
    EXPECT_EQ(fixture.deck().browserProfiles.first().name, "Work");
    EXPECT_EQ(field->text(), "Work");

    // A name can turn neither the question around it nor itself.
    fixture.document.editDeck(
        [](Deck &deck) { deck.browserProfiles.first().name = QStringLiteral("\u202EkroW"); },
        QStringLiteral("Rename"));
    // The name begins with a control character that the dialog text is expected to leave out,
    // keeping "kroW" within the quotes.
    QTest::mouseClick(profiles->rows().first()->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(profiles->deletionDialog()->text(),
              QStringLiteral("Delete profile \u201CkroW\u201D?"));
    profiles->deletionDialog()->reject();
}

TEST(DeckProfiles, DeletionAsksThenDetachesTheSlidesInOneStepAndRemovesTheStoreAfter)
{
    const QUuid gone = QUuid::createUuid();
    const QUuid kept = QUuid::createUuid();
    Deck deck =
        deckOf({slideOf(SlideLayout::web), slideOf(SlideLayout::web), slideOf(SlideLayout::web),
                slideOf(SlideLayout::web), slideOf(SlideLayout::web)});
    deck.browserProfiles = {{gone, "Demo"}, {kept, "Admin"}};
    // Slides 0, 3 and 4 use the profile to be deleted, slide 1 uses the kept one, and slide 2 has
    // none.
    const QList<std::optional<QUuid>> before{gone, kept, std::nullopt, gone, gone};
    for (qsizetype i = 0; i < before.size(); ++i)
        deck.slides[i].browserProfileId = before.at(i);
    PageFixture fixture(deck);
    const QUuid windowId = QUuid::createUuid();
    fixture.page.setWindowId(windowId);
    ProfileList *profiles = fixture.profiles();

    QList<std::pair<QUuid, std::optional<QUuid>>> removals;
    QList<std::optional<QUuid>> slidesAtRemoval;
    // The removal service records each call and snapshots every slide's profile at that moment.
    // This shows the store is removed only after the slides were detached.
    profiles->setServices({nullptr, [&](const QUuid &id, const std::optional<QUuid> &window) {
                               removals.append({id, window});
                               for (const Slide &slide : fixture.deck().slides)
                                   slidesAtRemoval.append(slide.browserProfileId);
                           }});
    const auto slideProfiles = [&fixture] {
        QList<std::optional<QUuid>> ids;
        for (const Slide &slide : fixture.deck().slides)
            ids.append(slide.browserProfileId);
        return ids;
    };

    // Cancel changes nothing.
    QTest::mouseClick(profiles->rows().first()->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(profiles->deletionDialog());
    // The click asks first and holds the profile as pending until the dialog is answered.
    EXPECT_EQ(profiles->pendingDeletion(), (BrowserProfile{gone, "Demo"}));
    saveGrab(profiles->deletionDialog(), "inspector-deck-delete-profile");
    QTest::mouseClick(profiles->deletionDialog()->button(QMessageBox::Cancel), Qt::LeftButton);
    EXPECT_FALSE(profiles->pendingDeletion());
    // Cancel leaves the deck equal to the original and calls no removal.
    EXPECT_EQ(fixture.deck(), deck);
    EXPECT_TRUE(removals.isEmpty());

    const int steps = fixture.document.undoStack()->count();
    QTest::mouseClick(profiles->rows().first()->deleteButton(), Qt::LeftButton);
    QAbstractButton *deleteButton = buttonTitled(profiles->deletionDialog(), "Delete");
    ASSERT_TRUE(deleteButton);
    QTest::mouseClick(deleteButton, Qt::LeftButton);

    // Every slide on "Demo" loses its profile, while the slide on "Admin" keeps it.
    const QList<std::optional<QUuid>> detached{std::nullopt, kept, std::nullopt, std::nullopt,
                                               std::nullopt};
    EXPECT_EQ(slideProfiles(), detached);
    EXPECT_EQ(profileNames(fixture.deck()), QStringList{"Admin"});
    // Detaching the slides and dropping the profile make one undo step.
    EXPECT_EQ(fixture.document.undoStack()->count(), steps + 1);
    ASSERT_EQ(removals.size(), 1);
    // The removal gets the deleted profile's id together with the window id set on the page.
    EXPECT_EQ(removals.first(), (std::pair<QUuid, std::optional<QUuid>>{gone, windowId}));
    EXPECT_EQ(slidesAtRemoval, detached);
    EXPECT_EQ(profiles->rows().size(), 1);

    // Undo restores the profile and the slide links but does not call the removal again, so
    // removals stays at one.
    fixture.document.undoStack()->undo();
    EXPECT_EQ(fixture.deck(), deck);
    EXPECT_EQ(profiles->rows().size(), 2);
    EXPECT_EQ(removals.size(), 1);
}

// The deletion dialog says what becomes of the profile's data: erased when
// no other open deck has the profile, else kept for the decks it names.
TEST(DeckProfiles, TheDeletionDialogSaysWhetherTheDataIsErasedOrKeptForOtherOpenDecks)
{
    const QUuid profile = QUuid::createUuid();
    Deck deck = deckOf({slideOf(SlideLayout::web)});
    deck.browserProfiles = {{profile, "Demo"}};
    struct Case
    {
        const char *name;
        QStringList otherDecks;
        QString message;
    };
    // With two other decks the names are listed in name order, the reverse of how they are
    // registered below. QLocale joins them into a list.
    const QList<Case> cases{
        {"no other deck",
         {},
         "Its saved logins and site data will be erased. Undo brings the profile back, but not "
         "its site data."},
        {"one other deck",
         {"Talk copy"},
         "The deck \u201CTalk copy\u201D, open in another window, also has this profile, so its "
         "saved logins and site data stay while that deck is open. Undo brings the profile "
         "back."},
        {"two other decks, in the order of their names",
         {"Zeta", "<b>Alpha</b>"},
         "The decks " +
             QLocale().createSeparatedList({"\u201C<b>Alpha</b>\u201D", "\u201CZeta\u201D"}) +
             ", open in other windows, also have this profile, so its saved logins and site data "
             "stay while those decks are open. Undo brings the profile back."},
    };
    for (const Case &c : cases) {
        PageFixture fixture(deck);
        const QUuid windowId = QUuid::createUuid();
        fixture.page.setWindowId(windowId);
        // Registers the profile for this page's window. Each other deck's window is registered
        // with the profile plus an unrelated one, and gets a name.
        setDeckWindowProfiles(windowId, {profile});
        QList<QUuid> others;
        for (const QString &name : c.otherDecks) {
            others.append(QUuid::createUuid());
            setDeckWindowProfiles(others.last(), {profile, QUuid::createUuid()});
            setDeckWindowName(others.last(), name);
        }
        ProfileList *profiles = fixture.profiles();
        // requestDeletion opens the dialog for the id directly, without a click.
        profiles->requestDeletion(profile);
        ASSERT_TRUE(profiles->deletionDialog()) << c.name;
        EXPECT_EQ(profiles->deletionDialog()->informativeText(), c.message) << c.name;
        profiles->deletionDialog()->reject();
        // Unregisters every window, this page's included, so the next case starts with none
        // recorded.
        for (const QUuid &window : std::as_const(others) + QList{windowId})
            removeDeckWindowProfiles(window);
    }
}

// Deleting a profile in the inspector ends the session that demo actions
// began with its servers: the profile that the undo brings back sends
// nothing those servers set before.
TEST(DeckProfiles, AProfileBroughtBackByUndoSendsNothingItsServersSetBefore)
{
    // Keeps the profile's storage in a temporary folder while the application's own services run.
    const TemporaryProfileFolders folders;
    test::LocalHttpServer server;
    // The login route sets a cookie, and the api route just answers, so the api request shows
    // which cookies the profile sends.
    server.setRoute("/login", test::LocalHttpServer::Response{
                                  .headers = {{"Set-Cookie", "sid=viaaction; Path=/"}}});
    server.setRoute("/api", test::LocalHttpServer::Response{.status = 200});
    const QUuid profile = QUuid::createUuid();
    Slide slide = slideOf(SlideLayout::web);
    slide.browserProfileId = profile;
    const auto action = [&server](const QString &name, const char *method, const char *path) {
        SlideAction made;
        made.id = QUuid::createUuid();
        made.name = name;
        made.request.method = QString::fromLatin1(method);
        made.request.urlString = server.url(QString::fromLatin1(path)).toString();
        // Makes each request carry the cookies of the slide's profile.
        made.request.useProfileCookies = true;
        return made;
    };
    slide.actions = {action("Sign in", "POST", "/login"), action("Check", "GET", "/api")};
    Deck deck = deckOf({slide});
    deck.browserProfiles = {{profile, "Demo"}};
    PageFixture fixture(deck);
    fixture.page.setWindowId(QUuid::createUuid());
    SlideActionsList actions(&fixture.document);
    actions.setSlide(slide);
    actions.show();
    // What the check sends, run from its row.
    const auto checkSends = [&] {
        const qsizetype before = server.requests().size();
        QTest::mouseClick(actions.rows().at(1)->runButton(), Qt::LeftButton);
        // Returns "not sent" when no new request arrives in time, so a missing request is told
        // apart from one sent without cookies.
        if (!test::runUntil([&] { return server.requests().size() > before; },
                            test::expectedWaitMs))
            return QByteArray("not sent");
        return server.lastRequestTo("/api").header("Cookie");
    };
    QTest::mouseClick(actions.rows().at(0)->runButton(), Qt::LeftButton);
    KESTOVA_WAIT_TRUE(actions.runner()->state(slide.actions.first().id).kind ==
                          ActionRunner::RunState::Kind::success,
                      test::expectedWaitMs);
    // After sign-in, the check carries the cookie that the login route set.
    ASSERT_EQ(checkSends(), "sid=viaaction");

    ProfileList *profiles = fixture.profiles();
    QTest::mouseClick(profiles->rows().first()->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(profiles->deletionDialog());
    QAbstractButton *deleteButton = buttonTitled(profiles->deletionDialog(), "Delete");
    ASSERT_TRUE(deleteButton);
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    ASSERT_TRUE(fixture.deck().browserProfiles.isEmpty());
    fixture.document.undoStack()->undo();
    ASSERT_EQ(fixture.deck(), deck);

    // After the delete and the undo, the same profile id is back, yet the check's Cookie header is
    // expected to be empty.
    EXPECT_EQ(checkSends(), "");
}

TEST(DeckProfiles, ClearedMarkShowsAfterTheClearingMovesAndEnds)
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    Deck deck = deckOf({slideOf(SlideLayout::web)});
    deck.browserProfiles = {{first, "One"}, {second, "Two"}};
    PageFixture fixture(deck);
    ProfileList *profiles = fixture.profiles();
    // A short mark, so the return to the clear symbol can be waited for.
    profiles->setMarkDuration(std::chrono::milliseconds(300));

    // The clearing finishes when the test says so.
    QList<std::pair<QUuid, std::function<void(bool)>>> clearings;
    // The clear service keeps each done callback instead of calling it. Calling it later with true
    // or false ends that clearing with that outcome.
    profiles->setServices(
        {[&clearings](const QUuid &id, QObject *, std::function<void(bool)> done) {
             clearings.append({id, std::move(done)});
         },
         [](const QUuid &, const std::optional<QUuid> &) {}});
    const auto symbolOf = [profiles](int row) {
        return profiles->rows().at(row)->clearButton()->symbol();
    };

    QTest::mouseClick(profiles->rows().at(0)->clearButton(), Qt::LeftButton);
    ASSERT_EQ(clearings.size(), 1);
    // While the clearing runs, the button keeps the clear symbol.
    EXPECT_EQ(symbolOf(0), "arrow.counterclockwise");
    clearings.at(0).second(true);
    EXPECT_EQ(symbolOf(0), "checkmark");
    EXPECT_EQ(profiles->rows().at(0)->clearButton()->color(), successColor().resolved(profiles));
    saveGrab(profiles, "inspector-deck-profiles", 2);

    QTest::mouseClick(profiles->rows().at(1)->clearButton(), Qt::LeftButton);
    clearings.at(1).second(true);
    // Success on row 1 moves the check there, and row 0 returns to the clear symbol, so the check
    // shows on only one row at a time.
    EXPECT_EQ(symbolOf(0), "arrow.counterclockwise");
    EXPECT_EQ(symbolOf(1), "checkmark");
    // After the 300 ms mark lapses, the symbol returns and no profile counts as recently cleared.
    KESTOVA_WAIT_EQ(symbolOf(1), QString("arrow.counterclockwise"), test::expectedWaitMs);
    EXPECT_FALSE(profiles->recentlyClearedProfileId());

    // A clearing that failed says so in place of the check.
    QTest::mouseClick(profiles->rows().at(0)->clearButton(), Qt::LeftButton);
    clearings.at(2).second(false);
    EXPECT_EQ(symbolOf(0), "exclamationmark.triangle.fill");
    EXPECT_EQ(profiles->rows().at(0)->clearButton()->toolTip(), "The session could not be cleared");
    // A failed clearing does not count as recently cleared.
    EXPECT_FALSE(profiles->recentlyClearedProfileId());
    KESTOVA_WAIT_EQ(symbolOf(0), QString("arrow.counterclockwise"), test::expectedWaitMs);
    EXPECT_EQ(profiles->rows().at(0)->clearButton()->toolTip(), "Clear session (log out)");
}

// The application's own clearing marks the row once it has ended, with its
// outcome: a check, or the failure of a clearing whose new storage cannot be
// recorded (a folder stands where the record goes).
TEST(DeckProfiles, TheClearingMarksTheRowWhenItEndsWithItsOutcome)
{
    const TemporaryProfileFolders folders;
    const QUuid id = QUuid::createUuid();
    Deck deck = deckOf({slideOf(SlideLayout::web)});
    deck.browserProfiles = {{id, "One"}};
    PageFixture fixture(deck);
    ProfileList *profiles = fixture.profiles();
    // A one-minute mark, so the check cannot lapse during the test.
    profiles->setMarkDuration(std::chrono::minutes(1));
    SymbolButton *button = profiles->rows().at(0)->clearButton();

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->symbol(), "arrow.counterclockwise");
    KESTOVA_WAIT_EQ(button->symbol(), QString("checkmark"), test::expectedWaitMs);

    // A folder made where the storage record file goes makes recording the new storage fail.
    const QString record = profileFolders(id).data + QStringLiteral(".storage");
    QFile::remove(record);
    ASSERT_TRUE(QDir().mkpath(record));
    QTest::mouseClick(button, Qt::LeftButton);
    KESTOVA_WAIT_EQ(button->symbol(), QString("exclamationmark.triangle.fill"),
                    test::expectedWaitMs);
}

TEST(DeckProfiles, ClosingThePageBeforeTheClearingEndsIsSafe)
{
    Deck deck = deckOf({slideOf(SlideLayout::web)});
    deck.browserProfiles = {{QUuid::createUuid(), "One"}};
    DeckDocument document(deck);
    auto page = std::make_unique<DeckSection>(&document);
    page->profileList()->setMarkDuration(std::chrono::milliseconds(50));
    // The standard clearing reports on the next turn, with the page as context.
    page->profileList()->clearSession(deck.browserProfiles.first().id);
    // The page is destroyed before the clearing reports, and the wait gives that report time to
    // arrive. The test expects nothing to go wrong.
    page.reset();
    QTest::qWait(150);

    page = std::make_unique<DeckSection>(&document);
    page->profileList()->setMarkDuration(std::chrono::milliseconds(50));
    page->profileList()->clearSession(deck.browserProfiles.first().id);
    // The second round waits until the mark shows, then destroys the page while its 50 ms mark is
    // still counting.
    KESTOVA_WAIT_TRUE(page->profileList()->recentlyClearedProfileId().has_value(),
                      test::expectedWaitMs);
    page.reset();
    QTest::qWait(150);
}

TEST(DeckSettings, PageHoldsAccentTalkLengthAndProfiles)
{
    Deck deck = deckOf({slideOf(SlideLayout::web)});
    deck.targetMinutes = 20;
    deck.accentHex = "#047857";
    // The second profile has an empty name, so its field shows the placeholder.
    deck.browserProfiles = {{QUuid::createUuid(), "Demo account"}, {QUuid::createUuid(), ""}};
    PageFixture fixture(deck);
    EXPECT_EQ(fixture.page.talkLengthPicker()->button()->title(), "20 minutes");
    EXPECT_EQ(fixture.profiles()->rows().size(), 2);
    EXPECT_EQ(fixture.profiles()->rows().at(1)->nameField()->placeholderText(), "Profile name");
    saveGrab(&fixture.page, "inspector-deck-page");
}
