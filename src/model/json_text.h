#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <optional>

namespace kestova {

class JsonTree;

// One value of a parsed JSON text. Cheap to copy; valid while its tree lives.
class JsonValue
{
public:
    enum class Type : quint8 { null, boolean, number, string, array, object };

    // Refers to nothing and must not be read; a placeholder for containers.
    JsonValue() = default;

    Type type() const;
    bool isNull() const { return type() == Type::null; }
    bool isBool() const { return type() == Type::boolean; }
    bool isNumber() const { return type() == Type::number; }
    bool isString() const { return type() == Type::string; }
    bool isArray() const { return type() == Type::array; }
    bool isObject() const { return type() == Type::object; }

    bool toBool() const;
    // A number as a double (always finite).
    double toDouble() const;
    // A number that is a whole number within the range of qint64.
    std::optional<qint64> toInteger() const;
    QString toString() const;
    // The string's characters as UTF-8, without copying when it holds no escape.
    QByteArray toUtf8() const;

    // Elements of an array, or keys and values of an object, in text order.
    class Iterator
    {
    public:
        JsonValue operator*() const { return {m_tree, m_index}; }
        Iterator &operator++();
        bool operator==(const Iterator &) const = default;

    private:
        friend class JsonValue;
        Iterator(const JsonTree *tree, qsizetype index) : m_tree(tree), m_index(index) {}
        const JsonTree *m_tree;
        qsizetype m_index;
    };
    // The members of an object come as key, value, key, value, ...
    Iterator begin() const;
    Iterator end() const;
    // The number of elements of an array, or of keys and values of an object.
    qsizetype size() const;

    // True when this string value spells exactly `text`.
    bool equals(QLatin1StringView text) const;

private:
    friend class JsonTree;
    JsonValue(const JsonTree *tree, qsizetype index) : m_tree(tree), m_index(index) {}

    const JsonTree *m_tree = nullptr;
    qsizetype m_index = 0;
};

// A JSON text (RFC 8259, UTF-8) parsed into a flat list of values that point
// into the text; strings and numbers are only converted when they are read.
// The tree keeps a (shared) copy of the text.
class JsonTree
{
public:
    // Deeper nesting is refused, so that no text can exhaust the stack.
    static constexpr int maximumDepth = 256;

    explicit JsonTree(QByteArray text);

    bool isValid() const { return m_error.isEmpty(); }
    // What is wrong with the text, and where (a byte offset).
    const QString &error() const { return m_error; }
    qsizetype errorOffset() const { return m_errorOffset; }
    // Where that is as an editor counts: line and column from 1, the column
    // in characters.
    struct Place
    {
        qsizetype line = 0;
        qsizetype column = 0;
    };
    Place errorPlace() const;

    JsonValue root() const { return {this, 0}; }

private:
    friend class JsonValue;
    friend class JsonParser;

    struct Node
    {
        // Strings and numbers: their bytes in the text (a string without its
        // quotes). Arrays and objects: `end` is the index after their last node.
        qsizetype begin = 0;
        qsizetype end = 0;
        JsonValue::Type type = JsonValue::Type::null;
        // Booleans: the value. Strings: whether an escape occurs.
        bool flag = false;
    };

    qsizetype next(qsizetype index) const;
    QByteArrayView bytes(const Node &node) const;

    QByteArray m_text;
    QList<Node> m_nodes;
    QString m_error;
    qsizetype m_errorOffset = -1;
};

// Writes UTF-8 JSON. Keys are written in the order they are given.
class JsonWriter
{
public:
    enum class Style : quint8 {
        // Four spaces a level; empty arrays and objects stay on one line; the
        // text ends with a line break.
        indented,
        // No white space at all, and "/" escaped as "\/": the form whose
        // bytes are hashed, so it must never change for the same values.
        compact,
    };

    explicit JsonWriter(Style style = Style::indented) : m_style(style)
    {
        // Most texts written are small objects; growing from nothing costs
        // more than they take to write.
        m_out.reserve(2048);
    }

    QByteArray finish();

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // `name` must need no escaping.
    void key(QLatin1StringView name);
    void string(QStringView text);
    void boolean(bool value);
    void null();
    void integer(qint64 value);
    // `value` must be finite.
    void number(double value);

    // A key with its value.
    void member(QLatin1StringView name, QStringView text)
    {
        key(name);
        string(text);
    }
    void member(QLatin1StringView name, bool value)
    {
        key(name);
        boolean(value);
    }
    void member(QLatin1StringView name, qint64 value)
    {
        key(name);
        integer(value);
    }

private:
    void open(char bracket);
    void close(char bracket);
    void startElement();
    void startValue();
    void newLine();
    void appendEscaped(QStringView text);
    void appendUnicodeEscape(char16_t c);

    Style m_style;
    QByteArray m_out;
    int m_depth = 0;
    bool m_empty = true;
    bool m_afterKey = false;
};

} // namespace kestova
