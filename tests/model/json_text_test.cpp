/*
 * Checks the JSON reader JsonTree and the writer JsonWriter. The reader is tested with malformed
 * texts, where it must give an exact error message and offset; with values of every kind, where
 * object iteration alternates key and value; and with numbers, which are read as a double plus an
 * optional whole number. Writer output is read back by both JsonTree and QJsonDocument to prove
 * strings and doubles survive exactly, and the indented layout is compared character for
 * character.
 */
#include "model/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestova;

namespace {

// The single element of a one-element array text.
std::optional<JsonValue> onlyElement(const JsonTree &tree)
{
    // Gives nothing for a failed parse or any other shape, so the number test reports such texts
    // through its assertion instead of reading a wrong element.
    if (!tree.isValid() || !tree.root().isArray() || tree.root().size() != 1)
        return std::nullopt;
    return *tree.root().begin();
}

// Wraps the writer calls in one top-level array and returns the finished bytes.
QByteArray writtenArray(const std::function<void(JsonWriter &)> &writeElements)
{
    JsonWriter json;
    json.beginArray();
    writeElements(json);
    json.endArray();
    return json.finish();
}

} // namespace

TEST(JsonTree, RefusesWhatIsNotJson)
{
    // Each text is paired with its exact message. "[01]" reads a 0 and then finds the 1 where a
    // comma belongs, so leading zeros are refused. "[.5]" fails at the dot as an unexpected
    // character, while "[1.]" has already started a number and fails as an invalid number.
    // Overflow such as 1e400 is an error, unlike the underflow cases in the number test. The last
    // case opens one more array than maximumDepth allows.
    const std::vector<std::pair<QByteArray, QString>> cases{
        {"", "unexpected end of text"},
        {"   ", "unexpected end of text"},
        {"[1,]", "unexpected character"},
        {"[1 2]", "expected a comma or ]"},
        {R"({"a" 1})", "expected a colon"},
        {R"({"a": 1,})", "expected a key"},
        {R"({a: 1})", "expected a key"},
        {"[1] x", "unexpected text after the value"},
        {"[tru]", "unexpected character"},
        {"[01]", "expected a comma or ]"},
        {"[1.]", "invalid number"},
        {"[.5]", "unexpected character"},
        {"[+1]", "unexpected character"},
        {"[-]", "invalid number"},
        {"[1e]", "invalid number"},
        {"[1e400]", "number out of range"},
        {"[-1e400]", "number out of range"},
        {"[0.0001e400]", "number out of range"},
        {"[\"abc", "unterminated string"},
        {"[\"a\tb\"]", "control character in a string"},
        {R"(["\x"])", "invalid escape"},
        {R"(["\u12G4"])", "invalid escape"},
        // The closing quote must not count as a fourth digit.
        {R"(["\u123"])", "invalid escape"},
        {R"(["\u12"])", "invalid escape"},
        {R"(["\u"])", "invalid escape"},
        {"[\"\xC0\x80\"]", "invalid UTF-8"},
        {"[\"\xED\xA0\x80\"]", "invalid UTF-8"},
        {"[\"\xF5\x80\x80\x80\"]", "invalid UTF-8"},
        {"[\"\xE2\x82\"]", "invalid UTF-8"},
        {QByteArray(JsonTree::maximumDepth + 1, '['), "nesting too deep"},
    };
    for (const auto &[text, problem] : cases) {
        const JsonTree tree(text);
        EXPECT_FALSE(tree.isValid()) << text.toStdString();
        EXPECT_EQ(tree.error().toStdString(), problem.toStdString()) << text.toStdString();
    }
    // The offset is that of the stray x: '[' is at 0, '1' at 1, ']' at 2, the space at 3 and 'x'
    // at 4.
    EXPECT_EQ(JsonTree("[1] x").errorOffset(), 4);
}

TEST(JsonTree, ReadsValuesOfEveryKind)
{
    const JsonTree tree("\xEF\xBB\xBF"
                        R"( {"s": "caf\u00e9 \"q\" \/ \\ \n\ud83d\ude00\udc00 é", "t": true,
                        "f": false, "n": null, "a": [[], {}, 1], "o": {"k": "v"}} )");
    ASSERT_TRUE(tree.isValid()) << tree.error().toStdString();
    const JsonValue root = tree.root();
    ASSERT_TRUE(root.isObject());
    // Twelve for six members, because an object's size counts keys and values as separate
    // elements.
    ASSERT_EQ(root.size(), 12);
    QStringList keys;
    QList<JsonValue> values;
    for (auto member = root.begin(); member != root.end(); ++member) {
        keys.append((*member).toString());
        // The pre-increment steps from the key to its value; the loop's own increment then moves
        // on to the next key.
        values.append(*++member);
    }
    EXPECT_EQ(keys, (QStringList{"s", "t", "f", "n", "a", "o"}));
    EXPECT_EQ(values[0].toString(), QStringLiteral("caf\u00e9 \"q\" / \\ \n\U0001F600") +
                                        QChar(0xDC00) + QStringLiteral(" \u00e9"));
    EXPECT_TRUE(values[1].isBool() && values[1].toBool());
    EXPECT_TRUE(values[2].isBool() && !values[2].toBool());
    EXPECT_TRUE(values[3].isNull());
    EXPECT_EQ(values[4].size(), 3);
    EXPECT_EQ((*values[4].begin()).size(), 0);
    EXPECT_TRUE(values[5].isObject());
    // equals compares the whole key, so "kk" does not match.
    EXPECT_TRUE((*values[5].begin()).equals(QLatin1StringView("k")));
    EXPECT_FALSE((*values[5].begin()).equals(QLatin1StringView("kk")));
    // The key is "k" followed by a NUL character; it does not match "k", so nothing is cut short
    // at a NUL.
    EXPECT_FALSE(
        JsonTree("[\"k\\u0000\"]").root().begin().operator*().equals(QLatin1StringView("k")));
}

