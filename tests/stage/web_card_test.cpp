#include "stage_fixture.h"

#include "document/deck_document.h"
#include "document/deck_package.h"
#include "stage/slide_renderer.h"
#include "stage/stage_context.h"
#include "stage/web_card.h"
#include "stage/web_layout.h"
#include "support/palette_checks.h"
#include "support/picture_checks.h"
#include "support/wait.h"
#include "ui/color_tokens.h"
#include "web/web_pane.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include "web/web_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace kestova;

namespace {

class WebCardTest : public test::WebProfileTest
{
protected:
    WebCardTest()
    {
        m_server.setRoute("/page", "<html><body>page</body></html>", "text/html");
        QLocale::setDefault(QLocale::c());
        Slide slide = newSlide(SlideLayout::web);
        slide.url = m_server.url(QStringLiteral("/page"));
        Deck deck = newDeck();
        deck.slides = {slide};
        m_document = std::make_unique<DeckDocument>(deck);
        m_slideId = slide.id;
        m_card = std::make_unique<WebCard>(&m_context, nullptr,
                                           WebPaneServices{&m_store, m_prefetcher.get()});
        m_card->resize(800, 500);
        // As the stage does: every change of the deck renders the slide again.
        QObject::connect(m_document.get(), &DeckDocument::changed, m_card.get(),
                         [this] { render(); });
        render();
    }

    ~WebCardTest() override
    {
        m_card.reset();
        m_prefetcher.reset();
        QLocale::setDefault(QLocale::system());
    }

    void render()
    {
        // The stage tells the card where the deck's package is first.
        const QString &path = m_document->path();
        m_context.setPackagePlace(path.isEmpty() ? QString() : canonicalPlace(path));
        m_card->setContent(slide(), SlideBinding(m_document.get(), m_slideId));
    }
    Slide slide() const { return m_document->deck().slides.first(); }
    void setZoomElsewhere(double zoom)
    {
        m_document->editSlide(
            m_slideId, [zoom](Slide &slide) { slide.webZoom = zoom; }, QStringLiteral("Zoom"));
    }

    test::LocalHttpServer m_server;
    WebProfileStore m_store;
    std::unique_ptr<WebPrefetcher> m_prefetcher = std::make_unique<WebPrefetcher>(m_store);
    StageContext m_context;
    std::unique_ptr<DeckDocument> m_document;
    QUuid m_slideId;
    std::unique_ptr<WebCard> m_card;
};

} // namespace

