#pragma once

// The reading of deck.json's values by type, each with the way to it from
// the root, for the error that names what is wrong where. For the deck
// coding only.

#include "bidi_text.h"
#include "deck_json.h"
#include "enum_names.h"
#include "json_text.h"

#include <QVarLengthArray>

#include <optional>

namespace kestova::deckjson {

using namespace Qt::StringLiterals;

// The way from the root to a value. Its text is built only when something
// fails, so that a successful read or write pays nothing for it.
struct KeyPath
{
    const KeyPath *parent = nullptr;
    QLatin1StringView key;
    qsizetype index = -1;

    KeyPath operator/(QLatin1StringView child) const { return {this, child}; }
    KeyPath operator[](qsizetype i) const { return {this, {}, i}; }

    QString text() const
    {
        const QString prefix = parent ? parent->text() : QString();
        if (index >= 0)
            return prefix + u'[' + QString::number(index) + u']';
        if (prefix.isEmpty())
            return key;
        return prefix + u'.' + key;
    }
};

// Thrown inside the deck coding only; its public functions turn it into a
// result.
struct CodingFailure
{
    DeckCodingError error;
};

QString problemText(const char *text);
[[noreturn]] void fail(const KeyPath &path, const QString &problem);

QString stringValue(const JsonValue &value, const KeyPath &path);
bool boolValue(const JsonValue &value, const KeyPath &path);
double numberValue(const JsonValue &value, const KeyPath &path);
qint64 integerValue(const JsonValue &value, const KeyPath &path);
JsonValue arrayValue(const JsonValue &value, const KeyPath &path);
// Exactly 8-4-4-4-12 hexadecimal digits in either case: no braces, no other
// spelling that QUuid would also take.
QUuid uuidValue(const JsonValue &value, const KeyPath &path);
// Standard Base64 with its padding; anything else is an error, not skipped.
QByteArray dataValue(const JsonValue &value, const KeyPath &path);

template <NamedEnum E> E enumValue(const JsonValue &value, const KeyPath &path)
{
    const QString text = stringValue(value, path);
    const auto result = fromRawValue<E>(text);
    if (!result)
        fail(path, problemText("unknown value \u201C%1\u201D").arg(isolatedText(text)));
    return *result;
}

// A JSON object seen from its path; `null` counts as a missing key.
class ObjectReader
{
public:
    ObjectReader(const JsonValue &value, const KeyPath &path) : m_path(path)
    {
        if (!value.isObject())
            fail(path, problemText("expected an object"));
        for (auto member = value.begin(); member != value.end(); ++member) {
            const JsonValue key = *member;
            m_members.append({key, *++member});
        }
    }

    bool isEmpty() const { return m_members.isEmpty(); }

    // Present, even when `null`. Of a key given twice the last one counts.
    std::optional<JsonValue> find(QLatin1StringView key) const
    {
        for (auto member = m_members.crbegin(); member != m_members.crend(); ++member) {
            if (member->key.equals(key))
                return member->value;
        }
        return std::nullopt;
    }

    template <typename Read>
    auto optional(QLatin1StringView key, Read read) const
        -> std::optional<decltype(read(std::declval<JsonValue>(), KeyPath()))>
    {
        const auto value = find(key);
        if (!value || value->isNull())
            return std::nullopt;
        return read(*value, m_path / key);
    }

    template <typename Read> auto required(QLatin1StringView key, Read read) const
    {
        auto value = optional(key, read);
        if (!value)
            fail(m_path / key, problemText("missing required value"));
        return *std::move(value);
    }

    QString string(QLatin1StringView key, const QString &fallback = {}) const
    {
        return optional(key, stringValue).value_or(fallback);
    }

    bool boolean(QLatin1StringView key) const { return optional(key, boolValue).value_or(false); }

    // The "id" of an object whose identity may be missing: a new one then.
    QUuid identity() const
    {
        const auto id = optional("id"_L1, uuidValue);
        return id ? *id : QUuid::createUuid();
    }

    // A missing array is an empty list.
    template <typename Read> auto list(QLatin1StringView key, Read readElement) const
    {
        return optional(key,
                        [&](const JsonValue &value, const KeyPath &path) {
                            return listValue(value, path, readElement);
                        })
            .value_or(decltype(listValue(std::declval<JsonValue>(), KeyPath(), readElement))());
    }

    template <typename Read>
    static auto listValue(const JsonValue &value, const KeyPath &path, Read readElement)
    {
        arrayValue(value, path);
        QList<decltype(readElement(value, path))> result;
        qsizetype index = 0;
        for (const JsonValue element : value)
            result.append(readElement(element, path[index++]));
        return result;
    }

private:
    struct Member
    {
        JsonValue key;
        JsonValue value;
    };
    QVarLengthArray<Member, 32> m_members;
    KeyPath m_path;
};

} // namespace kestova::deckjson