TEST(JsonTree, ReadsNumbersAsDoublesAndWholeNumbers)
{
    struct Case
    {
        QByteArray text;
        double value;
        std::optional<qint64> integer;
    };
    // A whole number is given only when the value is integral and fits qint64, so "3.0" and "1e2"
    // count and 2.5 does not. 2^63 is out of range however it is written, while -2^63 fits.
    // Underflow gives zero, not an error, even when the exponent itself is larger than any 64-bit
    // integer.
    const std::vector<Case> cases{
        {"0", 0, 0},
        {"-0", 0, 0},
        {"42", 42, 42},
        {"3.0", 3, 3},
        {"1e2", 100, 100},
        {"2.5", 2.5, std::nullopt},
        {"-7E-1", -0.7, std::nullopt},
        {"9223372036854775807", 9223372036854775807.0, std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", -9223372036854775808.0, std::numeric_limits<qint64>::min()},
        {"9223372036854775808", 9223372036854775808.0, std::nullopt},
        // 2^63 written with a fraction or an exponent is out of range too,
        // not the smallest integer.
        {"9223372036854775808.0", 9223372036854775808.0, std::nullopt},
        {"9.223372036854775808e18", 9223372036854775808.0, std::nullopt},
        {"-9223372036854775808.0", -9223372036854775808.0, std::numeric_limits<qint64>::min()},
        {"1e19", 1e19, std::nullopt},
        {"4.9e-324", 4.9e-324, std::nullopt},
        // Too small for a double: zero, not an error.
        {"1e-400", 0, 0},
        {"-2.5E-99999999999999999999", 0, 0},
        {"0.0000000001e-320", 0, 0},
        {"1000e-330", 0, 0},
    };
    for (const Case &c : cases) {
        // Each number is wrapped in an array so onlyElement can pick it out.
        const JsonTree tree("[" + c.text + "]");
        const auto value = onlyElement(tree);
        ASSERT_TRUE(value && value->isNumber()) << c.text.toStdString();
        EXPECT_EQ(value->toDouble(), c.value) << c.text.toStdString();
        EXPECT_EQ(value->toInteger(), c.integer) << c.text.toStdString();
    }
}

TEST(JsonWriter, StringsAndNumbersReadBackExactly)
{
    // The strings cover the empty string, characters that need escapes, control characters,
    // characters outside the BMP and unpaired surrogates; each must read back unit for unit.
    const std::vector<QString> strings{
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("quote \" backslash \\ slash / tab \t\r\n\b\f"),
        QString(QChar(0x01)) + QChar(0x1F) + QChar(0x7F),
        QStringLiteral("\u00e9\u4e2d\U0001F600\uFFFF"),
        QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDFFF),
        QString(QChar(0xDBFF)),
    };
    // The list includes the smallest subnormal, the largest finite double and negative zero, so
    // the writer must emit enough digits to give back the same bits.
    const std::vector<double> numbers{
        0.1, 1e300, -2.5e-308, 5e-324, 1.7976931348623157e308, 123456789.125, -0.0};
    const QByteArray text = writtenArray([&](JsonWriter &json) {
        for (const QString &s : strings)
            json.string(s);
        for (const double n : numbers)
            json.number(n);
        json.integer(std::numeric_limits<qint64>::min());
    });

    const JsonTree tree(text);
    ASSERT_TRUE(tree.isValid()) << tree.error().toStdString();
    auto element = tree.root().begin();
    for (const QString &s : strings) {
        EXPECT_EQ((*element).toString(), s);
        ++element;
    }
    for (const double n : numbers) {
        EXPECT_EQ((*element).toDouble(), n);
        // Negative zero compares equal to zero, so only signbit tells them apart.
        EXPECT_EQ(std::signbit((*element).toDouble()), std::signbit(n));
        ++element;
    }
    EXPECT_EQ((*element).toInteger(), std::numeric_limits<qint64>::min());

    // Other readers of JSON read the same values.
    const QJsonArray array = QJsonDocument::fromJson(text).array();
    ASSERT_EQ(array.size(), qsizetype(strings.size() + numbers.size() + 1));
    for (std::size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ(array[qsizetype(i)].toString(), strings[i]);
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(array[qsizetype(strings.size() + i)].toDouble(), numbers[i]);
}

TEST(JsonWriter, IndentsNestedValues)
{
    JsonWriter json;
    json.beginObject();
    json.key(QLatin1StringView("empty"));
    json.beginArray();
    json.endArray();
    json.key(QLatin1StringView("list"));
    json.beginArray();
    json.beginObject();
    json.endObject();
    json.null();
    json.boolean(false);
    json.endArray();
    json.endObject();
    // Each level is indented by four spaces, with one space after a colon. Empty containers stay
    // on one line as [] or {}, and the root is followed by a newline.
    EXPECT_EQ(json.finish().toStdString(), "{\n"
                                           "    \"empty\": [],\n"
                                           "    \"list\": [\n"
                                           "        {},\n"
                                           "        null,\n"
                                           "        false\n"
                                           "    ]\n"
                                           "}\n");
}
