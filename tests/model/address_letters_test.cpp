#include "model/address_letters.h"
#include "model/slide_functions.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>

using namespace kestova;

namespace {

struct Shown
{
    const char *name;
    QString stored;
    QString shown;
};

void PrintTo(const Shown &row, std::ostream *out)
{
    *out << row.name;
}

// The text of an address as a browser's bar shows it, row by row; typing the
// text shown back gives the very address stored.
class AddressLetters : public ::testing::TestWithParam<Shown>
{
};

const Shown shownRows[] = {
    // The names of a package's pages, and of a site's.
    {"ascii", QStringLiteral("file:page/index.html"), QStringLiteral("file:page/index.html")},
    {"space", QStringLiteral("file:page/my%20page.html"),
     QStringLiteral("file:page/my%20page.html")},
    {"e acute", QStringLiteral("file:page/caf%C3%A9.html"), QStringLiteral("file:page/café.html")},
    {"cjk", QStringLiteral("file:page/%E8%B3%87%E6%96%99.html"),
     QStringLiteral("file:page/資料.html")},
    {"a web page", QStringLiteral("https://Example.COM/men%C3%BC/caf%C3%A9"),
     QStringLiteral("https://Example.COM/menü/café")},
    // Beside them: the code in small letters, a letter beyond the basic
    // plane, letters in the query and the fragment, a folder, a letter
    // written as it reads already.
    {"small hex digits", QStringLiteral("file:page/caf%c3%a9.html"),
     QStringLiteral("file:page/café.html")},
    {"four bytes", QStringLiteral("file:page/%F0%9F%98%80.html"),
     QStringLiteral("file:page/😀.html")},
    {"query and fragment", QStringLiteral("file:page/a.html?q=%C3%A9%20x#%E6%96%99"),
     QStringLiteral("file:page/a.html?q=é%20x#料")},
    {"a folder", QStringLiteral("file:%C3%A9t%C3%A9/"), QStringLiteral("file:été/")},
    {"as it reads", QStringLiteral("https://example.com/café"),
     QStringLiteral("https://example.com/café")},
    // What stays in code: ASCII, spaces of any script, what hides or turns
    // the text around, and bytes that are no letter.
    {"ascii in code", QStringLiteral("file:page/a%2Fb%25c%3Fd%23e%41.html"),
     QStringLiteral("file:page/a%2Fb%25c%3Fd%23e%41.html")},
    {"no-break space", QStringLiteral("file:page/a%C2%A0b.html"),
     QStringLiteral("file:page/a%C2%A0b.html")},
    {"ideographic space", QStringLiteral("file:page/a%E3%80%80b.html"),
     QStringLiteral("file:page/a%E3%80%80b.html")},
    {"right-to-left override", QStringLiteral("file:page/a%E2%80%AEb%C3%A9.html"),
     QStringLiteral("file:page/a%E2%80%AEbé.html")},
    {"zero width space", QStringLiteral("file:page/a%E2%80%8Bb.html"),
     QStringLiteral("file:page/a%E2%80%8Bb.html")},
    {"line separator", QStringLiteral("file:page/a%E2%80%A8b.html"),
     QStringLiteral("file:page/a%E2%80%A8b.html")},
    {"c1 control", QStringLiteral("file:page/a%C2%85b.html"),
     QStringLiteral("file:page/a%C2%85b.html")},
    {"private use", QStringLiteral("file:page/a%EE%80%80b.html"),
     QStringLiteral("file:page/a%EE%80%80b.html")},
    {"no utf-8", QStringLiteral("file:page/caf%E9.html"), QStringLiteral("file:page/caf%E9.html")},
    {"cut short", QStringLiteral("file:page/caf%C3"), QStringLiteral("file:page/caf%C3")},
    {"a letter cut short before one", QStringLiteral("file:page/%E8%B3%C3%A9"),
     QStringLiteral("file:page/%E8%B3é")},
    {"overlong", QStringLiteral("file:page/%C0%AFx"), QStringLiteral("file:page/%C0%AFx")},
    {"a half of a pair", QStringLiteral("file:page/%ED%A0%80x"),
     QStringLiteral("file:page/%ED%A0%80x")},
    {"past the last letter", QStringLiteral("file:page/%F4%90%80%80x"),
     QStringLiteral("file:page/%F4%90%80%80x")},
    // The user, password and host are shown as written.
    {"authority", QStringLiteral("https://us%C3%A9r@xn--caf-dma.example/caf%C3%A9"),
     QStringLiteral("https://us%C3%A9r@xn--caf-dma.example/café")},
};

TEST_P(AddressLetters, ShowLettersAsABrowserShowsThem)
{
    const Shown &row = GetParam();
    EXPECT_EQ(readableAddress(row.stored).toStdString(), row.shown.toStdString());
    // The text shown, typed back, is the address stored.
    const std::optional<QUrl> stored = parseAddress(row.stored);
    const std::optional<QUrl> typed = parseAddress(addressWithLettersInCode(row.shown));
    ASSERT_TRUE(stored && typed);
    EXPECT_EQ(typed->toString(QUrl::FullyEncoded).toStdString(),
              stored->toString(QUrl::FullyEncoded).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Rows, AddressLetters, ::testing::ValuesIn(shownRows),
                         [](const ::testing::TestParamInfo<Shown> &info) {
                             std::string name = info.param.name;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                                 '_');
                             return name;
                         });

// A web address typed as it reads is kept with its letters in code, as the
// field shows a stored one read back; the rest of what was typed, capitals
// and host included, stays as typed.
TEST(Addresses, TypedLettersAreKeptInCode)
{
    const struct
    {
        QString typed;
        QString kept;
        QString shown;
    } rows[] = {
        {"https://example.com/index.html", "https://example.com/index.html",
         "https://example.com/index.html"},
        {"https://example.com/my%20page.html", "https://example.com/my%20page.html",
         "https://example.com/my%20page.html"},
        {"https://example.com/café.html", "https://example.com/caf%C3%A9.html",
         "https://example.com/café.html"},
        {"https://example.com/資料.html", "https://example.com/%E8%B3%87%E6%96%99.html",
         "https://example.com/資料.html"},
        {"Example.COM/Menü?q=é#Ü", "https://Example.COM/Men%C3%BC?q=%C3%A9#%C3%9C",
         "https://Example.COM/Menü?q=é#Ü"},
        {"localhost:3000/😀", "http://localhost:3000/%F0%9F%98%80", "http://localhost:3000/😀"},
        {"HTTPS://bücher.example/é", "HTTPS://bücher.example/%C3%A9", "HTTPS://bücher.example/é"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        const std::optional<StoredUrl> url = urlFromTypedText(row.typed);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->text().toStdString(), row.kept.toStdString());
        EXPECT_EQ(readableAddress(url->text()).toStdString(), row.shown.toStdString());
    }
}

} // namespace
