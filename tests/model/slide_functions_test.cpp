#include "model/slide_functions.h"

#include <gtest/gtest.h>

using namespace kestova;

namespace {

Slide slideWithBody(const AttributedText &body, std::optional<QList<QList<qint64>>> plan = {})
{
    Slide slide = newSlide();
    slide.body = body;
    slide.revealPlan = std::move(plan);
    return slide;
}

Slide slideWithBody(const QString &body, std::optional<QList<QList<qint64>>> plan = {})
{
    return slideWithBody(AttributedText(body), std::move(plan));
}

QStringList texts(const QList<AttributedText> &steps)
{
    QStringList result;
    for (const AttributedText &step : steps)
        result.append(step.text());
    return result;
}

} // namespace

TEST(BodyLines, SplitsAtEveryKindOfLineBreak)
{
    const std::vector<std::pair<QString, QStringList>> cases{
        {"A\r\nB", {"A", "B"}},
        {"A\n", {"A", ""}},
        {"", {""}},
        {"A\rB\x0b"
         "C\x0c"
         "D",
         {"A", "B", "C", "D"}},
        {QStringLiteral("A") + QChar(0x2028) + "B" + QChar(0x2029) + "C" + QChar(0x85) + "D",
         {"A", "B", "C", "D"}},
        {"\n\n", {"", "", ""}},
    };
    for (const auto &[body, expected] : cases) {
        QStringList lines;
        for (const BodyLine &line : bodyLines(AttributedText(body)))
            lines.append(line.text);
        EXPECT_EQ(lines, expected) << body.toStdString();
    }
    const QList<BodyLine> lines = bodyLines(AttributedText(QStringLiteral("ab\r\ncd")));
    EXPECT_EQ(lines[1].start, 4);
    EXPECT_EQ(lines[1].length, 2);
}

TEST(TrimmedBody, DropsBlankLinesAtBothEndsOnly)
{
    const QString nbsp(QChar(0x00A0));
    const std::vector<std::pair<QString, QString>> cases{
        {"\n \nHello\n\n  world  \n\t\n", "Hello\n\n  world  "},
        {"  \n\t\n" + nbsp, ""},
        {"", ""},
        {" lead\nmiddle\n\ntrail ", " lead\nmiddle\n\ntrail "},
        // A line holding only a zero-width space is not blank.
        {QStringLiteral("\n") + QChar(0x200B), QString(QChar(0x200B))},
    };
    for (const auto &[body, expected] : cases)
        EXPECT_EQ(trimmedBody(AttributedText(body)).text(), expected) << body.toStdString();

    AttributedText formatted;
    formatted.append(QStringLiteral("\n\n"));
    formatted.append(QStringLiteral("Bold"), {.font = SlideBodyFont{.bold = true}});
    formatted.append(QStringLiteral(" tail\n "));
    AttributedText expected;
    expected.append(QStringLiteral("Bold"), {.font = SlideBodyFont{.bold = true}});
    expected.append(QStringLiteral(" tail"));
    EXPECT_EQ(trimmedBody(formatted), expected);
    EXPECT_EQ(trimmedBody(expected), expected);
}

TEST(Reveal, UnitsGroupsAndStepsFollowThePlan)
{
    using Plan = std::optional<QList<QList<qint64>>>;
    struct Case
    {
        const char *name;
        QString body;
        Plan plan;
        QList<QList<qint64>> groups;
        QStringList steps;
    };
    const std::vector<Case> cases{
        {"no plan", "A\n\nB\nC", std::nullopt, {{0}, {1}, {2}}, {"A", "\nB", "C"}},
        {"plan cleaned", "A\n\nB\nC", Plan{{{2, 0}, {}, {7}}}, {{2, 0}, {1}}, {"C\nA", "\nB"}},
        {"repeats kept", "A\nB", Plan{{{1}, {1}}}, {{1}, {1}, {0}}, {"B", "B", "A"}},
        {"negative index dropped", "A\nB", Plan{{{-1, 1}}}, {{1}, {0}}, {"B", "A"}},
        {"only blank lines", " \n\t\n", Plan{{{0}}}, {}, {}},
        {"empty body", "", std::nullopt, {}, {}},
        {"blank lines before first step dropped",
         "\n\nA\n\n\nB",
         std::nullopt,
         {{0}, {1}},
         {"A", "\n\nB"}},
    };
    for (const Case &c : cases) {
        const Slide slide = slideWithBody(c.body, c.plan);
        const QList<RevealUnit> units = revealUnits(slide);
        EXPECT_EQ(revealGroups(slide, units.size()), c.groups) << c.name;
        EXPECT_EQ(texts(revealSteps(slide)), c.steps) << c.name;
    }

    const QList<RevealUnit> units = revealUnits(slideWithBody(QStringLiteral("A\n\nB\nC")));
    ASSERT_EQ(units.size(), 3);
    EXPECT_EQ(units[1].originalIndex, 2);
    EXPECT_EQ(units[1].blanksBefore, 1);
    EXPECT_EQ(units[2].blanksBefore, 0);
}

