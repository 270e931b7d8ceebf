/*
 * Covers hex colour parsing and formatting, the choice of black or white text over a colour, and
 * how a deck's accent colour is chosen. The helper reduces the parsed colour to a packed QRgb, so
 * expectations can be written as qRgb values or nullopt.
 */
#include "model/colors.h"

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// Returns nullopt when colorFromHex rejects the text, and otherwise the colour as a packed QRgb.
std::optional<QRgb> rgbOf(QStringView text)
{
    const auto color = colorFromHex(text);
    return color ? std::optional<QRgb>(color->rgb()) : std::nullopt;
}

} // namespace

TEST(HexRGBComponents, AcceptsExactlySixDigits)
{
    // The first case reads as 0x3B=59, 0x5A=90 and 0x7A=122. Surrounding whitespace is ignored,
    // including Unicode separators. A leading sign is taken as part of a number: "+3B5A7" gives
    // 0x03B5A7 and "-00000" gives zero, while "-00001" is rejected. Any other length, a doubled
    // "#", inner spaces, non-hex letters and full-width digits are all rejected.
    const std::vector<std::pair<QString, std::optional<QRgb>>> cases{
        {"#3B5A7A", qRgb(59, 90, 122)},
        {"3b5a7a", qRgb(59, 90, 122)},
        {" #3B5A7A\n", qRgb(59, 90, 122)},
        {QStringLiteral("\u2029#3B5A7A\u00A0"), qRgb(59, 90, 122)},
        {"+3B5A7", qRgb(3, 181, 167)},
        {"-00000", qRgb(0, 0, 0)},
        {"-00001", std::nullopt},
        {"#FFF", std::nullopt},
        {"#3B5A7AFF", std::nullopt},
        {"##3B5A7", std::nullopt},
        {"", std::nullopt},
        {"#3B5A7G", std::nullopt},
        {"3B 5A7", std::nullopt},
        {QStringLiteral("#\uFF13B5A7A"), std::nullopt}, // a full-width digit
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(rgbOf(text), expected) << text.toStdString();
    const auto components = hexRGBComponents(u"#3B5A7A");
    ASSERT_TRUE(components);
    // Components are fractions of 255, so 90 reads as 90 / 255.
    EXPECT_DOUBLE_EQ(components->green, 90 / 255.0);
}

TEST(HexString, FormatsUpperCaseAndRoundsHalvesUp)
{
    // 0.5 × 255 = 127.5 rounds up to 128, which is 0x80.
    EXPECT_EQ(hexString(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), QStringLiteral("#808080"));
    EXPECT_EQ(hexString(defaultAccentColor()), QStringLiteral("#3B5A7A"));
    EXPECT_EQ(hexString(warningRedColor()), QStringLiteral("#C8321E"));
    EXPECT_EQ(hexString(QColor::fromHsv(0, 255, 255)), QStringLiteral("#FF0000"));
    // An invalid QColor yields no string at all.
    EXPECT_FALSE(hexString(QColor()));
}

TEST(ContrastingTextColor, PicksBlackOrWhiteByLuminance)
{
    const QColor primary(10, 20, 30);
    // Light colours such as white and mid grey get black text; dark ones get white. With no hex,
    // or one that does not parse, the given primary colour comes back unchanged.
    const std::vector<std::pair<std::optional<QString>, QColor>> cases{
        {"#FFFFFF", Qt::black}, {"#000000", Qt::white}, {"#808080", Qt::black},
        {"#3B5A7A", Qt::white}, {"#C8321E", Qt::white}, {std::nullopt, primary},
        {"red", primary},
    };
    for (const auto &[hex, expected] : cases)
        EXPECT_EQ(contrastingTextColor(hex, primary), expected)
            << hex.value_or("none").toStdString();
}

TEST(AccentColor, FollowsThemeAndAccentText)
{
    const QColor primary(1, 2, 3);
    Deck deck = newDeck();
    deck.theme = Theme::monochrome;
    deck.accentHex = QStringLiteral("#FF0000");
    // The monochrome theme ignores the stored accent and uses the primary colour.
    EXPECT_EQ(accentColor(deck, primary), primary);
    deck.theme = Theme::dark;
    EXPECT_EQ(accentColor(deck, primary), QColor(255, 0, 0));
    deck.accentHex.reset();
    // In other themes, a missing or unparsable accent falls back to the default accent and not to
    // the primary colour.
    EXPECT_EQ(accentColor(deck, primary), defaultAccentColor());
    deck.accentHex = QStringLiteral("not a colour");
    EXPECT_EQ(accentColor(deck, primary), defaultAccentColor());
}