TEST(WebZoomSteps, StepWithATolerance)
{
    const struct
    {
        double zoom;
        double out;
        double in;
    } cases[] = {
        {2.0, 1.75, 2.0}, {0.75, 0.75, 0.9}, {1.3, 1.25, 1.5},
        {0.5, 0.5, 0.75}, {3.0, 2.0, 3.0},   {1.0005, 0.9, 1.1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(zoomOutTarget(c.zoom), c.out) << c.zoom;
        EXPECT_EQ(zoomInTarget(c.zoom), c.in) << c.zoom;
    }
}

TEST_F(WebCardTest, ZoomControlStepsTheSlideOneEditPerClick)
{
    const struct
    {
        double zoom;
        double out;
        double in;
        const char *label;
    } cases[] = {
        {2.0, 1.75, 2.0, "200%"}, {0.75, 0.75, 0.9, "75%"}, {1.3, 1.25, 1.5, "130%"},
        {0.5, 0.5, 0.75, "50%"},  {3.0, 2.0, 3.0, "300%"},  {1.0005, 0.9, 1.1, "100%"},
    };
    for (const auto &c : cases) {
        const struct
        {
            QToolButton *button;
            double target;
        } clicks[] = {{m_card->zoomOutButton(), c.out},
                      {m_card->zoomInButton(), c.in},
                      {m_card->actualSizeButton(), 1.0}};
        for (const auto &click : clicks) {
            setZoomElsewhere(c.zoom);
            EXPECT_EQ(m_card->actualSizeButton()->text(), QString::fromLatin1(c.label)) << c.zoom;
            EXPECT_EQ(m_card->zoomOutButton()->isEnabled(), c.out != c.zoom) << c.zoom;
            EXPECT_EQ(m_card->zoomInButton()->isEnabled(), c.in != c.zoom) << c.zoom;
            EXPECT_TRUE(m_card->actualSizeButton()->isEnabled());
            const int steps = m_document->undoStack()->count();
            QTest::mouseClick(click.button, Qt::LeftButton);
            EXPECT_EQ(slide().webZoom, click.button->isEnabled() ? click.target : c.zoom) << c.zoom;
            const bool wrote = click.button->isEnabled() && click.target != c.zoom;
            EXPECT_LE(m_document->undoStack()->count() - steps, 1) << c.zoom;
            if (wrote) {
                EXPECT_EQ(m_document->undoStack()->count() - steps, 1) << c.zoom;
                // The new zoom reaches the live page.
                EXPECT_NEAR(m_card->pane()->page()->zoomFactor(), click.target, 1e-6) << c.zoom;
            }
        }
    }
    EXPECT_EQ(m_card->zoomOutButton()->toolTip(), QStringLiteral("Zoom Out (Ctrl+-)"));
    EXPECT_EQ(m_card->zoomInButton()->toolTip(), QStringLiteral("Zoom In (Ctrl+=)"));
    // At the largest step only zooming out is offered.
    setZoomElsewhere(3.0);
    test::saveGrab(m_card->zoomOutButton()->parentWidget()->parentWidget(),
                   QStringLiteral("web-card-zoom-largest"));
}

TEST_F(WebCardTest, CommittingTypedTextSetsTheAddress)
{
    const struct
    {
        const char *typed;
        std::optional<QUrl> stored;
    } cases[] = {
        {"  example.com\t", QUrl(QStringLiteral("https://example.com"))},
        {"127.0.0.1:8080/deck/slide", QUrl(QStringLiteral("http://127.0.0.1:8080/deck/slide"))},
        {"localhost:3000", QUrl(QStringLiteral("http://localhost:3000"))},
        {"ftp://files.example.com", std::nullopt},
        {"", std::nullopt},
    };
    m_card->show();
    for (const auto &c : cases) {
        m_document->editSlide(
            m_slideId, [this](Slide &slide) { slide.url = m_server.url(QStringLiteral("/page")); },
            QStringLiteral("Reset"));
        m_card->urlField()->setFocus();
        m_card->urlField()->setText(QString::fromUtf8(c.typed));
        const int steps = m_document->undoStack()->count();
        QTest::keyClick(m_card->urlField(), Qt::Key_Return);
        EXPECT_EQ(slide().url, c.stored) << c.typed;
        EXPECT_EQ(m_document->undoStack()->count() - steps, 1) << c.typed;
        EXPECT_FALSE(m_card->urlField()->hasFocus()) << c.typed;
        // The field shows the address as stored.
        EXPECT_EQ(m_card->urlField()->text(),
                  c.stored ? c.stored->toString(QUrl::FullyEncoded) : QString())
            << c.typed;
        EXPECT_EQ(m_card->pane() == nullptr, !c.stored) << c.typed;
        EXPECT_EQ(m_card->placeholder()->isVisibleTo(m_card.get()), !c.stored) << c.typed;
    }
    EXPECT_EQ(m_card->placeholderText()->text(),
              QStringLiteral("Set a URL above to load the page"));
}

// A page of the deck's package is a file address no typed text gives:
// committing the field as shown keeps it.
TEST_F(WebCardTest, CommittingTheShownPageOfThePackageKeepsIt)
{
    const QUrl page = QUrl::fromLocalFile(QStringLiteral("/decks/Talk.kestova/page/index.html"));
    m_document->editSlide(
        m_slideId, [&page](Slide &slide) { slide.url = page; }, QStringLiteral("Page"));
    m_card->show();
    m_card->urlField()->setFocus();
    QTest::keyClick(m_card->urlField(), Qt::Key_Return);
    EXPECT_EQ(slide().url, page);
}

// A page of the deck's package can be typed, as the deck keeps its address
// (relative to the package) or by its file, in the forms a browser takes,
// with its query and fragment: the slide then shows it, the field shows the
// address as the deck keeps it, and the deck is saved so and opens so. A
// page the package lacks, or a deck not saved yet, keeps the address and
// says why nothing shows. Any other file address stores none, never a web
// address, and the field then shows what the slide holds.
TEST_F(WebCardTest, APageOfTheDecksPackageCanBeTyped)
{
    m_card->show();
    const auto commit = [this](const QString &typed) {
        m_card->urlField()->setFocus();
        m_card->urlField()->setText(typed);
        QTest::keyClick(m_card->urlField(), Qt::Key_Return);
    };
    const auto unloadable = WebLoadStatus{WebLoadStatus::State::failed, unloadableAddressText()};
    // Where the page shown is in its site, and what it says.
    const QString shownPage =
        QStringLiteral("[location.pathname, location.hash, document.body.innerText].join('|')");
    commit(QStringLiteral("file:page/index.html"));
    ASSERT_TRUE(slide().url);
    EXPECT_EQ(slide().url->text(), QStringLiteral("file:page/index.html"));
    EXPECT_EQ(m_card->urlField()->text(), QStringLiteral("file:page/index.html"));
    KESTOVA_WAIT_TRUE(m_card->pane() && m_card->pane()->status() == unloadable, 60'000);

    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("Talk.kestova"));
    ASSERT_FALSE(m_document->saveAs(package));
    // Another deck beside it, whose name begins with the package's.
    for (const char *name : {"page/index.html", "page/other.html", "page/my page.html",
                             "page/sub/index.html", "other/x.html", "../x.html",
                             "../Talk.kestova-copy/deck.json", "../Talk.kestova-copy/p.html"}) {
        QFile page(package + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(page).path()));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(QByteArrayView(name) == "page/sub/index.html"
                       ? "<html><body>SUB PAGE</body></html>"
                       : "<html><body>PACKAGE PAGE</body></html>");
    }
    const QString place = QFileInfo(package).canonicalFilePath();
    // The address of the file at `path` in the package, and what follows it.
    const auto fileIn = [&place](const char *path, const char *after = "") {
        return QUrl::fromLocalFile(place + QLatin1Char('/') + QLatin1String(path))
                   .toString(QUrl::FullyEncoded) +
               QLatin1String(after);
    };
    const auto fileOf = [&fileIn](const char *name) {
        return fileIn((std::string("page/") + name).c_str());
    };
    const QString outside =
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("x.html"))).toString(QUrl::FullyEncoded);
    const QString besideIt =
        QUrl::fromLocalFile(QFileInfo(folder.filePath(QStringLiteral("Talk.kestova-copy/p.html")))
                                .canonicalFilePath())
            .toString(QUrl::FullyEncoded);
    const struct
    {
        QString typed;
        std::optional<QString> stored;
        QString shown;
    } cases[] = {
        {QStringLiteral("file:page/index.html"), fileOf("index.html"),
         QStringLiteral("file:page/index.html")},
        {QStringLiteral(" file:page/other.html\t"), fileOf("other.html"),
         QStringLiteral("file:page/other.html")},
        {fileOf("other.html"), fileOf("other.html"), QStringLiteral("file:page/other.html")},
        {QStringLiteral("file:page/gone.html"), QStringLiteral("file:page/gone.html"),
         QStringLiteral("file:page/gone.html")},
        {QStringLiteral("file:page/index.html#frag"), fileIn("page/index.html", "#frag"),
         QStringLiteral("file:page/index.html#frag")},
        {QStringLiteral("file:page/index.html?q=1"), fileIn("page/index.html", "?q=1"),
         QStringLiteral("file:page/index.html?q=1")},
        {fileIn("page/index.html", "?tab=2#frag"), fileIn("page/index.html", "?tab=2#frag"),
         QStringLiteral("file:page/index.html?tab=2#frag")},
        {QStringLiteral("file:page/gone.html#frag"), QStringLiteral("file:page/gone.html#frag"),
         QStringLiteral("file:page/gone.html#frag")},
        // The forms a browser takes.
        {QStringLiteral("file:./page/index.html"), fileOf("index.html"),
         QStringLiteral("file:page/index.html")},
        {QStringLiteral("file:page/"), fileIn("page/"), QStringLiteral("file:page/")},
        {QStringLiteral("file:page/sub/"), fileIn("page/sub/"), QStringLiteral("file:page/sub/")},
        {QStringLiteral("file:page/sub/#part"), fileIn("page/sub/", "#part"),
         QStringLiteral("file:page/sub/#part")},
        {QStringLiteral("file:page/../other/x.html"), fileIn("other/x.html"),
         QStringLiteral("file:other/x.html")},
        {QStringLiteral("file:page/my page.html"), fileIn("page/my page.html"),
         QStringLiteral("file:page/my%20page.html")},
        // A folder's name without its '/', which shows its index page as a
        // web server takes it there, kept as typed.
        {QStringLiteral("file:page/sub"), fileIn("page/sub"), QStringLiteral("file:page/sub")},
        {QStringLiteral("file:page/sub#part"), fileIn("page/sub", "#part"),
         QStringLiteral("file:page/sub#part")},
        {QStringLiteral("file:page#part"), fileIn("page", "#part"),
         QStringLiteral("file:page#part")},
        {fileIn("page/sub", "?tab=2"), fileIn("page/sub", "?tab=2"),
         QStringLiteral("file:page/sub?tab=2")},
        // A folder without an index page is no page of the package, as a
        // page it lacks.
        {QStringLiteral("file:other"), QStringLiteral("file:other"), QStringLiteral("file:other")},
        // Outside the package, or no page of it.
        {besideIt, std::nullopt, QString()},
        {QStringLiteral("file:../Other.kestova/page/index.html"), std::nullopt, QString()},
        {QStringLiteral("file:../x.html"), std::nullopt, QString()},
        {QStringLiteral("file:page/../../x.html"), std::nullopt, QString()},
        {outside, std::nullopt, QString()},
        {QStringLiteral("file:///etc/hostname"), std::nullopt, QString()},
        {QStringLiteral("file:/etc/passwd"), std::nullopt, QString()},
        {QStringLiteral("file://host/page/index.html"), std::nullopt, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        m_document->editSlide(
            m_slideId, [this](Slide &slide) { slide.url = m_server.url(QStringLiteral("/page")); },
            QStringLiteral("Reset"));
        const int steps = m_document->undoStack()->count();
        commit(c.typed);
        EXPECT_EQ(slide().url ? slide().url->text().toStdString() : "(none)",
                  c.stored ? c.stored->toStdString() : "(none)");
        EXPECT_EQ(m_card->urlField()->text().toStdString(), c.shown.toStdString());
        EXPECT_EQ(m_document->undoStack()->count() - steps, 1);
    }
    // A slide with no address keeps none, and the field shows so.
    m_document->editSlide(
        m_slideId, [](Slide &slide) { slide.url.reset(); }, QStringLiteral("Clear"));
    for (const char *typed : {"file:../x.html", "file:/etc/passwd", "ftp://example.com/x"}) {
        SCOPED_TRACE(typed);
        commit(QString::fromLatin1(typed));
        EXPECT_FALSE(slide().url);
        EXPECT_EQ(m_card->urlField()->text().toStdString(), "");
    }

    commit(QStringLiteral("file:page/index.html"));
    KESTOVA_WAIT_TRUE(
        m_card->pane() && m_card->pane()->status().state == WebLoadStatus::State::loaded, 60'000);
    KESTOVA_WAIT_EQ(
        test::runScript(*m_card->pane()->page(), QStringLiteral("document.body.innerText")),
        QVariant(QStringLiteral("PACKAGE PAGE")), 60'000);
    // A folder's address without its '/' shows its index page; one without
    // an index page, or a page that is not there, says so.
    commit(QStringLiteral("file:page/sub#part"));
    KESTOVA_WAIT_TRUE(
        m_card->pane() && m_card->pane()->status().state == WebLoadStatus::State::loaded, 60'000);
    KESTOVA_WAIT_EQ(test::runScript(*m_card->pane()->page(), shownPage).toString().toStdString(),
                    "/page/sub/|#part|SUB PAGE", 60'000);
    for (const char *typed : {"file:other", "file:page/sub/nothing"}) {
        SCOPED_TRACE(typed);
        commit(QString::fromLatin1(typed));
        KESTOVA_WAIT_TRUE(m_card->pane() && m_card->pane()->status() == unloadable, 60'000);
    }
    commit(QStringLiteral("file:page/index.html"));
    KESTOVA_WAIT_TRUE(
        m_card->pane() && m_card->pane()->status().state == WebLoadStatus::State::loaded, 60'000);
    // Return in the field as it shows keeps the page.
    commit(m_card->urlField()->text());
    EXPECT_EQ(slide().url->text(), fileOf("index.html"));
    ASSERT_FALSE(m_document->save());
    QFile deckFile(package + QStringLiteral("/deck.json"));
    ASSERT_TRUE(deckFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(deckFile.readAll())["slides"][0]["url"].toString(),
              QStringLiteral("file:page/index.html"));
    deckFile.close();

    // Its query and fragment are saved, and there when the deck opens.
    commit(QStringLiteral("file:./page/index.html?tab=2#frag"));
    ASSERT_FALSE(m_document->save());
    ASSERT_TRUE(deckFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(deckFile.readAll())["slides"][0]["url"].toString(),
              QStringLiteral("file:page/index.html?tab=2#frag"));
    deckFile.close();
    const auto reopened = DeckDocument::open(package);
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(reopened->deck().slides[0].url);
    EXPECT_EQ(reopened->deck().slides[0].url->text(), fileIn("page/index.html", "?tab=2#frag"));

    // A folder's address without its '/' is saved as typed, opens so, and
    // shows the folder's index page when the deck is presented.
    commit(QStringLiteral("file:page/sub#part"));
    ASSERT_FALSE(m_document->save());
    ASSERT_TRUE(deckFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(deckFile.readAll())["slides"][0]["url"].toString(),
              QStringLiteral("file:page/sub#part"));
    deckFile.close();
    m_card.reset();
    const auto presented = DeckDocument::open(package);
    ASSERT_TRUE(presented);
    ASSERT_TRUE(presented->deck().slides[0].url);
    EXPECT_EQ(presented->deck().slides[0].url->text(), fileIn("page/sub", "#part"));
    PresentationState state;
    state.setEditorOpen(false);
    Stage stage(&state, presented.get());
    stage.resize(1024, 640);
    stage.show();
    const auto pane = [&stage]() -> WebPane * {
        auto *layout = qobject_cast<WebLayout *>(stage.renderer()->layoutView());
        return layout ? layout->card()->pane() : nullptr;
    };
    KESTOVA_WAIT_TRUE(pane() && pane()->status().state == WebLoadStatus::State::loaded, 60'000);
    KESTOVA_WAIT_EQ(test::runScript(*pane()->page(), shownPage).toString().toStdString(),
                    "/page/sub/|#part|SUB PAGE", 60'000);
}

// The field shows a path's letters as a browser's address bar does ("café",
// with a space as %20), however the address was typed; the deck keeps the
// address with its letters in code, as an address holds them, and shows them
// so again once opened. Return in the field as it shows changes nothing.
TEST_F(WebCardTest, TheFieldShowsAPathsLettersAndTheDeckKeepsThemInCode)
{
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("Talk.kestova"));
    ASSERT_FALSE(m_document->saveAs(package));
    const QString web = m_server.url(QStringLiteral("/")).toString();
    const struct
    {
        const char *name;
        QString typed;
        QString shown;
        QString kept;
    } rows[] = {
        {"ascii", QStringLiteral("file:page/index.html"), QStringLiteral("file:page/index.html"),
         QStringLiteral("file:page/index.html")},
        {"space", QStringLiteral("file:page/my page.html"),
         QStringLiteral("file:page/my%20page.html"), QStringLiteral("file:page/my%20page.html")},
        {"e acute", QStringLiteral("file:page/café.html"), QStringLiteral("file:page/café.html"),
         QStringLiteral("file:page/caf%C3%A9.html")},
        {"e acute in code", QStringLiteral("file:page/caf%C3%A9.html"),
         QStringLiteral("file:page/café.html"), QStringLiteral("file:page/caf%C3%A9.html")},
        {"cjk", QStringLiteral("file:page/資料.html"), QStringLiteral("file:page/資料.html"),
         QStringLiteral("file:page/%E8%B3%87%E6%96%99.html")},
        {"cjk in a folder, with a query", QStringLiteral("file:資料/表.html?q=é"),
         QStringLiteral("file:資料/表.html?q=é"),
         QStringLiteral("file:%E8%B3%87%E6%96%99/%E8%A1%A8.html?q=%C3%A9")},
        {"a page the package lacks", QStringLiteral("file:page/müde.html"),
         QStringLiteral("file:page/müde.html"), QStringLiteral("file:page/m%C3%BCde.html")},
        {"web, ascii", web + QStringLiteral("index.html"), web + QStringLiteral("index.html"),
         web + QStringLiteral("index.html")},
        {"web, e acute", web + QStringLiteral("café"), web + QStringLiteral("café"),
         web + QStringLiteral("caf%C3%A9")},
        {"web, cjk", web + QStringLiteral("資料"), web + QStringLiteral("資料"),
         web + QStringLiteral("%E8%B3%87%E6%96%99")},
    };
    for (const char *name : {"page/index.html", "page/my page.html", "page/café.html",
                             "page/資料.html", "資料/表.html"}) {
        QFile page(package + QLatin1Char('/') + QString::fromUtf8(name));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(page).path()));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body>PACKAGE PAGE</body></html>");
    }
    m_card->show();
    const auto commit = [this](const QString &typed) {
        m_card->urlField()->setFocus();
        m_card->urlField()->setText(typed);
        QTest::keyClick(m_card->urlField(), Qt::Key_Return);
    };
    const auto keptInDeck = [&package] {
        QFile deckFile(package + QStringLiteral("/deck.json"));
        EXPECT_TRUE(deckFile.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(deckFile.readAll())["slides"][0]["url"].toString();
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        commit(row.typed);
        EXPECT_EQ(m_card->urlField()->text().toStdString(), row.shown.toStdString());
        ASSERT_FALSE(m_document->save());
        EXPECT_EQ(keptInDeck().toStdString(), row.kept.toStdString());

        // Return in the field as it shows keeps the address as it is.
        const std::optional<StoredUrl> before = slide().url;
        const int steps = m_document->undoStack()->count();
        commit(m_card->urlField()->text());
        EXPECT_EQ(slide().url, before);
        EXPECT_EQ(m_document->undoStack()->count(), steps);

        // Opened again, in a card of its own.
        const auto reopened = DeckDocument::open(package);
        ASSERT_TRUE(reopened);
        StageContext context;
        context.setPackagePlace(canonicalPlace(package));
        WebCard card(&context, nullptr, WebPaneServices{&m_store, m_prefetcher.get()});
        card.setContent(reopened->deck().slides.first(),
                        SlideBinding(reopened.get(), reopened->deck().slides.first().id));
        EXPECT_EQ(card.urlField()->text().toStdString(), row.shown.toStdString());
    }
}

TEST_F(WebCardTest, TypingIsKeptWhileTheAddressChangesElsewhere)
{
    m_card->show();
    m_card->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_card.get(), test::expectedWaitMs));
    m_card->urlField()->setFocus();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return m_card->urlField()->hasFocus(); }, test::expectedWaitMs));
    m_card->urlField()->clear();
    QTest::keyClicks(m_card->urlField(), QStringLiteral("half-typed"));
    m_document->editSlide(
        m_slideId,
        [](Slide &slide) { slide.url = QUrl(QStringLiteral("http://127.0.0.1:1/elsewhere")); },
        QStringLiteral("Elsewhere"));
    EXPECT_EQ(m_card->urlField()->text(), QStringLiteral("half-typed"));

    // Without focus the field follows the slide.
    m_card->urlField()->clearFocus();
    m_document->editSlide(
        m_slideId,
        [](Slide &slide) { slide.url = QUrl(QStringLiteral("http://127.0.0.1:1/again")); },
        QStringLiteral("Again"));
    EXPECT_EQ(m_card->urlField()->text(), QStringLiteral("http://127.0.0.1:1/again"));
}

TEST_F(WebCardTest, AChangeOfProfileMakesANewPageInTheNewProfile)
{
    m_server.setRoute("/login",
                      {200,
                       {{"Set-Cookie", "session=a; Path=/"}, {"Content-Type", "text/html"}},
                       "<html>in</html>"});
    const QUuid profileA = QUuid::createUuid();
    const QUuid profileB = QUuid::createUuid();
    const auto show = [this](const QUuid &profile, const char *path) {
        const qsizetype before = m_server.requests().size();
        m_document->editSlide(
            m_slideId,
            [&](Slide &slide) {
                slide.browserProfileId = profile;
                slide.url = m_server.url(QString::fromLatin1(path));
            },
            QStringLiteral("Profile"));
        KESTOVA_WAIT_TRUE(m_server.lastRequestTo(path).target == path &&
                              m_server.requests().size() > before,
                          test::expectedWaitMs);
        KESTOVA_WAIT_EQ(m_card->pane()->page()->loadStatus().state, WebLoadStatus::State::loaded,
                        test::expectedWaitMs);
    };
    show(profileA, "/login");
    show(profileA, "/page");
    EXPECT_EQ(m_server.lastRequestTo("/page").header("Cookie"), QByteArray("session=a"));
    const QPointer<WebPane> paneA = m_card->pane();
    show(profileB, "/page");
    EXPECT_TRUE(paneA.isNull());
    EXPECT_EQ(m_card->pane()->page()->profile(), m_store.profile(profileB));
    EXPECT_TRUE(m_server.lastRequestTo("/page").header("Cookie").isEmpty());
}

namespace {

// The text of each label drawn, in order, and whether any page had been made
// by then.
class DrawnLabels : public QObject
{
public:
    struct Drawing
    {
        QString text;
        bool pageMade;
    };

    explicit DrawnLabels(std::function<bool()> pageMade) : m_pageMade(std::move(pageMade))
    {
        qApp->installEventFilter(this);
    }
    ~DrawnLabels() override { qApp->removeEventFilter(this); }

    QList<Drawing> drawn;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (const auto *label = qobject_cast<QLabel *>(watched))
                drawn.append({label->text(), m_pageMade()});
        }
        return false;
    }

private:
    std::function<bool()> m_pageMade;
};

} // namespace