TEST(Reveal, StepsKeepTheAttributesOfTheirUnits)
{
    AttributedText body;
    body.append(QStringLiteral("One\n"), {.alignment = SlideBodyAlignment::center});
    body.append(QStringLiteral("Two"), {.font = SlideBodyFont{.italic = true}});
    const QList<AttributedText> steps = revealSteps(slideWithBody(body, {{{1, 0}}}));
    ASSERT_EQ(steps.size(), 1);
    AttributedText expected;
    expected.append(QStringLiteral("Two\n"), {.font = SlideBodyFont{.italic = true}});
    expected.append(QStringLiteral("One"), {.alignment = SlideBodyAlignment::center});
    EXPECT_EQ(steps[0].text(), QStringLiteral("Two\nOne"));
    EXPECT_EQ(steps[0].runs().last().attributes.alignment, SlideBodyAlignment::center);
    EXPECT_EQ(steps[0].runs().first().attributes.font, SlideBodyFont{.italic = true});
}

TEST(Reveal, UnitTextsAreTrimmed)
{
    EXPECT_EQ(revealUnitTexts(slideWithBody(QStringLiteral("   the point\t\n\nnext "))),
              QStringList({"the point", "next"}));
    EXPECT_TRUE(revealUnitTexts(slideWithBody(QString())).isEmpty());
}

TEST(NormalizedForSave, TrimsSlideTextsAndBodiesOnly)
{
    Deck deck = newDeck();
    Slide &slide = deck.slides[0];
    slide.title = QStringLiteral("  Title \n");
    slide.eyebrow = QStringLiteral("\u2028Eyebrow\t");
    slide.subtitle = QStringLiteral(" Sub");
    slide.notes = QStringLiteral("  notes  ");
    slide.body = AttributedText(QStringLiteral("\nBody\n\n"));
    deck.title = QStringLiteral(" Deck ");

    const Deck normalized = normalizedForSave(deck);
    const Slide &saved = normalized.slides[0];
    EXPECT_EQ(saved.title, QStringLiteral("Title"));
    EXPECT_EQ(saved.eyebrow, QStringLiteral("Eyebrow"));
    EXPECT_EQ(saved.subtitle, QStringLiteral("Sub"));
    EXPECT_EQ(saved.notes, QStringLiteral("  notes  "));
    EXPECT_EQ(saved.body.text(), QStringLiteral("Body"));
    EXPECT_EQ(normalized.title, deck.title);
    EXPECT_EQ(deck.slides[0].title, QStringLiteral("  Title \n")) << "the input is unchanged";
}

