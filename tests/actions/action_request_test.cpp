/*
 * Tests ActionRunner's three static helpers: makeRequest, which turns a typed request spec plus
 * profile cookies into an ActionRequest or an ActionRequestError; cookieMatches; and
 * responsePreview. Each test runs a table of cases, and SCOPED_TRACE names the failing case. Where
 * a test expects a request, std::get takes that alternative of the result, so an error result ends
 * the test with a thrown exception.
 */
#include "actions/action_runner.h"

#include <gtest/gtest.h>

using namespace kestova;
using namespace Qt::StringLiterals;

namespace {

// Each header gets a fresh id, so two fields with the same name and value are still distinct
// entries.
HTTPHeaderField header(const QString &name, const QString &value)
{
    return {QUuid::createUuid(), name, value};
}

APIRequestSpec spec(const QString &method, const QString &url, QList<HTTPHeaderField> headers = {},
                    const QString &body = {})
{
    APIRequestSpec request;
    request.method = method;
    request.urlString = url;
    request.headers = std::move(headers);
    request.body = body;
    return request;
}

// The value is fixed at "v" because only the domain, path and secure flag matter to the match
// cases.
QNetworkCookie cookie(const QByteArray &name, const QString &domain, const QString &path = {},
                      bool secure = false)
{
    QNetworkCookie made(name, "v");
    made.setDomain(domain);
    made.setPath(path);
    made.setSecure(secure);
    return made;
}

} // namespace

// The URL is expected trimmed, with scheme and host lowercased. The method is expected uppercased,
// and the body sent byte for byte with its spaces.
TEST(ActionRequest, BuildsTheRequestAsTyped)
{
    const auto request = std::get<ActionRequest>(ActionRunner::makeRequest(
        spec(u"post"_s, u"  HTTPS://Example.com/api?q=1 \n"_s,
             {header({}, u"dropped"_s), header(u"X-Empty"_s, {}), header(u"X-Twice"_s, u"first"_s),
              header(u"x-twice"_s, u"other case"_s), header(u"X-Twice"_s, u"second"_s)},
             u" {\"a\": 1} "_s),
        {}));

    EXPECT_EQ(request.url, QUrl(u"https://example.com/api?q=1"_s));
    EXPECT_EQ(request.method, "POST");
    // A nameless header is dropped, but an empty value is kept. Repeats with the same case merge:
    // the last value sits in the first one's place. A differently cased name stays separate. With
    // no Content-Type typed, application/json is appended last.
    const QList<std::pair<QString, QString>> expected{{u"X-Empty"_s, {}},
                                                      {u"X-Twice"_s, u"second"_s},
                                                      {u"x-twice"_s, u"other case"_s},
                                                      {u"Content-Type"_s, u"application/json"_s}};
    EXPECT_EQ(request.headers, expected);
    EXPECT_EQ(request.body, QByteArray(" {\"a\": 1} "));
}

TEST(ActionRequest, BodyAndContentTypeRules)
{
    struct Case
    {
        QString method;
        QList<HTTPHeaderField> headers;
        QString body;
        std::optional<QByteArray> expectedBody;
        std::optional<QString> expectedContentType;
    };
    // GET and HEAD send no body even when one is typed. An empty body sends none and adds no
    // content type. PUT with a body gets the JSON default. PATCH keeps its typed type and sends
    // "é" as its two UTF-8 bytes.
    const Case cases[] = {
        {u"GET"_s, {}, u"{}"_s, std::nullopt, std::nullopt},
        {u"head"_s, {}, u"{}"_s, std::nullopt, std::nullopt},
        {u"POST"_s, {}, {}, std::nullopt, std::nullopt},
        {u"DELETE"_s, {}, {}, std::nullopt, std::nullopt},
        {u"PUT"_s, {}, u"x"_s, "x", u"application/json"_s},
        {u"PATCH"_s,
         {header(u"content-TYPE"_s, u"text/plain"_s)},
         u"é"_s,
         "\xc3\xa9",
         u"text/plain"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method.toStdString());
        const auto request = std::get<ActionRequest>(
            ActionRunner::makeRequest(spec(c.method, u"http://h/"_s, c.headers, c.body), {}));
        EXPECT_EQ(request.body, c.expectedBody);
        // The PATCH case types "content-TYPE", so this lookup by "Content-Type" must ignore case.
        EXPECT_EQ(request.header(u"Content-Type"), c.expectedContentType);
        // The typed content type is sent alone.
        const auto count =
            std::count_if(request.headers.begin(), request.headers.end(), [](const auto &h) {
                return h.first.compare(u"content-type"_s, Qt::CaseInsensitive) == 0;
            });
        // A typed content type, in any case, means the default is not added beside it.
        EXPECT_LE(count, 1);
    }
}

