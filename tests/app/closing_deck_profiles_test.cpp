// What a deck window that closes for good, or a deletion in its inspector,
// does to the browser profiles its deck had.

#include "app/deck_window.h"
#include "app/editor_layout.h"
#include "document/deck_document.h"
#include "inspector/profile_list.h"
#include "web/profile_cookies.h"
#include "web/web_pane.h"
#include "web/web_profile_store.h"

#include "app_fixture.h"
#include "support/local_http_server.h"
#include "support/wait.h"

#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Browser profiles' folders in a folder of the test's own.
class ClosingDeckProfiles : public ::testing::Test
{
protected:
    ClosingDeckProfiles()
        : m_oldData(qgetenv("XDG_DATA_HOME")), m_oldCache(qgetenv("XDG_CACHE_HOME"))
    {
        qputenv("XDG_DATA_HOME", m_folder.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_folder.filePath(QStringLiteral("cache")).toUtf8());
    }

    ~ClosingDeckProfiles() override
    {
        delete m_window;
        delete m_other;
        for (const auto &[name, value] :
             {std::pair{"XDG_DATA_HOME", m_oldData}, std::pair{"XDG_CACHE_HOME", m_oldCache}}) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    QTemporaryDir m_folder;
    QByteArray m_oldData;
    QByteArray m_oldCache;
    QPointer<DeckWindow> m_window;
    QPointer<DeckWindow> m_other;
};

// A deck whose first slide shows the page at `url` in its one browser
// profile.
Deck deckOpeningOnAPage(const QUrl &url, const BrowserProfile &profile)
{
    Slide web = newSlide(SlideLayout::web);
    web.url = url;
    web.browserProfileId = profile.id;
    Deck deck = numberedDeck(1);
    deck.slides.prepend(web);
    deck.browserProfiles = {profile};
    return deck;
}

// The title of the page `window` shows: what its server said of the
// session.
QString shownTitle(const DeckWindow *window)
{
    const WebPane *pane = shownWebPane(window);
    return pane ? pane->page()->title() : QString();
}

} // namespace

