#include "document/deck_document.h"
#include "model/slide_functions.h"
#include "presentation/presentation_state.h"
#include "sheets/action_form_kit.h"
#include "sheets/web_check_sheet.h"
#include "web/web_profile_store.h"

#include "support/focus_ring_checks.h"
#include "web/web_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kestova;
using namespace std::chrono_literals;
using Entry = WebSlideChecker::Entry;
using Outcome = WebCheckOutcome;

namespace {

Slide slide(SlideLayout layout, const QString &title, const std::optional<QUrl> &url = {})
{
    Slide made = newSlide(layout);
    made.title = title;
    made.url = url;
    return made;
}

Entry entry(qint64 index, const QString &title, const std::optional<QUrl> &url,
            const std::optional<Outcome> &outcome)
{
    return {QUuid::createUuid(), index, title, url, outcome};
}

void saveGrab(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + QStringLiteral("/web");
    QDir().mkpath(folder);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(
        widget->grab().toImage().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

class WebCheckSheetTest : public test::WebProfileTest
{
protected:
    WebCheckSheetTest()
    {
        m_server.setRoute("/ok", "<html><body>ok</body></html>", "text/html");
        m_server.setRoute("/login", "<html><body>sign in</body></html>", "text/html");
        m_server.setRoute("/app",
                          test::LocalHttpServer::Response{
                              .status = 302, .headers = {{"Location", "/login"}}, .body = {}});
        for (const char *path : {"/hang1", "/hang2", "/hang3", "/hang4"})
            m_server.setRoute(path, test::LocalHttpServer::Response{.neverAnswer = true});
        m_window.resize(800, 700);
        m_window.show();
    }

    QUrl page(const char *path) const { return m_server.url(QString::fromLatin1(path)); }

    // A sheet over the window for a deck of these slides.
    std::unique_ptr<WebCheckSheet> makeSheet(const QList<Slide> &slides)
    {
        Deck deck;
        deck.slides = slides;
        m_document = std::make_unique<DeckDocument>(deck);
        auto sheet = std::make_unique<WebCheckSheet>(*m_document, m_state, m_store, &m_window);
        sheet->checker().setWatchdog(60s);
        return sheet;
    }

    test::LocalHttpServer m_server;
    WebProfileStore m_store;
    QWidget m_window;
    std::unique_ptr<DeckDocument> m_document;
    PresentationState m_state;
};

} // namespace

TEST(WebCheckSheetTexts, SummaryCountsWhatNeedsAttention)
{
    const QUrl address(QStringLiteral("https://example.test/app"));
    const Entry ok = entry(0, {}, address, Outcome::ok());
    const Entry pending = entry(1, {}, address, std::nullopt);
    const Entry failed = entry(2, {}, std::nullopt, Outcome::failed(QStringLiteral("No URL set")));
    struct Case
    {
        QList<Entry> entries;
        bool running;
        QString summary;
    };
    const Case cases[] = {
        {{}, false, QStringLiteral("All 0 web slides loaded")},
        {{pending}, true, QStringLiteral("Checking 1 web slide…")},
        {{ok, pending, failed}, true, QStringLiteral("Checking 3 web slides…")},
        {{ok}, false, QStringLiteral("All 1 web slide loaded")},
        {{ok, ok}, false, QStringLiteral("All 2 web slides loaded")},
        {{failed}, false, QStringLiteral("1 of 1 need attention")},
        // A page left pending by a cancelled run counts too.
        {{ok, pending, failed}, false, QStringLiteral("2 of 3 need attention")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(webCheckSummary(c.entries, c.running), c.summary);
}

TEST(WebCheckSheetTexts, RowsShowNumberTitleAndMessage)
{
    const QUrl address(QStringLiteral("https://Example.test:8443/app?q=1"));
    struct Case
    {
        Entry entry;
        QString heading;
        QString message;
    };
    const Case cases[] = {
        {entry(6, QStringLiteral("Dashboard"), address, std::nullopt),
         QStringLiteral("07  Dashboard"), QStringLiteral("example.test")},
        {entry(122, QStringLiteral("Last"), address, Outcome::ok()), QStringLiteral("123  Last"),
         QStringLiteral("example.test")},
        {entry(0, QString(), std::nullopt, Outcome::failed(QStringLiteral("No URL set"))),
         QStringLiteral("01  Untitled"), QStringLiteral("No URL set")},
        {entry(9, QStringLiteral("  "), address,
               Outcome::redirected(QStringLiteral("Redirected to example.test/login"))),
         QStringLiteral("10    "), QStringLiteral("Redirected to example.test/login")},
        // A password in the address stays out of sight.
        {entry(2, QStringLiteral("Signed in"),
               QUrl(QStringLiteral("http://alice:SECRETPW@127.0.0.1:8080/x")), std::nullopt),
         QStringLiteral("03  Signed in"), QStringLiteral("127.0.0.1")},
        // Also where a browser reads one in an address with no host for the
        // parsed address.
        {entry(3, QStringLiteral("No slashes"),
               QUrl(QStringLiteral("http:alice:SECRETPW@127.0.0.1:8080/x")), std::nullopt),
         QStringLiteral("04  No slashes"), QStringLiteral("http:alice@127.0.0.1:8080/x")},
        {entry(5, QStringLiteral("Three slashes"),
               QUrl(QStringLiteral("HTTPS:///alice:SECRETPW@Example.test/x")), Outcome::ok()),
         QStringLiteral("06  Three slashes"), QStringLiteral("https:///alice@Example.test/x")},
        {entry(1, QStringLiteral("<b>Markup</b>"), QUrl(QStringLiteral("http:local")),
               std::nullopt),
         QStringLiteral("02  <b>Markup</b>"), QStringLiteral("http:local")},
        // A title can turn neither the number before it nor itself.
        {entry(4, QStringLiteral("\u200F\u05DE\u05D7\u05D9\u05E8\u202E"), address, std::nullopt),
         QStringLiteral("05  \u2068\u05DE\u05D7\u05D9\u05E8\u2069"),
         QStringLiteral("example.test")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.heading.toStdString());
        EXPECT_EQ(webCheckRowHeading(c.entry), c.heading);
        EXPECT_EQ(webCheckRowMessage(c.entry, {}), c.message);
        WebCheckRow row(c.entry, {});
        EXPECT_EQ(row.toolTip(), QStringLiteral("Go to slide %1").arg(c.entry.index + 1));
        EXPECT_EQ(row.heading()->textFormat(), Qt::PlainText);
        EXPECT_EQ(row.message()->textFormat(), Qt::PlainText);
    }
}

// A row shows the address of its slide without the password written into
// it, whether the address has a host, which the row shows, or none.
TEST(WebCheckSheetTexts, RowsShowNoPasswordOfTheirAddress)
{
    const struct
    {
        const char *address;
        const char *shows;
    } cases[] = {
        {"http://alice:SECRETPW@127.0.0.1:8080/x", "127.0.0.1"},
        {"http://alice:SECRETPW@/x", "/x"},
        {"https://alice:SECRETPW@:8443/app", "/app"},
        {"http://alice%3ASECRETPW@/x", "http://alice@/x"},
        {"htp:alice:SECRETPW@127.0.0.1/x", "htp:alice@127.0.0.1/x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        const QUrl address(QString::fromLatin1(c.address), QUrl::StrictMode);
        ASSERT_TRUE(address.isValid());
        const WebCheckRow row(entry(0, QStringLiteral("Signed in"), address, std::nullopt), {});
        const QString shown = row.message()->text() + u'\n' + row.heading()->text() + u'\n' +
                              row.toolTip() + u'\n' + row.message()->toolTip();
        EXPECT_FALSE(shown.contains(u"SECRETPW")) << shown.toStdString();
        EXPECT_TRUE(row.message()->text().contains(QLatin1String(c.shows)))
            << row.message()->text().toStdString();
    }
}

TEST_F(WebCheckSheetTest, ChecksWhenShownAndShowsEachVerdict)
{
    auto sheet = makeSheet({
        slide(SlideLayout::regular, QStringLiteral("Intro")),
        slide(SlideLayout::web, QStringLiteral("Dashboard"), page("/ok")),
        slide(SlideLayout::web, QStringLiteral("Admin console"), page("/app")),
        slide(SlideLayout::web, QString(), std::nullopt),
        slide(SlideLayout::web,
              QStringLiteral("A very long title that goes on and on well past the width of the "
                             "sheet's row so that it has to be cut"),
              page("/missing")),
    });
    EXPECT_TRUE(sheet->rows().isEmpty());
    EXPECT_EQ(sheet->summary()->text(), QStringLiteral("All 0 web slides loaded"));

    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get(), test::expectedWaitMs));
    EXPECT_TRUE(sheet->checker().isRunning());
    ASSERT_EQ(sheet->rows().size(), 4);
    EXPECT_EQ(sheet->findChildren<ActionFormDivider *>().size(), 3);
    EXPECT_EQ(sheet->width(), WebCheckSheet::sheetWidth);
    EXPECT_EQ(sheet->summary()->text(), QStringLiteral("Checking 4 web slides…"));
    EXPECT_FALSE(sheet->checkAgainButton()->isEnabled());
    EXPECT_EQ(sheet->rows().at(0)->heading()->text(), QStringLiteral("02  Dashboard"));
    EXPECT_EQ(sheet->rows().at(0)->message()->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(sheet->rows().at(0)->statusSymbol(), QString());
    EXPECT_EQ(sheet->rows().at(2)->heading()->text(), QStringLiteral("04  Untitled"));
    EXPECT_EQ(sheet->rows().at(2)->statusSymbol(), QStringLiteral("xmark.circle.fill"));
    EXPECT_EQ(sheet->rows().at(2)->message()->text(), QStringLiteral("No URL set"));
    saveGrab(sheet.get(), QStringLiteral("web-check-sheet-running"));

    KESTOVA_WAIT_EQ(sheet->checker().isRunning(), false, 180'000);
    EXPECT_EQ(sheet->summary()->text(), QStringLiteral("3 of 4 need attention"));
    EXPECT_TRUE(sheet->checkAgainButton()->isEnabled());
    const QStringList symbols = {
        QStringLiteral("checkmark.circle.fill"), QStringLiteral("exclamationmark.circle.fill"),
        QStringLiteral("xmark.circle.fill"), QStringLiteral("xmark.circle.fill")};
    for (qsizetype i = 0; i < symbols.size(); ++i)
        EXPECT_EQ(sheet->rows().at(i)->statusSymbol(), symbols.at(i)) << i;
    EXPECT_EQ(sheet->rows().at(1)->message()->text(),
              QStringLiteral("Redirected to 127.0.0.1/login"));
    EXPECT_EQ(sheet->rows().at(3)->message()->text(), QStringLiteral("HTTP 404 — Not Found"));
    EXPECT_TRUE(sheet->rows().at(3)->heading()->text().endsWith(QStringLiteral("…")));
    saveGrab(sheet.get(), QStringLiteral("web-check-sheet-finished"));

    // Checking again starts over.
    QTest::mouseClick(sheet->checkAgainButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->checker().isRunning());
    EXPECT_EQ(sheet->rows().at(0)->statusSymbol(), QString());
    KESTOVA_WAIT_EQ(sheet->checker().isRunning(), false, 180'000);

    // Return closes through the default button.
    QSignalSpy finished(sheet.get(), &QDialog::finished);
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(sheet->isVisible());
}

// The sheet names a page of the deck's package as the slide does, relative
// to the package, not by the path the page was opened at.
TEST_F(WebCheckSheetTest, APageOfTheDecksPackageIsNamedAsTheSlideNamesIt)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("Talk.kestova"));
    Slide welcome = slide(SlideLayout::web, QStringLiteral("Welcome"));
    welcome.url = parseStoredAddress(QStringLiteral("file:page/index.html"));
    Deck deck;
    deck.slides = {welcome};
    ASSERT_FALSE(DeckDocument(deck).saveAs(path));
    ASSERT_TRUE(QDir(path).mkpath(QStringLiteral("page")));
    test::writeFile(path + QStringLiteral("/page/index.html"), "<html><body>Hi</body></html>");
    m_document = DeckDocument::open(path);
    ASSERT_TRUE(m_document);
    ASSERT_TRUE(m_document->deck().slides.at(0).url->isLocalFile());

    WebCheckSheet sheet(*m_document, m_state, m_store, &m_window);
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, test::expectedWaitMs));
    ASSERT_EQ(sheet.rows().size(), 1);
    EXPECT_EQ(sheet.rows().at(0)->message()->text(), QStringLiteral("file:page/index.html"));
    KESTOVA_WAIT_EQ(sheet.checker().isRunning(), false, test::expectedWaitMs);
    EXPECT_EQ(sheet.rows().at(0)->statusSymbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(sheet.rows().at(0)->message()->text(), QStringLiteral("file:page/index.html"));
    saveGrab(&sheet, QStringLiteral("web-check-sheet-package-page"));
}

TEST_F(WebCheckSheetTest, ListStopsGrowingAndScrolls)
{
    QList<Slide> slides;
    for (int i = 0; i < 14; ++i)
        slides.append(slide(SlideLayout::web, QStringLiteral("Slide %1").arg(i)));
    auto sheet = makeSheet(slides);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get(), test::expectedWaitMs));
    EXPECT_EQ(sheet->list()->height(), WebCheckSheet::maxListHeight);
    EXPECT_EQ(sheet->summary()->text(), QStringLiteral("14 of 14 need attention"));
    saveGrab(sheet.get(), QStringLiteral("web-check-sheet-many"));

    auto few = makeSheet({slide(SlideLayout::web, QStringLiteral("One"))});
    few->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(few.get(), test::expectedWaitMs));
    EXPECT_LT(few->list()->height(), WebCheckSheet::maxListHeight);
    EXPECT_EQ(few->list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(WebCheckSheetTest, RowClickGoesToTheSlideByItsIdentifier)
{
    const Slide first = slide(SlideLayout::regular, QStringLiteral("First"));
    const Slide web = slide(SlideLayout::web, QStringLiteral("Web"));
    const Slide other = slide(SlideLayout::web, QStringLiteral("Other"));
    const Slide last = slide(SlideLayout::regular, QStringLiteral("Last"));

    struct Case
    {
        const char *name;
        qsizetype row;
        // The deck when the row is clicked; the check saw first, web, other.
        QList<Slide> deckAtClick;
        qint64 current;
        qint64 expected;
    };
    const Case cases[] = {
        {"in place", 0, {first, web, other}, 0, 1},
        {"already current", 1, {first, web, other}, 2, 2},
        {"moved", 0, {web, first, other, last}, 2, 0},
        {"moved away", 1, {first, web, last, other}, 0, 3},
        {"gone: its old place", 0, {first, other, last}, 0, 1},
        {"gone: past the end", 1, {first, web}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = makeSheet({first, web, other});
        m_state.setCurrent(c.current);
        sheet->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get(), test::expectedWaitMs));
        ASSERT_EQ(sheet->rows().size(), 2);
        Deck deck = m_document->deck();
        deck.slides = c.deckAtClick;
        m_document->setDeck(deck);
        QSignalSpy finished(sheet.get(), &QDialog::finished);

        QTest::mouseClick(sheet->rows().at(c.row), Qt::LeftButton);
        EXPECT_EQ(m_state.current(), c.expected);
        EXPECT_TRUE(m_state.history().isEmpty());
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_FALSE(sheet->checker().isRunning());
    }
}

TEST_F(WebCheckSheetTest, EscapeCancelsTheCheck)
{
    auto sheet = makeSheet({slide(SlideLayout::web, QStringLiteral("A"), page("/hang1")),
                            slide(SlideLayout::web, QStringLiteral("B"), page("/hang2")),
                            slide(SlideLayout::web, QStringLiteral("C"), page("/hang3")),
                            slide(SlideLayout::web, QStringLiteral("D"), page("/hang4"))});
    sheet->checker().setWatchdog(10s);
    QElapsedTimer sinceStart;
    sinceStart.start();
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get(), test::expectedWaitMs));
    KESTOVA_WAIT_EQ(test::pagePaths(m_server).size(), 3, test::expectedWaitMs);

    QSignalSpy changed(&sheet->checker(), &WebSlideChecker::entryChanged);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_FALSE(sheet->checker().isRunning());
    // Past the watchdog: no verdict and no further page.
    QTest::qWait(std::max<qint64>(11'000 - sinceStart.elapsed(), 1000));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(test::pagePaths(m_server).size(), 3);
}

TEST_F(WebCheckSheetTest, EveryControlReachedByTabShowsTheFocusRing)
{
    auto sheet = makeSheet({slide(SlideLayout::web, QStringLiteral("One")),
                            slide(SlideLayout::web, QStringLiteral("Two"))});
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get(), test::expectedWaitMs));
    KESTOVA_WAIT_EQ(sheet->checker().isRunning(), false, test::expectedWaitMs);
    sheet->checkAgainButton()->setFocus(Qt::TabFocusReason);
    const test::TabWalk walk = test::walkTabForFocusRings();
    // The rows leave Return and the focus to the sheet's buttons; the list
    // takes the focus so that the keyboard can scroll it.
    EXPECT_EQ(walk.reached,
              (QList<QWidget *>{sheet->checkAgainButton(), sheet->doneButton(), sheet->list()}));
    EXPECT_TRUE(walk.withoutRing.isEmpty()) << walk.withoutRing.join(u", ").toStdString();
}