// A new web slide given its address in the card shows that its page loads,
// the spinner over the host, from that moment until the page shows: the
// card draws it before the page is made, which can hold the program for a
// moment (the first page starts the web engine), and never again shows
// "Set a URL above to load the page" meanwhile.
TEST_F(WebCardTest, ANewWebSlideShowsItLoadsFromTheMomentItHasAnAddress)
{
    m_document->editSlide(
        m_slideId, [](Slide &slide) { slide.url.reset(); }, QStringLiteral("Clear"));
    m_card->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_card.get(), test::expectedWaitMs));
    ASSERT_TRUE(m_card->placeholder()->isVisible());
    ASSERT_EQ(m_store.livePageCount(std::nullopt), 0);
    const QString host = QStringLiteral("127.0.0.1");

    DrawnLabels labels([this] { return m_store.livePageCount(std::nullopt) > 0; });
    m_card->urlField()->setFocus();
    QTest::keyClicks(m_card->urlField(), m_server.url(QStringLiteral("/page")).toString());
    const qsizetype typed = labels.drawn.size();
    QTest::keyClick(m_card->urlField(), Qt::Key_Return);
    KESTOVA_WAIT_TRUE(m_card->pane() &&
                          m_card->pane()->status().state == WebLoadStatus::State::loaded,
                      test::expectedWaitMs);

    const QList<DrawnLabels::Drawing> drawn = labels.drawn.mid(typed);
    const auto firstHost = std::find_if(drawn.cbegin(), drawn.cend(),
                                        [&](const auto &drawing) { return drawing.text == host; });
    ASSERT_NE(firstHost, drawn.cend());
    EXPECT_FALSE(firstHost->pageMade);
    for (const DrawnLabels::Drawing &drawing : drawn)
        EXPECT_NE(drawing.text, QStringLiteral("Set a URL above to load the page"));
    // The page shows, and nothing over it.
    for (const QLabel *label : m_card->findChildren<QLabel *>())
        EXPECT_FALSE(label->text() == host && label->isVisible());
}