// With no cookie typed, the profile cookies are joined as "name=value" pairs separated by "; ". A
// typed Cookie header, in any case, replaces them entirely.
TEST(ActionRequest, ProfileCookiesUnlessACookieWasTyped)
{
    const QList<QNetworkCookie> cookies{QNetworkCookie("a", "1"), QNetworkCookie("b", "2")};
    const auto withCookies =
        std::get<ActionRequest>(ActionRunner::makeRequest(spec(u"GET"_s, u"http://h/"_s), cookies));
    EXPECT_EQ(withCookies.header(u"cookie"), u"a=1; b=2"_s);

    const auto typed = std::get<ActionRequest>(ActionRunner::makeRequest(
        spec(u"GET"_s, u"http://h/"_s, {header(u"COOKIE"_s, u"mine=1"_s)}), cookies));
    EXPECT_EQ(typed.headers, (QList<std::pair<QString, QString>>{{u"COOKIE"_s, u"mine=1"_s}}));
}

TEST(ActionRequest, RejectsWhatCannotBeSentSafely)
{
    struct Case
    {
        APIRequestSpec spec;
        QString error;
    };
    // Messages quote the input trimmed and without any password, even one behind an encoded colon.
    // Bidirectional control characters are stripped. CR and LF in a name show as spaces, so
    // "X\r\nY" reads "X  Y". A value holding CR, LF or NUL is reported as a line break.
    const Case cases[] = {
        {spec(u"GET"_s, u" \n "_s), u"URL is empty"_s},
        {spec(u"GET"_s, u" example.com/x "_s), u"\"example.com/x\" isn't a valid http(s) URL"_s},
        {spec(u"GET"_s, u"ftp://example.com"_s),
         u"\"ftp://example.com\" isn't a valid http(s) URL"_s},
        {spec(u"GET"_s, u"http://exa mple.com"_s),
         u"\"http://exa mple.com\" isn't a valid http(s) URL"_s},
        // A password typed into it stays out of the message.
        {spec(u"GET"_s, u"htp://alice:SECRETPW@h/x"_s),
         u"\"htp://alice@h/x\" isn't a valid http(s) URL"_s},
        {spec(u"GET"_s, u"wss:alice:SECRETPW@h/x"_s),
         u"\"wss:alice@h/x\" isn't a valid http(s) URL"_s},
        {spec(u"GET"_s, u"htp:alice:SECRETPW@h/x"_s),
         u"\"htp:alice@h/x\" isn't a valid http(s) URL"_s},
        {spec(u"GET"_s, u"wss://alice%3ASECRETPW@h/x"_s),
         u"\"wss://alice@h/x\" isn't a valid http(s) URL"_s},
        {spec(u"GET / HTTP/1.1"_s, u"http://h/"_s),
         u"\"GET / HTTP/1.1\" isn't a valid HTTP method"_s},
        {spec({}, u"http://h/"_s), u"\"\" isn't a valid HTTP method"_s},
        // Bidirectional controls typed into a field cannot turn the message.
        {spec(u"G\u202EET"_s, u"http://h/"_s), u"\"GET\" isn't a valid HTTP method"_s},
        {spec(u"GET"_s, u"\u2067ftp://x\u202E"_s), u"\"ftp://x\" isn't a valid http(s) URL"_s},
        {spec(u"GET"_s, u"http://h/"_s, {header(u"X\u200FY"_s, u"1"_s)}),
         u"\"XY\" isn't a valid header name"_s},
        {spec(u"GET"_s, u"http://h/"_s, {header(u"X\r\nY"_s, u"1"_s)}),
         u"\"X  Y\" isn't a valid header name"_s},
        {spec(u"GET"_s, u"http://h/"_s, {header(u"X Y"_s, u"1"_s)}),
         u"\"X Y\" isn't a valid header name"_s},
        {spec(u"GET"_s, u"http://h/"_s, {header(u"X-A"_s, u"1\nInjected: yes"_s)}),
         u"The value of \"X-A\" contains a line break"_s},
        {spec(u"GET"_s, u"http://h/"_s, {header(u"X-A"_s, u"1\r"_s)}),
         u"The value of \"X-A\" contains a line break"_s},
        {spec(u"GET"_s, u"http://h/"_s, {header(u"X-A"_s, QString(u"a\0b"_s))}),
         u"The value of \"X-A\" contains a line break"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        const auto result = ActionRunner::makeRequest(c.spec, {});
        // ASSERT here ends the whole test, not just this case, before std::get could throw.
        ASSERT_TRUE(std::holds_alternative<ActionRequestError>(result));
        EXPECT_EQ(std::get<ActionRequestError>(result).text, c.error);
    }
}

TEST(ActionRequest, CookieMatches)
{
    struct Case
    {
        QNetworkCookie cookie;
        QString url;
        bool matches;
    };
    // A domain without a leading dot matches only that host, ignoring case. A leading dot adds
    // subdomains, but not a host that merely ends in the same letters. Paths match on a "/"
    // boundary: "/api" takes "/api/x" but not "/apix". A URL with no path matches only an empty
    // cookie path. Secure cookies need https in any case, and a relative URL matches nothing.
    const Case cases[] = {
        {cookie("host", u"example.com"_s), u"http://example.com/"_s, true},
        {cookie("host", u"Example.COM"_s), u"http://EXAMPLE.com"_s, true},
        {cookie("host", u"example.com"_s), u"http://api.example.com/"_s, false},
        {cookie("dot", u".example.com"_s), u"http://example.com/"_s, true},
        {cookie("dot", u".example.com"_s), u"http://api.example.com/"_s, true},
        {cookie("dot", u".example.com"_s), u"http://badexample.com/"_s, false},
        {cookie("path", u"h"_s, u"/api"_s), u"http://h/api"_s, true},
        {cookie("path", u"h"_s, u"/api"_s), u"http://h/api/x"_s, true},
        {cookie("path", u"h"_s, u"/api"_s), u"http://h/apix"_s, false},
        {cookie("path", u"h"_s, u"/api/"_s), u"http://h/api/x"_s, true},
        {cookie("path", u"h"_s, u"/api"_s), u"http://h"_s, false},
        {cookie("root", u"h"_s), u"http://h"_s, true},
        {cookie("secure", u"h"_s, u"/"_s, true), u"http://h/"_s, false},
        {cookie("secure", u"h"_s, u"/"_s, true), u"HTTPS://h/"_s, true},
        {cookie("nohost", u"h"_s), u"/relative"_s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.cookie.domain() + c.cookie.path() + u" → "_s + c.url).toStdString());
        EXPECT_EQ(ActionRunner::cookieMatches(c.cookie, QUrl(c.url)), c.matches);
    }
}

