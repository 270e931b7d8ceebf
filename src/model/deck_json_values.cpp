/*
 * Checks each JSON value against the type deck.json expects and returns it converted. On a
 * mismatch it throws CodingFailure, which carries the key path's text and a translated problem,
 * and the deck coding turns that into a result.
 */
#include "deck_json_values.h"

#include <QCoreApplication>

namespace kestova::deckjson {

QString problemText(const char *text)
{
    // All problem texts share the "DeckJson" translation context.
    return QCoreApplication::translate("DeckJson", text);
}

[[noreturn]] void fail(const KeyPath &path, const QString &problem)
{
    throw CodingFailure{{path.text(), problem}};
}

QString stringValue(const JsonValue &value, const KeyPath &path)
{
    if (!value.isString())
        fail(path, problemText("expected a string"));
    return value.toString();
}

bool boolValue(const JsonValue &value, const KeyPath &path)
{
    if (!value.isBool())
        fail(path, problemText("expected true or false"));
    return value.toBool();
}

double numberValue(const JsonValue &value, const KeyPath &path)
{
    if (!value.isNumber())
        fail(path, problemText("expected a number"));
    return value.toDouble();
}

qint64 integerValue(const JsonValue &value, const KeyPath &path)
{
    // Both a non-number and a number that toInteger rejects fail here.
    const auto integer = value.isNumber() ? value.toInteger() : std::nullopt;
    if (!integer)
        fail(path, problemText("expected a whole number"));
    return *integer;
}

JsonValue arrayValue(const JsonValue &value, const KeyPath &path)
{
    if (!value.isArray())
        fail(path, problemText("expected an array"));
    return value;
}

QUuid uuidValue(const JsonValue &value, const KeyPath &path)
{
    if (!value.isString())
        fail(path, problemText("expected a string"));
    static const QByteArray nilText = QUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray text = value.toUtf8();
    // Only text exactly as long as nilText is parsed, so braced or otherwise spelled forms never
    // reach fromString.
    const QUuid id =
        text.size() == nilText.size() ? QUuid::fromString(QLatin1StringView(text)) : QUuid();
    // A null id passes only when the text equals nilText itself.
    if (id.isNull() && text != nilText)
        fail(path, problemText("expected a UUID"));
    return id;
}

QByteArray dataValue(const JsonValue &value, const KeyPath &path)
{
    if (!value.isString())
        fail(path, problemText("expected a string"));
    const QByteArray text = value.toUtf8();
    const auto decoded = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // A length divisible by four requires the padding: "QQ==" decodes, "QQ" fails.
    if (text.size() % 4 != 0 || !decoded)
        fail(path, problemText("expected Base64 data"));
    return decoded.decoded;
}

} // namespace kestova::deckjson