TEST_F(WebCardTest, PresentingShowsNeitherTheRowNorEditingTexts)
{
    m_document->editSlide(
        m_slideId, [](Slide &slide) { slide.url.reset(); }, QStringLiteral("Clear"));
    m_card->setContent(slide(), std::nullopt);
    EXPECT_FALSE(m_card->urlRow()->isVisibleTo(m_card.get()));
    EXPECT_EQ(m_card->placeholderText()->text(), QStringLiteral("No URL set"));
    EXPECT_EQ(m_card->placeholderText()->textFormat(), Qt::PlainText);
}

namespace {

QRect rectOn(const QWidget *widget, const QWidget *ancestor)
{
    return {widget->mapTo(ancestor, QPoint(0, 0)), widget->size()};
}

using WebCardOnStageTest = test::WebProfileTest;

} // namespace

// The card has no ground of its own: its row and placeholder take the kit's
// colours in the stage's scheme, the dark one in the dark theme, in the
// editor and while presenting.
TEST_F(WebCardOnStageTest, TakesTheColourSchemeOfTheStage)
{
    test::LocalHttpServer server;
    server.setRoute("/page", "<html><body>page</body></html>", "text/html");
    const struct
    {
        const char *name;
        bool editing;
        bool address;
    } cases[] = {
        {"editing-address", true, true},
        {"editing-placeholder", true, false},
        {"presenting-placeholder", false, false},
    };
    for (const Theme theme : {Theme::clinical, Theme::dark}) {
        const bool dark = theme == Theme::dark;
        const QColor ground = themeStyle(theme).stageBackground;
        for (const auto &c : cases) {
            const std::string label = rawValue(theme).toStdString() + " " + c.name;
            Slide slide = newSlide(SlideLayout::web);
            if (c.address)
                slide.url = server.url(QStringLiteral("/page"));
            kestova::testing::StageFixture fixture(kestova::testing::deckOf({slide}, theme),
                                                   {900, 560});
            fixture.state.setEditorOpen(c.editing);
            fixture.stage.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.stage, test::expectedWaitMs))
                << label;
            auto *layout = qobject_cast<WebLayout *>(fixture.stage.renderer()->layoutView());
            ASSERT_NE(layout, nullptr) << label;
            WebCard *card = layout->card();
            ASSERT_EQ(card->urlRow()->isVisible(), c.editing) << label;
            ASSERT_EQ(card->placeholder()->isVisible(), !c.address) << label;
            // No caret in the picture.
            card->urlField()->clearFocus();
            const QImage picture = kestova::testing::saveGrab(
                &fixture.stage,
                QStringLiteral("web-card-%1-%2").arg(rawValue(theme), QString::fromLatin1(c.name)));

            if (c.editing) {
                const QRect row = rectOn(card->urlRow(), &fixture.stage);
                EXPECT_TRUE(
                    test::closeColors(picture.pixelColor(row.topLeft() + QPoint(2, 2)), ground, 2))
                    << label;
                const QColor hairline = picture.pixelColor(row.left() + 4, row.bottom());
                EXPECT_TRUE(test::closeColors(hairline, hairlineColor().resolved(dark), 2))
                    << label << " hairline " << hairline.name().toStdString();
                // The address as typed, or the sample address as a prompt.
                const QRect field = rectOn(card->urlField(), &fixture.stage);
                const QColor text = test::inkColor(picture, ground, field);
                const QColor expected =
                    (c.address ? primaryTextColor() : tertiaryTextColor()).resolved(dark);
                EXPECT_TRUE(test::closeColors(text, expected, 48))
                    << label << " text " << text.name().toStdString();
                if (c.address) {
                    EXPECT_GE(test::contrastRatio(text, ground), 7) << label;
                }
            }
            if (!c.address) {
                const QRect placeholder = rectOn(card->placeholder(), &fixture.stage);
                const QColor surface = canvasColor().resolved(dark);
                EXPECT_TRUE(test::closeColors(
                    picture.pixelColor(placeholder.topLeft() + QPoint(4, 4)), surface, 2))
                    << label;
                const QRect words = rectOn(card->placeholderText(), &fixture.stage);
                const QColor text = test::inkColor(picture, surface, words);
                EXPECT_TRUE(test::closeColors(text, secondaryTextColor().resolved(dark), 48))
                    << label << " placeholder text " << text.name().toStdString();
                EXPECT_GE(test::contrastRatio(text, surface), 4.5) << label;
            }
        }
    }
}