TEST(ActionRequest, ResponsePreview)
{
    const QString family = u"👩‍👩‍👧"_s;
    const QString accented = u"e\u0301"_s;
    // Each loop adds two user-perceived characters, an emoji family and an e with a combining
    // accent, so 150 turns give 300.
    QString threeHundred;
    for (int i = 0; i < 150; ++i)
        threeHundred += family + accented;

    struct Case
    {
        QByteArray body;
        std::optional<QString> preview;
    };
    // An empty body has no preview, but whitespace alone gives an empty string. Runs of
    // whitespace, including U+2028 and no-break space, collapse to one space, and the ends are
    // trimmed. Bytes that are not valid UTF-8 read one byte per character, as Latin-1. The
    // 300-character cut comes before trimming: 299 spaces plus "ab" keeps the spaces and "a",
    // which trims to "a".
    const Case cases[] = {
        {{}, std::nullopt},
        {" \n\t\r\n ", u""_s},
        {"  {\"a\":\n1}\r\n", u"{\"a\": 1}"_s},
        {"a\u2028b\u00a0c"_ba, u"a b c"_s},
        {(threeHundred + u"cut off"_s).toUtf8(), threeHundred},
        {"caf\xe9 \xff", u"café ÿ"_s},
        {QByteArray(299, ' ') + "ab", u"a"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.left(40).toStdString());
        EXPECT_EQ(ActionRunner::responsePreview(c.body), c.preview);
    }
}