// A deck closed without its changes saved takes along a browser profile that
// no saved package names: the sign-in made on its web slide leaves the disk
// (File › New, a new profile, a sign-in, Don't Save). A profile that the
// deck's package names keeps its sign-in, saved changes or not.
TEST_F(ClosingDeckProfiles, ClosingWithoutSavingTakesAlongTheProfilesNoPackageNames)
{
    test::LocalHttpServer server;
    server.setRoute("/", test::LocalHttpServer::Response{
                             .headers = {{"Content-Type", "text/html"},
                                         {"Set-Cookie", "user=bob; Max-Age=3600; Path=/"}},
                             .body = "<html><body>Signed in as bob</body></html>"});
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named by the package" : "never saved");
        const QUuid profile = QUuid::createUuid();
        const Deck deck =
            deckOpeningOnAPage(server.url(QStringLiteral("/")), {profile, QStringLiteral("Bob")});
        if (named) {
            m_window = new DeckWindow(
                DeckDocument::open(writeDeckPackage(m_folder.path(), QStringLiteral("Bob"), deck)));
        } else {
            m_window = new DeckWindow(std::make_unique<DeckDocument>(numberedDeck(1)));
            m_window->document()->setDeck(deck);
        }
        m_window->show();
        WebPane *pane = shownWebPane(m_window);
        ASSERT_TRUE(pane);
        KESTOVA_WAIT_TRUE(pane->status().state == WebLoadStatus::State::loaded, 60'000);
        KESTOVA_WAIT_TRUE(!WebProfileStore::shared().cookies(profile)->cookies().isEmpty(),
                          test::expectedWaitMs);
        const ProfileFolders folders = profileFolders(profile);
        ASSERT_TRUE(QFileInfo::exists(folders.data));
        DeckDocument *document = m_window->document();
        ASSERT_TRUE(document->editSlide(
            document->deck().slides.last().id,
            [](Slide &slide) { slide.title = QStringLiteral("Changed"); },
            QStringLiteral("Typing")));

        m_window->close();
        QMessageBox *ask = waitForAlert(m_window);
        ASSERT_TRUE(ask);
        clickButton(ask, QStringLiteral("Don’t Save"));
        KESTOVA_WAIT_TRUE(m_window.isNull(), test::expectedWaitMs);
        if (named) {
            QTest::qWait(1'500);
            EXPECT_TRUE(QFileInfo::exists(folders.data));
        } else {
            KESTOVA_WAIT_TRUE(!QFileInfo::exists(folders.data) && !QFileInfo::exists(folders.cache),
                              test::expectedWaitMs);
        }
    }
}

// A deck and its copy (Save As keeps the profiles' identifiers) open side by
// side, one signed in: deleting the profile in one deck erases nothing while
// the other is open, and the dialog says so and names that deck. The other
// deck's page stays signed in, and the profile an undo brings back is still
// signed in, as the dialog let the presenter expect.
TEST_F(ClosingDeckProfiles, DeletingAProfileAnotherOpenDeckHasKeepsItsSignInsAndSaysSo)
{
    test::LocalHttpServer server;
    server.setRoute("/", [](const test::LocalHttpServer::Request &request) {
        const QByteArray cookie = request.header("Cookie");
        return test::LocalHttpServer::Response{.headers = {{"Content-Type", "text/html"}},
                                               .body = "<html><head><title>" +
                                                       (cookie.isEmpty() ? "signed out" : cookie) +
                                                       "</title></head></html>"};
    });
    server.setRoute("/login", test::LocalHttpServer::Response{
                                  .headers = {{"Content-Type", "text/html"},
                                              {"Set-Cookie", "session=alice; Path=/"}},
                                  .body = "<html><head><title>welcome</title></head></html>"});
    const Deck deck = deckOpeningOnAPage(server.url(QStringLiteral("/")),
                                         {QUuid::createUuid(), QStringLiteral("Presenter")});
    m_window = new DeckWindow(
        DeckDocument::open(writeDeckPackage(m_folder.path(), QStringLiteral("Talk"), deck)));
    m_other = new DeckWindow(
        DeckDocument::open(writeDeckPackage(m_folder.path(), QStringLiteral("Talk copy"), deck)));
    m_window->show();
    m_other->show();
    KESTOVA_WAIT_EQ(shownTitle(m_other), QStringLiteral("signed out"), 60'000);
    ASSERT_TRUE(shownWebPane(m_window));
    shownWebPane(m_window)->page()->load(server.url(QStringLiteral("/login")));
    KESTOVA_WAIT_EQ(shownTitle(m_window), QStringLiteral("welcome"), 60'000);
    shownWebPane(m_other)->page()->triggerAction(QWebEnginePage::Reload);
    KESTOVA_WAIT_EQ(shownTitle(m_other), QStringLiteral("session=alice"), 60'000);

    m_window->findChild<EditorLayout *>()->setInspectorFocus(InspectorFocus::deck);
    auto *profiles = m_window->findChild<ProfileList *>();
    ASSERT_TRUE(profiles);
    ASSERT_EQ(profiles->rows().size(), 1);
    QTest::mouseClick(profiles->rows().first()->deleteButton(), Qt::LeftButton);
    QMessageBox *dialog = profiles->deletionDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(
        dialog->informativeText(),
        QStringLiteral("The deck \u201CTalk copy\u201D, open in another window, also has this "
                       "profile, so its saved logins and site data stay while that deck is "
                       "open. Undo brings the profile back."));
    saveForReview(*dialog, QStringLiteral("delete-profile-another-deck-has"));
    clickButton(dialog, QStringLiteral("Delete"));
    ASSERT_TRUE(m_window->document()->deck().browserProfiles.isEmpty());
    // The slide went over to the shared session.
    KESTOVA_WAIT_EQ(shownTitle(m_window), QStringLiteral("signed out"), 60'000);

    shownWebPane(m_other)->page()->triggerAction(QWebEnginePage::Reload);
    KESTOVA_WAIT_TRUE(server.lastRequestTo("/").header("Cookie") == "session=alice" &&
                          shownWebPane(m_other)->status().state == WebLoadStatus::State::loaded &&
                          shownTitle(m_other) == QStringLiteral("session=alice"),
                      60'000);
    m_window->document()->undoStack()->undo();
    ASSERT_EQ(m_window->document()->deck().browserProfiles.size(), 1);
    KESTOVA_WAIT_EQ(shownTitle(m_window), QStringLiteral("session=alice"), 60'000);
}