// A page that cannot load shows its notice on the pane's white ground in
// every theme: each of its texts reads at least as well as in the light
// theme, in the editor and while presenting, where the audience sees it.
TEST_F(WebCardOnStageTest, TheFailureNoticeReadsInEveryTheme)
{
    // A port nobody listens on.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort);
    // The contrast of each text with the ground in the light theme, by
    // mode.
    std::map<std::pair<bool, int>, qreal> light;
    for (const Theme theme : {Theme::clinical, Theme::editorial, Theme::monochrome, Theme::dark}) {
        for (const bool editing : {true, false}) {
            const std::string name =
                rawValue(theme).toStdString() + (editing ? " editing" : " presenting");
            kestova::testing::StageFixture fixture(
                kestova::testing::deckOf({kestova::testing::webSlide(address)}, theme), {900, 560});
            fixture.state.setEditorOpen(editing);
            fixture.stage.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.stage, test::expectedWaitMs)) << name;
            auto *layout = qobject_cast<WebLayout *>(fixture.stage.renderer()->layoutView());
            ASSERT_NE(layout, nullptr) << name;
            WebPane *pane = layout->card()->pane();
            ASSERT_NE(pane, nullptr) << name;
            KESTOVA_WAIT_TRUE(pane->status().state == WebLoadStatus::State::failed &&
                                  pane->overlay()->isVisible(),
                              test::expectedWaitMs)
                << name;
            const QString message = pane->status().message;
            const QImage picture = kestova::testing::saveGrab(
                &fixture.stage, QStringLiteral("web-failure-%1-%2")
                                    .arg(rawValue(theme), editing ? QStringLiteral("editing")
                                                                  : QStringLiteral("presenting")));
            const QColor ground = Qt::white;
            ASSERT_TRUE(test::closeColors(
                picture.pixelColor(rectOn(pane, &fixture.stage).topLeft() + QPoint(2, 2)), ground,
                0))
                << name;
            const QStringList texts = {QStringLiteral("Couldn’t load page"), message, address};
            for (int index = 0; index < texts.size(); ++index) {
                const QList<QLabel *> labels = pane->findChildren<QLabel *>();
                const auto shown = std::find_if(labels.cbegin(), labels.cend(), [&](QLabel *label) {
                    return label->isVisible() && label->text() == texts.at(index);
                });
                ASSERT_NE(shown, labels.cend()) << name << " " << texts.at(index).toStdString();
                const QColor ink = test::inkColor(picture, ground, rectOn(*shown, &fixture.stage));
                const qreal contrast = test::contrastRatio(ink, ground);
                if (theme == Theme::clinical)
                    light[{editing, index}] = contrast;
                // Grey in the monochrome theme: as dark or darker.
                EXPECT_GE(contrast, light.at({editing, index}) * 0.99)
                    << name << " " << texts.at(index).toStdString() << " in "
                    << ink.name().toStdString();
            }
        }
    }
    // The headline as dark as the kit's primary text.
    EXPECT_GE(light.at({false, 0}), 12);
}

