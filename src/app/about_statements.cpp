/*
 * Gives the build's description of itself and the translated promises shown about privacy and
 * disclaimers. BuildInfo::current takes its texts from build-time macros. Every statement function
 * works from a BuildInfo, so the alpha notice depends on the version and the update statement on
 * the feed address. AboutTexts lends its translation context to every text here.
 */
#include "about_statements.h"

#include "model/slide_functions.h"

#include <QCoreApplication>

namespace kestova {

namespace {

class AboutTexts
{
    // Gives the class a static tr that translates under the "AboutTexts" context.
    Q_DECLARE_TR_FUNCTIONS(AboutTexts)

public:
    // Title and detail are translated under the same context.
    static AboutStatement statement(const char *title, const char *detail)
    {
        return {tr(title), tr(detail)};
    }
};

QString orDash(const QString &value)
{
    // U+2013 is the en dash.
    return value.isEmpty() ? QStringLiteral("\u2013") : value;
}

AboutStatement updateStatement(const BuildInfo &build)
{
    // An empty feed address, which updateFeedUrlFromSetting returns for any unusable setting,
    // means the build never checks.
    if (build.updateFeedUrl.isEmpty())
        return AboutTexts::statement("No update checks", "This build never checks for updates.");
    // Only the host is named, not the full feed address.
    return {AboutTexts::tr("One update check a day"),
            AboutTexts::tr("Asks %1 for a new version; that server sees your IP address. Nothing "
                           "about you or your decks is sent. You can turn it off in Settings.")
                .arg(build.updateFeedUrl.host())};
}

} // namespace

QUrl updateFeedUrlFromSetting(const QString &setting)
{
    // The trimmed setting must parse, pass webURL and have a host; otherwise the empty URL leaves
    // the build without update checks.
    const auto url = webURL(parseAddress(setting.trimmed()));
    return url && !url->host().isEmpty() ? *url : QUrl();
}

BuildInfo BuildInfo::current()
{
    // Each text comes from a build-time macro; the feed goes through the same check as any
    // setting.
    return {
        .shortVersion = QStringLiteral(KESTOVA_VERSION),
        .buildNumber = QStringLiteral(KESTOVA_BUILD_NUMBER),
        .rightsText = QStringLiteral(KESTOVA_RIGHTS_TEXT),
        .updateFeedUrl = updateFeedUrlFromSetting(QStringLiteral(KESTOVA_UPDATE_FEED_URL)),
    };
}

QString shortVersion(const BuildInfo &build)
{
    return orDash(build.shortVersion);
}

QString buildNumber(const BuildInfo &build)
{
    return orDash(build.buildNumber);
}

bool isAlphaBuild(const BuildInfo &build)
{
    // "0.4" is an alpha; "10.1" and a bare "0" are not.
    return build.shortVersion.startsWith(u"0.");
}

std::optional<AboutStatement> alphaNotice(const BuildInfo &build)
{
    if (!isAlphaBuild(build))
        return std::nullopt;
    return AboutTexts::statement("An alpha by one developer",
                                 "Its look and behaviour may change between versions, and decks "
                                 "may gain fields that older versions ignore.");
}

QList<AboutStatement> privacyStatements(const BuildInfo &build)
{
    return {
        AboutTexts::statement("Nothing goes to the developer",
                              "No account, no tracking, no analytics."),
        AboutTexts::statement("Decks are files you keep",
                              "Saved where you choose. Headers you enter for demo actions, such "
                              "as tokens, are stored as plain text."),
        AboutTexts::statement("Web slides load directly",
                              "Each site sees your IP address, as in a browser. Sign-ins stay in "
                              "each browser profile on this computer until you clear them."),
        AboutTexts::statement("Demo actions run only when asked",
                              "When you run one, or a slide you present runs it. Requests go only "
                              "to the addresses in the deck. Actions from a deck made elsewhere "
                              "wait until you allow them, and this computer remembers your "
                              "choice."),
        updateStatement(build),
    };
}

QList<AboutStatement> disclaimerStatements(const BuildInfo &build)
{
    QList<AboutStatement> statements;
    // The alpha notice, when there is one, comes before the fixed statements.
    if (const auto notice = alphaNotice(build))
        statements.append(*notice);
    statements += {
        AboutTexts::statement("Present decks only from people you trust",
                              "Kestova asks before running demo actions from a deck made "
                              "elsewhere. Once allowed, they do exactly what the deck says, "
                              "signed in with its browser profiles."),
        AboutTexts::statement("Websites belong to their owners",
                              "Pages load unchanged, and their terms and privacy policies apply."),
        AboutTexts::statement("Free, and provided as is",
                              "No warranty. Keep a copy of decks you rely on, and run Check Web "
                              "Slides before a talk."),
    };
    return statements;
}

QString versionText(const BuildInfo &build)
{
    // A missing build number still shows, as "1.2 (–)".
    QString text = shortVersion(build) + QStringLiteral(" (") + buildNumber(build) + u')';
    if (isAlphaBuild(build))
        text += QStringLiteral(" \u00B7 ") + AboutTexts::tr("Alpha");
    return text;
}

QString rightsText(const BuildInfo &build)
{
    // Returned as stored, with no dash for an empty value, so the About window can leave the line
    // out.
    return build.rightsText;
}

const QUrl &websiteURL()
{
    // Built once, on first call, in strict parsing mode.
    static const QUrl url(QStringLiteral(KESTOVA_WEBSITE_URL), QUrl::StrictMode);
    return url;
}

const QUrl &contactURL()
{
    // The prefix joins the macro's string literal at compile time.
    static const QUrl url(QStringLiteral("mailto:" KESTOVA_CONTACT_EMAIL), QUrl::StrictMode);
    return url;
}

QString aboutTagline()
{
    return AboutTexts::tr("Slides with live web pages in them, so a talk can show the real "
                          "product, signed in and ready, instead of screenshots of it.");
}

} // namespace kestova