TEST(Addresses, TypedTextAndWebFilter)
{
    const std::vector<std::pair<QString, std::optional<QString>>> typed{
        {"example.com", "https://example.com"},
        {"example.com/path?q=1", "https://example.com/path?q=1"},
        {"localhost:3000", "http://localhost:3000"},
        {"127.0.0.1/api", "http://127.0.0.1/api"},
        {"0.0.0.0:8080/x", "http://0.0.0.0:8080/x"},
        {"LOCALHOST", "http://LOCALHOST"},
        {"Example.COM/Page", "https://Example.COM/Page"},
        {"ftp://example.com", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        // A file address with fewer slashes is no host's either.
        {"file:/etc/passwd", std::nullopt},
        {"FILE:/etc/passwd", std::nullopt},
        {"file:page/", std::nullopt},
        {"", std::nullopt},
        {"http://exa mple.com", std::nullopt},
        {"HTTPS://example.com/Path", "HTTPS://example.com/Path"},
        {"http://example.com", "http://example.com"},
    };
    for (const auto &[text, expected] : typed) {
        const auto url = urlFromTypedText(text);
        EXPECT_EQ(url ? std::optional<QString>(url->text()) : std::nullopt, expected)
            << text.toStdString();
    }

    EXPECT_TRUE(webURL(QUrl(QStringLiteral("Http://x.test"))));
    EXPECT_FALSE(webURL(QUrl(QStringLiteral("file:///tmp/x"))));
    EXPECT_FALSE(webURL(QUrl(QStringLiteral("x.test/page"))));
    EXPECT_FALSE(webURL(std::nullopt));
    EXPECT_FALSE(parseAddress(QString()));
}

TEST(Addresses, PackagePagesAreRelativeFileAddressesOfPlainNames)
{
    const std::vector<std::pair<QString, bool>> addresses{
        {"file:page/index.html", true},
        {"FILE:welcome.html", true},
        {"file:pages/deep/a%20b.html", true},
        {"file:///etc/passwd", false},
        {"file:/tmp/page.html", false},
        {"file://host/page.html", false},
        {"file:../outside.html", false},
        {"file:page/../../outside.html", false},
        {"file:page/%2E%2E/x.html", false},
        {"file:./page.html", false},
        {"file:page//index.html", false},
        {"file:/", false},
        {"file:", false},
        // A folder's index page, a query, a fragment.
        {"file:page/", true},
        {"file:page/deep/", true},
        {"file:page.html?x=1", true},
        {"file:page.html#top", true},
        {"file:page/?tab=2#usage", true},
        {"https://example.com/page.html", false},
        {"page/index.html", false},
    };
    for (const auto &[text, kept] : addresses)
        EXPECT_EQ(packagePageURL(parseAddress(text)).has_value(), kept) << text.toStdString();
    EXPECT_FALSE(packagePageURL(std::nullopt));

    // The file each shows in its package.
    const std::pair<QString, QString> files[] = {
        {"file:page/index.html#usage", "page/index.html"},
        {"file:page/?tab=2", "page/index.html"},
        {"file:page/deep/", "page/deep/index.html"},
        {"file:a%20b.html?x=1", "a b.html"},
    };
    for (const auto &[text, file] : files)
        EXPECT_EQ(packagePageFile(*parseAddress(text)), file) << text.toStdString();
}

// A browser signs in with the password of an address however many slashes
// or backslashes follow its scheme, none included, and with what follows an
// encoded ':' in the user's part; a person reads one in any scheme. What the
// program shows holds none of it, and an address without an authority stays
// as it is.
TEST(Addresses, ShowNoPasswordABrowserWouldSignInWith)
{
    const std::vector<std::pair<QString, QString>> addresses{
        {"http://alice:SECRETPW@127.0.0.1:8080/x", "http://alice@127.0.0.1:8080/x"},
        {"http:alice:SECRETPW@127.0.0.1:8080/x", "http:alice@127.0.0.1:8080/x"},
        {"http:/alice:SECRETPW@127.0.0.1/x", "http:/alice@127.0.0.1/x"},
        {"http:///alice:SECRETPW@127.0.0.1/x", "http:///alice@127.0.0.1/x"},
        {"HTTPS:////alice:SECRETPW@Example.COM/x", "HTTPS:////alice@Example.COM/x"},
        {"https:\\\\alice:SECRETPW@example.com\\x", "https:\\\\alice@example.com\\x"},
        {"http:/\\alice:SECRETPW@example.com", "http:/\\alice@example.com"},
        {"wss:alice:SECRETPW@example.com/socket", "wss:alice@example.com/socket"},
        {"ws://alice:SECRETPW@example.com", "ws://alice@example.com"},
        {"ftp:/alice:SECRETPW@example.com/f", "ftp:/alice@example.com/f"},
        // Spaces before it, and tabs and line breaks anywhere, do not count.
        {"  \thttp:alice:SECRETPW@example.com", "  \thttp:alice@example.com"},
        {"ht\ttp:\n/\r/alice:SECRETPW@example.com/x", "ht\ttp:\n/\r/alice@example.com/x"},
        {"http://alice:SECRET\tPW@example.com", "http://alice@example.com"},
        // The password ends at the authority's last '@' and holds any ':'.
        {"http://alice:SECRET@PW@example.com/x", "http://alice@example.com/x"},
        {"http:alice:SE:CR@ET:PW@example.com:81/x", "http:alice@example.com:81/x"},
        {"http://alice:SECRET%40PW%3A@example.com/x", "http://alice@example.com/x"},
        {"http://al@ice:SECRETPW@example.com", "http://al@ice@example.com"},
        {"http://alice:SECRETPW@[::1]:8080/x", "http://alice@[::1]:8080/x"},
        {"http://alice:@example.com", "http://alice@example.com"},
        {"custom://alice:SECRETPW@example.com/x", "custom://alice@example.com/x"},
        // The user's part ends at its first ':', encoded or not.
        {"http://alice%3ASECRETPW@127.0.0.1:8080/x", "http://alice@127.0.0.1:8080/x"},
        {"https://alice%3aSECRETPW@example.com", "https://alice@example.com"},
        {"http:alice%3ASECRETPW@example.com/x", "http:alice@example.com/x"},
        {"http://alice%3ASE:CR@ET%3APW@example.com", "http://alice@example.com"},
        {"http://alice%3\tASECRETPW@example.com", "http://alice@example.com"},
        {"http://alice%3A@example.com", "http://alice@example.com"},
        {"http://alice%3ASECRETPW@/x", "http://alice@/x"},
        // A scheme mistyped or of another kind, with any number of slashes.
        {"htp:alice:SECRETPW@example.com/x", "htp:alice@example.com/x"},
        {"htp:alice%3ASECRETPW@example.com/x", "htp:alice@example.com/x"},
        {"custom:alice:SECRETPW@c", "custom:alice@c"},
        {"custom:///alice:SECRETPW@c", "custom:///alice@c"},
        {"htp:\\\\alice:SECRETPW@example.com", "htp:\\\\alice@example.com"},
        {"mailto:alice:SECRETPW@example.com", "mailto:alice@example.com"},
        // Nothing to hide.
        {"http://alice@example.com/x", "http://alice@example.com/x"},
        {"http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"http://example.com/p?who=alice:b@c#d:e@f", "http://example.com/p?who=alice:b@c#d:e@f"},
        {"http://example.com\\alice:b@c", "http://example.com\\alice:b@c"},
        {"http://alice%3Bb%3@c", "http://alice%3Bb%3@c"},
        {"http://alice%253Ab@c", "http://alice%253Ab@c"},
        {"mailto:alice@example.com", "mailto:alice@example.com"},
        {"custom:a/b:c@d", "custom:a/b:c@d"},
        {"file:page/index.html", "file:page/index.html"},
        {"about:blank", "about:blank"},
        {"data:text/html,alice:b@c", "data:text/html,alice:b@c"},
        {"", ""},
    };
    for (const auto &[text, shown] : addresses) {
        EXPECT_EQ(addressWithoutPassword(text), shown) << text.toStdString();
        EXPECT_EQ(addressWithoutPassword(StoredUrl(QUrl(text), text)), shown) << text.toStdString();
    }
}

// The host is read where a browser reads it, also without the two slashes.
TEST(Addresses, HostIsWhereABrowserReadsIt)
{
    const std::pair<QString, QString> hosts[] = {
        {"HTTP:alice:SECRET@PW@Example.COM:81/x", "Example.COM"},
        {"https:\\\\[::1]:8080\\x", "[::1]"},
        {"http://[::1]/x", "[::1]"},
        {"http://example.com?q=a@b:c", "example.com"},
        {"file:page/index.html", ""},
    };
    for (const auto &[text, host] : hosts)
        EXPECT_EQ(hostIn(text), host) << text.toStdString();
}

TEST(SlideLookups, WebPageAndBrowserProfile)
{
    Slide web = newSlide(SlideLayout::web);
    EXPECT_FALSE(hasWebPage(web));
    web.url = QUrl(QStringLiteral("https://example.com"));
    EXPECT_TRUE(hasWebPage(web));
    Slide image = newSlide(SlideLayout::image);
    image.url = web.url;
    EXPECT_FALSE(hasWebPage(image));

    Deck deck = newDeck();
    const QUuid shared = QUuid::createUuid();
    deck.browserProfiles = {{shared, QStringLiteral("First")}, {shared, QStringLiteral("Second")}};
    EXPECT_EQ(browserProfile(deck, shared)->name, QStringLiteral("First"));
    EXPECT_FALSE(browserProfile(deck, std::nullopt));
    EXPECT_FALSE(browserProfile(deck, QUuid::createUuid()));
}

TEST(StripBodyLinks, RemovesLinksAndKeepsEverythingElse)
{
    AttributedText body;
    body.append(QStringLiteral("see "), {.underline = true});
    body.append(QStringLiteral("here"),
                {.underline = true, .link = QStringLiteral("https://example.com")});
    AttributedText expected;
    expected.append(QStringLiteral("see here"), {.underline = true});
    EXPECT_EQ(stripBodyLinks(body), expected);
}