namespace {

// The palette a widget is first drawn in.
class FirstDrawnPalette : public QObject
{
public:
    explicit FirstDrawnPalette(QWidget *widget) { widget->installEventFilter(this); }

    std::optional<QPalette> palette;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !palette)
            palette = static_cast<QWidget *>(watched)->palette();
        return false;
    }
};

} // namespace

// The spinner turns over the page's white ground while the page loads: it is
// drawn in the same colours on a dark deck as on a light one, in the editor
// and while presenting, both where the pane shows it and where the card does
// until the pane is made (a slide given its address while on screen), and on
// a deck that leaves the monochrome theme for another while on screen as on
// one that never had it.
TEST_F(WebCardOnStageTest, TheLoadingSpinnerLooksTheSameOnADarkDeck)
{
    test::LocalHttpServer server;
    server.setRoute("/slow", test::LocalHttpServer::Response{.neverAnswer = true});
    const QUrl address = server.url(QStringLiteral("/slow"));
    const struct
    {
        const char *name;
        bool editing;
        // The slide is given its address once on screen.
        bool addressGiven;
        // The deck is shown in the monochrome theme first, and given the
        // theme of the case once the spinner is made.
        bool fromMonochrome = false;
    } cases[] = {
        {"editing", true, false},
        {"presenting", false, false},
        {"editing-address-given", true, true},
        {"presenting-address-given", false, true},
        {"presenting-from-monochrome", false, false, true},
        {"editing-address-given-from-monochrome", true, true, true},
    };
    // The spinner of the first case, on a light deck that was never
    // monochrome.
    std::optional<QPalette> fresh;
    for (const auto &c : cases) {
        QPalette light;
        for (const Theme theme : {Theme::clinical, Theme::dark}) {
            const QString name = rawValue(theme) + u'-' + QLatin1String(c.name);
            SCOPED_TRACE(name.toStdString());
            Slide slide = newSlide(SlideLayout::web);
            if (!c.addressGiven)
                slide.url = address;
            kestova::testing::StageFixture fixture(
                kestova::testing::deckOf({slide}, c.fromMonochrome ? Theme::monochrome : theme),
                {900, 560});
            const auto takeTheme = [&] {
                if (!c.fromMonochrome)
                    return;
                Deck deck = fixture.document.deck();
                deck.theme = theme;
                fixture.document.setDeck(deck);
            };
            fixture.state.setEditorOpen(c.editing);
            fixture.stage.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.stage, test::expectedWaitMs));
            auto *layout = qobject_cast<WebLayout *>(fixture.stage.renderer()->layoutView());
            ASSERT_NE(layout, nullptr);
            WebCard *card = layout->card();
            QPalette shown;
            if (c.addressGiven) {
                // Until the pane is made, the card's own loading state is the
                // only one.
                ASSERT_EQ(card->pane(), nullptr);
                const QList<QProgressBar *> spinners = card->findChildren<QProgressBar *>();
                ASSERT_EQ(spinners.size(), 1);
                takeTheme();
                const FirstDrawnPalette drawn(spinners.first());
                fixture.document.editSlide(
                    slide.id, [&](Slide &edited) { edited.url = address; },
                    QStringLiteral("Address"));
                KESTOVA_WAIT_TRUE(drawn.palette.has_value(), test::expectedWaitMs);
                shown = *drawn.palette;
            } else {
                WebPane *pane = card->pane();
                ASSERT_NE(pane, nullptr);
                auto *spinner = pane->findChild<QProgressBar *>();
                ASSERT_NE(spinner, nullptr);
                KESTOVA_WAIT_TRUE(pane->status().state == WebLoadStatus::State::loading &&
                                      spinner->isVisible(),
                                  test::expectedWaitMs);
                takeTheme();
                ASSERT_EQ(card->pane(), pane);
                kestova::testing::saveGrab(&fixture.stage, QStringLiteral("web-loading-") + name);
                shown = spinner->palette();
            }
            if (!fresh)
                fresh = shown;
            if (theme == Theme::clinical && !c.fromMonochrome) {
                light = shown;
                continue;
            }
            const QStringList differences =
                test::differingColors(c.fromMonochrome ? *fresh : light, shown);
            EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
        }
    }
}
