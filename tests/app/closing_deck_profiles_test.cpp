// What a deck window that closes for good does to the browser profiles its
// deck had.

#include "app/deck_window.h"
#include "document/deck_document.h"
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
        for (const auto &[name, value] :
             {std::pair{"XDG_DATA_HOME", m_oldData}, std::pair{"XDG_CACHE_HOME", m_oldCache}}) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    // The web pane the window shows.
    WebPane *shownWebPane() const
    {
        for (WebPane *pane : m_window->findChildren<WebPane *>()) {
            if (pane->isVisible())
                return pane;
        }
        return nullptr;
    }

    QTemporaryDir m_folder;
    QByteArray m_oldData;
    QByteArray m_oldCache;
    QPointer<DeckWindow> m_window;
};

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
        Slide web = newSlide(SlideLayout::web);
        web.url = server.url(QStringLiteral("/"));
        web.browserProfileId = profile;
        Deck deck = numberedDeck(1);
        deck.slides.prepend(web);
        deck.browserProfiles = {{profile, QStringLiteral("Bob")}};
        if (named) {
            m_window = new DeckWindow(
                DeckDocument::open(writeDeckPackage(m_folder.path(), QStringLiteral("Bob"), deck)));
        } else {
            m_window = new DeckWindow(std::make_unique<DeckDocument>(numberedDeck(1)));
            m_window->document()->setDeck(deck);
        }
        m_window->show();
        WebPane *pane = shownWebPane();
        ASSERT_TRUE(pane);
        KESTOVA_WAIT_TRUE(pane->status().state == WebLoadStatus::State::loaded, 60'000);
        KESTOVA_WAIT_TRUE(!WebProfileStore::shared().cookies(profile)->cookies().isEmpty(), 30'000);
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
        KESTOVA_WAIT_TRUE(m_window.isNull(), 30'000);
        if (named) {
            QTest::qWait(1'500);
            EXPECT_TRUE(QFileInfo::exists(folders.data));
        } else {
            KESTOVA_WAIT_TRUE(!QFileInfo::exists(folders.data) && !QFileInfo::exists(folders.cache),
                              30'000);
        }
    }
}
