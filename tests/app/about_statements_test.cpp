/*
 * Checks the About text derived from BuildInfo. It covers the version string and alpha flag, the
 * disclaimer and privacy statement lists and their order, and an update-check statement that must
 * match whether a feed is set. It also covers this build's own values and how an update-feed
 * setting becomes a URL.
 */
#include "app/about_dialog.h"
#include "app/about_statements.h"

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// The build number defaults to 7 and the feed to an empty URL, which the privacy statements treat
// as no update checks.
BuildInfo build(const QString &version, const QString &number = "7", const QUrl &feed = {})
{
    return {.shortVersion = version, .buildNumber = number, .updateFeedUrl = feed};
}

// Collects the titles in order, so comparing lists also checks the ordering.
QStringList titles(const QList<AboutStatement> &statements)
{
    QStringList list;
    for (const AboutStatement &statement : statements)
        list.append(statement.title);
    return list;
}

} // namespace

TEST(AboutStatements, VersionTextAndAlphaBuilds)
{
    struct Case
    {
        QString version;
        QString number;
        QString text;
        bool alpha;
        QString aboutLine;
    };
    // The rows show the rule: 0.4 and 0.9 are alpha, while 0, 1.0, 1.2 and 10.1 are not, and the
    // alpha About line drops the build number. An empty version or build number shows as an en
    // dash in its place.
    const Case cases[] = {
        {"0.4", "17", "0.4 (17) \u00B7 Alpha", true, "Version 0.4 Alpha"},
        {"0.9", "3", "0.9 (3) \u00B7 Alpha", true, "Version 0.9 Alpha"},
        {"1.2", "30", "1.2 (30)", false, "Version 1.2 (30)"},
        {"1.0", "1", "1.0 (1)", false, "Version 1.0 (1)"},
        {"0", "5", "0 (5)", false, "Version 0 (5)"},
        {"10.1", "2", "10.1 (2)", false, "Version 10.1 (2)"},
        {"", "4", "\u2013 (4)", false, "Version \u2013 (4)"},
        {"1.0", "", "1.0 (\u2013)", false, "Version 1.0 (\u2013)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const BuildInfo info = build(c.version, c.number);
        EXPECT_EQ(versionText(info), c.text);
        EXPECT_EQ(isAlphaBuild(info), c.alpha);
        EXPECT_EQ(AboutDialog::versionLine(info), c.aboutLine);
        EXPECT_EQ(AboutDialog(info).versionLineText(), c.aboutLine);

        const QList<AboutStatement> disclaimers = disclaimerStatements(info);
        // Alpha builds get one extra disclaimer, placed first; the last disclaimer is the same for
        // every build.
        ASSERT_EQ(disclaimers.size(), c.alpha ? 4 : 3);
        EXPECT_EQ(disclaimers.first().title == "An alpha by one developer", c.alpha);
        EXPECT_EQ(disclaimers.last().title, "Free, and provided as is");
        // There are five privacy statements whatever the version.
        EXPECT_EQ(privacyStatements(info).size(), 5);
    }
}

TEST(AboutStatements, PrivacyStatementsInTheirOrder)
{
    const QList<AboutStatement> statements =
        privacyStatements(build("1.0", "1", QUrl("https://updates.example.net/kestova/feed.json")));
    EXPECT_EQ(titles(statements),
              QStringList({"Nothing goes to the developer", "Decks are files you keep",
                           "Web slides load directly", "Demo actions run only when asked",
                           "One update check a day"}));
    // The third statement's detail must match this exact wording.
    EXPECT_EQ(statements[2].detail,
              "Each site sees your IP address, as in a browser. Sign-ins stay in each browser "
              "profile on this computer until you clear them.");
}

// The statements are promises: they must be true of this build.
TEST(AboutStatements, TheUpdateStatementTellsWhatThisBuildDoes)
{
    // The detail names only the feed's host, leaving out the port and path.
    const AboutStatement withFeed =
        privacyStatements(build("1.0", "1", QUrl("https://updates.example.net:8443/f.json")))
            .last();
    EXPECT_EQ(withFeed.title, "One update check a day");
    EXPECT_TRUE(withFeed.detail.startsWith("Asks updates.example.net for a new version"))
        << withFeed.detail.toStdString();

    const AboutStatement withoutFeed = privacyStatements(build("1.0")).last();
    EXPECT_EQ(withoutFeed.title, "No update checks");
    EXPECT_EQ(withoutFeed.detail, "This build never checks for updates.");

    for (const BuildInfo &info : {build("1.0"), build("0.3", "1", QUrl("https://a.example"))}) {
        for (const AboutStatement &statement :
             privacyStatements(info) + disclaimerStatements(info)) {
            // Neither list may contain any of these words, whether or not a feed is set and
            // whether or not the build is alpha.
            for (const char *untrue : {"Mac", "CloudFront", "Amazon"}) {
                EXPECT_FALSE(statement.title.contains(untrue));
                EXPECT_FALSE(statement.detail.contains(untrue)) << statement.detail.toStdString();
            }
        }
    }
}

TEST(AboutStatements, ThisBuildsValues)
{
    const BuildInfo current = BuildInfo::current();
    EXPECT_FALSE(current.shortVersion.isEmpty());
    EXPECT_FALSE(current.buildNumber.isEmpty());
    // The rights line is the build's setting, empty unless the build gives one.
    EXPECT_EQ(rightsText(current), QStringLiteral(KESTOVA_RIGHTS_TEXT));
    EXPECT_EQ(websiteURL().scheme(), "https");
    EXPECT_EQ(contactURL().scheme(), "mailto");
    EXPECT_TRUE(websiteURL().isValid() && contactURL().isValid());
}

TEST(AboutStatements, OnlyAWebAddressConfiguresTheUpdateFeed)
{
    struct Case
    {
        QString setting;
        QUrl feed;
    };
    // Surrounding spaces are trimmed. Only http and https addresses with a well-formed host are
    // accepted. A bare host, ftp, file, a missing host or a space in the host all give an empty
    // URL.
    const Case cases[] = {
        {"https://updates.example.net/kestova/feed.json",
         QUrl("https://updates.example.net/kestova/feed.json")},
        {" http://127.0.0.1:8080/f.json ", QUrl("http://127.0.0.1:8080/f.json")},
        {"", QUrl()},
        {"updates.example.net/feed.json", QUrl()},
        {"ftp://updates.example.net/feed.json", QUrl()},
        {"file:///tmp/feed.json", QUrl()},
        {"https://", QUrl()},
        {"https://exa mple.net/feed", QUrl()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        EXPECT_EQ(updateFeedUrlFromSetting(c.setting), c.feed);
    }
}
