/*
 * Parses UTF-8 JSON into a JsonTree's flat node list, reads values out of it on demand through
 * JsonValue, and writes JSON with JsonWriter. JsonParser walks the bytes once by recursive
 * descent, appending one node per value in text order. A container's node records the index just
 * past its last descendant, so siblings are reached by jumping over whole subtrees. Strings and
 * numbers keep only byte offsets into the tree's text and are decoded when read. The writer tracks
 * depth, whether the open container is still empty and whether a key was just written, so it can
 * place commas and line breaks.
 */
#include "json_text.h"

#include <QCoreApplication>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace kestova {

namespace {

// The characters that have a short escape, and the letters that stand for
// them after the backslash, in the same order.
constexpr std::string_view escapedCharacters = "\"\\/\b\f\n\r\t";
constexpr std::string_view escapeLetters = "\"\\/bfnrt";

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isContinuationByte(uchar c)
{
    // Continuation bytes have the form 10xxxxxx, that is 0x80 to 0xBF.
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `p` (of at most `available`
// bytes), or 0: no overlong forms, no surrogates, nothing above U+10FFFF.
qsizetype utf8SequenceLength(const uchar *p, qsizetype available)
{
    const uchar lead = p[0];
    qsizetype length = 0;
    uchar secondMin = 0x80;
    uchar secondMax = 0xBF;
    // Leads 0xC0 and 0xC1 are left out because they could only start an overlong two-byte form.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 the second byte must be at least A0, which rules out overlong three-byte forms.
        // After ED it must be at most 9F, which rules out the surrogates D800 to DFFF.
        secondMin = lead == 0xE0 ? 0xA0 : 0x80;
        secondMax = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 at least 90 rules out overlong four-byte forms, and after F4 at most 8F keeps
        // the code point at or below U+10FFFF.
        secondMin = lead == 0xF0 ? 0x90 : 0x80;
        secondMax = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is checked before p[1] is read, so no byte past the text is touched.
    if (available < length || p[1] < secondMin || p[1] > secondMax)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (!isContinuationByte(p[i]))
            return 0;
    }
    return length;
}

bool isIntegerText(QByteArrayView text)
{
    // Only called on text that already parsed as a number, so with no fraction or exponent marker
    // it is digits with an optional minus.
    return !text.contains('.') && !text.contains('e') && !text.contains('E');
}

// Whether a valid number text that is out of the range of a double lies below
// one in magnitude, so that it is too close to zero rather than too large.
bool isBelowOne(QByteArrayView number)
{
    qsizetype exponentStart = number.indexOf('e');
    if (exponentStart < 0)
        exponentStart = number.indexOf('E');
    const QByteArrayView mantissa = exponentStart < 0 ? number : number.first(exponentStart);
    // Saturates: only the sign of the power of ten matters here.
    qint64 exponent = 0;
    if (exponentStart >= 0) {
        const QByteArrayView digits = number.sliced(exponentStart + 1);
        for (const char c : digits) {
            if (c >= '0' && c <= '9')
                exponent = qMin<qint64>(exponent * 10 + (c - '0'), 1'000'000'000);
        }
        // The sign comes first in the exponent; a plus sign is simply skipped by the digit loop.
        if (digits.startsWith('-'))
            exponent = -exponent;
    }
    qsizetype point = mantissa.indexOf('.');
    if (point < 0)
        point = mantissa.size();
    qsizetype firstSignificant = 0;
    // Skips the minus sign, leading zeros and the point to reach the first nonzero digit.
    while (firstSignificant < mantissa.size() &&
           (mantissa[firstSignificant] < '1' || mantissa[firstSignificant] > '9'))
        ++firstSignificant;
    // The power of ten of the first significant digit.
    const qint64 order =
        firstSignificant < point ? point - firstSignificant - 1 : point - firstSignificant;
    // For 0.00123e-400, the point is at 1 and the first significant digit is at 4, so the order is
    // -3 and -3 - 400 < 0 gives true. For 123e400, the order is 2 and 2 + 400 gives false.
    return order + exponent < 0;
}

} // namespace

// ---- Parsing ---------------------------------------------------------------

class JsonParser
{
public:
    explicit JsonParser(JsonTree &tree)
        : m_tree(tree), m_data(tree.m_text.constData()), m_size(tree.m_text.size())
    {}

    void parse()
    {
        try {
            // A UTF-8 byte order mark at the very start is skipped.
            if (m_size >= 3 && std::memcmp(m_data, "\xEF\xBB\xBF", 3) == 0)
                m_pos = 3;
            skipWhitespace();
            parseValue(0);
            skipWhitespace();
            // Exactly one top-level value is allowed; anything but whitespace after it is an
            // error.
            if (m_pos != m_size)
                fail(QT_TRANSLATE_NOOP("JsonTree", "unexpected text after the value"));
        } catch (const Failure &failure) {
            // Nodes appended before the failure are dropped, so a failed tree holds none.
            m_tree.m_nodes.clear();
            m_tree.m_error = QCoreApplication::translate("JsonTree", failure.problem);
            m_tree.m_errorOffset = failure.offset;
        }
    }

private:
    using Type = JsonValue::Type;

    struct Failure
    {
        const char *problem;
        qsizetype offset;
    };

    // The offset is wherever m_pos stands, so callers that want to point elsewhere move m_pos
    // first.
    [[noreturn]] void fail(const char *problem) { throw Failure{problem, m_pos}; }

    // The end of the text reads as a character that no rule accepts.
    char peek() const { return m_pos < m_size ? m_data[m_pos] : '\0'; }

    void expect(char c, const char *problem)
    {
        if (peek() != c)
            fail(problem);
        ++m_pos;
    }

    void skipWhitespace()
    {
        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_pos;
        }
    }

    // Returns the new node's index so that a container can patch its end once its children are
    // added.
    qsizetype addNode(Type type, qsizetype begin = 0, qsizetype end = 0, bool flag = false)
    {
        m_tree.m_nodes.append({begin, end, type, flag});
        return m_tree.m_nodes.size() - 1;
    }

    void parseValue(int depth)
    {
        switch (peek()) {
        case '{':
            return parseContainer(depth, Type::object);
        case '[':
            return parseContainer(depth, Type::array);
        case '"':
            return parseString();
        case 't':
            return parseLiteral("true", Type::boolean, true);
        case 'f':
            return parseLiteral("false", Type::boolean, false);
        case 'n':
            return parseLiteral("null", Type::null, false);
        default:
            // The end of text and a stray character are told apart here because peek gives the
            // same '\0' for both.
            if (m_pos >= m_size)
                fail(QT_TRANSLATE_NOOP("JsonTree", "unexpected end of text"));
            if (peek() != '-' && (peek() < '0' || peek() > '9'))
                fail(QT_TRANSLATE_NOOP("JsonTree", "unexpected character"));
            parseNumber();
        }
    }

    void parseLiteral(QByteArrayView literal, Type type, bool value)
    {
        // Compares at most the bytes that remain, so a cut-off literal such as tru at the end
        // fails instead of reading past the text.
        if (QByteArrayView(m_data + m_pos, qMin(literal.size(), m_size - m_pos)) != literal)
            fail(QT_TRANSLATE_NOOP("JsonTree", "unexpected character"));
        m_pos += literal.size();
        addNode(type, 0, 0, value);
    }

    void parseContainer(int depth, Type type)
    {
        // The root is at depth 0, so containers at depths 0 to 255 are accepted and one more level
        // fails.
        if (depth >= JsonTree::maximumDepth)
            fail(QT_TRANSLATE_NOOP("JsonTree", "nesting too deep"));
        const bool isObject = type == Type::object;
        const char closing = isObject ? '}' : ']';
        // The container's node goes in before its children so they follow it. For [1,[2]] the
        // nodes are: 0 array with end 4, 1 number, 2 array with end 4, 3 number.
        const qsizetype index = addNode(type);
        ++m_pos;
        skipWhitespace();
        if (peek() == closing) {
            ++m_pos;
        } else {
            for (;;) {
                skipWhitespace();
                if (isObject) {
                    if (peek() != '"')
                        fail(QT_TRANSLATE_NOOP("JsonTree", "expected a key"));
                    // Each key becomes a string node of its own, so an object's children alternate
                    // key and value nodes.
                    parseString();
                    skipWhitespace();
                    expect(':', QT_TRANSLATE_NOOP("JsonTree", "expected a colon"));
                    skipWhitespace();
                }
                parseValue(depth + 1);
                skipWhitespace();
                if (peek() == ',') {
                    // After a comma a value is required, so a trailing comma fails on the closing
                    // bracket: as an unexpected character in arrays, or as expected a key in
                    // objects.
                    ++m_pos;
                    continue;
                }
                expect(closing, isObject ? QT_TRANSLATE_NOOP("JsonTree", "expected a comma or }")
                                         : QT_TRANSLATE_NOOP("JsonTree", "expected a comma or ]"));
                break;
            }
        }
        m_tree.m_nodes[index].end = m_tree.m_nodes.size();
    }

    void parseString()
    {
        ++m_pos;
        // The node spans the bytes between the quotes.
        const qsizetype begin = m_pos;
        bool escaped = false;
        for (;;) {
            if (m_pos >= m_size)
                fail(QT_TRANSLATE_NOOP("JsonTree", "unterminated string"));
            const uchar c = uchar(m_data[m_pos]);
            if (c == '"')
                break;
            if (c == '\\') {
                escaped = true;
                // parseEscape consumes the escaped letter too, so an escaped quote does not end
                // the string.
                parseEscape();
            } else if (c < 0x20) {
                fail(QT_TRANSLATE_NOOP("JsonTree", "control character in a string"));
            } else if (c < 0x80) {
                ++m_pos;
            } else {
                // Non-ASCII bytes must form well-formed UTF-8, so the slices later handed to
                // fromUtf8 are well formed.
                const qsizetype length = utf8SequenceLength(
                    reinterpret_cast<const uchar *>(m_data) + m_pos, m_size - m_pos);
                if (length == 0)
                    fail(QT_TRANSLATE_NOOP("JsonTree", "invalid UTF-8"));
                m_pos += length;
            }
        }
        addNode(Type::string, begin, m_pos, escaped);
        // Steps over the closing quote after the node's end has been recorded.
        ++m_pos;
    }

    void parseEscape()
    {
        ++m_pos;
        const char letter = peek();
        ++m_pos;
        // Only checks that four hex digits follow; a failure points at the first bad digit.
        if (letter == 'u') {
            for (int i = 0; i < 4; ++i, ++m_pos) {
                if (!isHexDigit(peek()))
                    fail(QT_TRANSLATE_NOOP("JsonTree", "invalid escape"));
            }
        } else if (escapeLetters.find(letter) == std::string_view::npos) {
            // Steps back so the error offset points at the bad letter. A backslash at the end of
            // text also lands here, since '\0' is not one of the letters.
            --m_pos;
            fail(QT_TRANSLATE_NOOP("JsonTree", "invalid escape"));
        }
    }

    void skipDigits()
    {
        while (peek() >= '0' && peek() <= '9')
            ++m_pos;
    }

    void requireDigits()
    {
        if (peek() < '0' || peek() > '9')
            fail(QT_TRANSLATE_NOOP("JsonTree", "invalid number"));
        skipDigits();
    }

    void parseNumber()
    {
        const qsizetype begin = m_pos;
        if (peek() == '-')
            ++m_pos;
        // A leading 0 takes no more integer digits, so 012 stops after 0 and the 1 is then refused
        // as text after the value or as a missing comma.
        if (peek() == '0')
            ++m_pos;
        else
            requireDigits();
        if (peek() == '.') {
            ++m_pos;
            requireDigits();
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            requireDigits();
        }
        double value = 0;
        const auto result = std::from_chars(m_data + begin, m_data + m_pos, value);
        // A number too small for a double reads as zero, as in other readers.
        const bool underflow = result.ec == std::errc::result_out_of_range &&
                               isBelowOne(QByteArrayView(m_data + begin, m_pos - begin));
        if ((result.ec != std::errc() && !underflow) || !std::isfinite(value)) {
            // The error points at the number's first byte rather than its end.
            m_pos = begin;
            fail(QT_TRANSLATE_NOOP("JsonTree", "number out of range"));
        }
        addNode(Type::number, begin, m_pos);
    }

    JsonTree &m_tree;
    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

JsonTree::JsonTree(QByteArray text) : m_text(std::move(text))
{
    // Parsing happens entirely in the constructor, so a tree is complete or failed as soon as it
    // exists.
    JsonParser(*this).parse();
}

JsonTree::Place JsonTree::errorPlace() const
{
    if (isValid())
        return {};
    const QByteArrayView before =
        QByteArrayView(m_text).first(std::min(m_errorOffset, m_text.size()));
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    return {before.count('\n') + 1, QString::fromUtf8(before.sliced(lineStart)).size() + 1};
}

qsizetype JsonTree::next(qsizetype index) const
{
    const Node &node = m_nodes[index];
    const bool container =
        node.type == JsonValue::Type::array || node.type == JsonValue::Type::object;
    // A scalar's next sibling is the following node; a container's is the one after its last
    // descendant.
    return container ? node.end : index + 1;
}

QByteArrayView JsonTree::bytes(const Node &node) const
{
    return QByteArrayView(m_text).sliced(node.begin, node.end - node.begin);
}

// ---- Values ----------------------------------------------------------------

JsonValue::Type JsonValue::type() const
{
    return m_tree->m_nodes[m_index].type;
}

bool JsonValue::toBool() const
{
    return m_tree->m_nodes[m_index].flag;
}

double JsonValue::toDouble() const
{
    const QByteArrayView text = m_tree->bytes(m_tree->m_nodes[m_index]);
    // A number too small for a double is left at zero.
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<qint64> JsonValue::toInteger() const
{
    const QByteArrayView text = m_tree->bytes(m_tree->m_nodes[m_index]);
    // Plain integer text is read directly as qint64, so 9223372036854775808 gives nothing rather
    // than a rounded value.
    if (isIntegerText(text)) {
        qint64 value = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec == std::errc())
            return value;
        return std::nullopt;
    }
    // Written with a fraction or an exponent, such as 3.0 or 1e2.
    const double value = toDouble();
    // 2^63 is exactly representable as a double, and the half-open range keeps the cast defined.
    // For example, 1e2 gives 100 and 1.5 gives nothing.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (value >= -limit && value < limit && std::trunc(value) == value)
        return qint64(value);
    return std::nullopt;
}

QString JsonValue::toString() const
{
    const JsonTree::Node &node = m_tree->m_nodes[m_index];
    const QByteArrayView text = m_tree->bytes(node);
    // Without escapes, the raw bytes between the quotes are the string's UTF-8.
    if (!node.flag)
        return QString::fromUtf8(text);
    QString result;
    result.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype escape = text.indexOf('\\', pos);
        const qsizetype runEnd = escape < 0 ? text.size() : escape;
        // Copies the unescaped run up to the next backslash in one piece.
        result.append(QString::fromUtf8(text.sliced(pos, runEnd - pos)));
        if (escape < 0)
            break;
        // The parser has already checked every escape, so the letter and any four hex digits after
        // it are present.
        const char letter = text[escape + 1];
        pos = escape + 2;
        if (letter == 'u') {
            // One UTF-16 code unit: a pair of escapes makes a surrogate pair,
            // and an unpaired surrogate stays as it was written.
            result.append(QChar(char16_t(text.sliced(pos, 4).toUShort(nullptr, 16))));
            pos += 4;
        } else {
            // Maps the letter back through the paired tables: n is at index 5 of escapeLetters,
            // and index 5 of escapedCharacters is the newline.
            result.append(QLatin1Char(escapedCharacters[escapeLetters.find(letter)]));
        }
    }
    return result;
}

QByteArray JsonValue::toUtf8() const
{
    const JsonTree::Node &node = m_tree->m_nodes[m_index];
    // Escaped strings are decoded and re-encoded; others are copied straight from the text.
    return node.flag ? toString().toUtf8() : m_tree->bytes(node).toByteArray();
}

bool JsonValue::equals(QLatin1StringView text) const
{
    const JsonTree::Node &node = m_tree->m_nodes[m_index];
    if (node.flag)
        return toString() == text;
    const QByteArrayView bytes = m_tree->bytes(node);
    return bytes.size() == text.size() && std::memcmp(bytes.data(), text.data(), bytes.size()) == 0;
}

JsonValue::Iterator JsonValue::begin() const
{
    // The first child is the node right after the container. For a scalar, begin and end coincide,
    // so nothing is iterated.
    return {m_tree, m_index + 1};
}

JsonValue::Iterator JsonValue::end() const
{
    return {m_tree, m_tree->next(m_index)};
}

qsizetype JsonValue::size() const
{
    qsizetype count = 0;
    // Counts direct children by stepping over each subtree, which takes time linear in their
    // number.
    for (auto element = begin(); element != end(); ++element)
        ++count;
    return count;
}

JsonValue::Iterator &JsonValue::Iterator::operator++()
{
    // Jumps over the current child's whole subtree using the container end stored by the parser.
    m_index = m_tree->next(m_index);
    return *this;
}

// ---- Writing ---------------------------------------------------------------

QByteArray JsonWriter::finish()
{
    if (m_style == Style::indented)
        m_out.append('\n');
    return std::move(m_out);
}

void JsonWriter::key(QLatin1StringView name)
{
    startElement();
    // The name is copied unescaped, as the header requires of it.
    m_out.append('"').append(name.data(), name.size());
    m_out.append(m_style == Style::indented ? "\": " : "\":");
    // Makes the following value skip the comma and line break that startValue would otherwise
    // write, so it stays on the key's line.
    m_afterKey = true;
}

void JsonWriter::string(QStringView text)
{
    startValue();
    m_out.append('"');
    appendEscaped(text);
    m_out.append('"');
}

void JsonWriter::boolean(bool value)
{
    startValue();
    m_out.append(value ? "true" : "false");
}

void JsonWriter::null()
{
    startValue();
    m_out.append("null");
}

void JsonWriter::integer(qint64 value)
{
    startValue();
    char buffer[24];
    // 24 bytes hold the longest qint64 text, -9223372036854775808, which is 20 characters.
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    m_out.append(buffer, result.ptr - buffer);
}

void JsonWriter::number(double value)
{
    startValue();
    // The shortest text that reads back as exactly this number.
    char buffer[32];
    // 32 bytes cover the longest shortest form of a double, such as -1.7976931348623157e+308 with
    // 24 characters.
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    m_out.append(buffer, result.ptr - buffer);
}

void JsonWriter::open(char bracket)
{
    startValue();
    m_out.append(bracket);
    ++m_depth;
    // A fresh container is empty, so its first element gets no comma.
    m_empty = true;
}

void JsonWriter::close(char bracket)
{
    --m_depth;
    // Only a container with elements breaks the line before its bracket, so [] and {} stay on one
    // line.
    if (!m_empty)
        newLine();
    m_out.append(bracket);
    // The container just closed counts as a filled element of its parent, so the next sibling gets
    // a comma.
    m_empty = false;
}

// Array elements and keys start on a line of their own.
void JsonWriter::startElement()
{
    if (!m_empty)
        m_out.append(',');
    newLine();
    m_empty = false;
}

void JsonWriter::startValue()
{
    // A top-level value gets no separator. In indented style, {"a": [1]} comes out as { then a
    // line with 4 spaces and "a": [, then 1 indented by 8, then ] indented by 4, then }.
    if (m_afterKey)
        m_afterKey = false;
    else if (m_depth > 0)
        startElement();
}

void JsonWriter::newLine()
{
    if (m_style == Style::compact)
        return;
    // Indents four spaces per open level.
    m_out.append('\n').append(m_depth * 4, ' ');
}

// UTF-8, with what JSON reserves escaped. An unpaired surrogate is escaped
// too, so that every QString reads back exactly as it was.
void JsonWriter::appendEscaped(QStringView text)
{
    // A slash needs no escape, but the compact form escapes it as the
    // fingerprints it feeds always have.
    const bool escapeSlash = m_style == Style::compact;
    const auto isPlain = [escapeSlash](char16_t c) {
        // In compact style the slash is not plain, so it falls through to the short escape and
        // becomes \/.
        return c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\' && (c != u'/' || !escapeSlash);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Runs of plain ASCII are copied in one go: fingerprinting a whole
        // deck writes every action.
        qsizetype plainEnd = i;
        while (plainEnd < text.size() && isPlain(text[plainEnd].unicode()))
            ++plainEnd;
        if (plainEnd > i) {
            const qsizetype at = m_out.size();
            // Plain characters are all below 0x80, so each one narrows to a single byte written
            // straight into the grown buffer.
            m_out.resize(at + plainEnd - i);
            std::transform(text.begin() + i, text.begin() + plainEnd, m_out.data() + at,
                           [](QChar c) { return char(c.unicode()); });
            // Set to one before the run's end because the loop's ++i moves past it.
            i = plainEnd - 1;
            continue;
        }
        const char16_t c = text[i].unicode();
        const auto shortEscape =
            c < 0x80 ? escapedCharacters.find(char(c)) : std::string_view::npos;
        if (shortEscape != std::string_view::npos) {
            m_out.append('\\').append(escapeLetters[shortEscape]);
            continue;
        }
        if (c < 0x20) {
            appendUnicodeEscape(c);
        } else if (c < 0x800) {
            // Two bytes below U+0800, for example é (U+00E9) becomes C3 A9.
            m_out.append(char(0xC0 | c >> 6)).append(char(0x80 | (c & 0x3F)));
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A valid pair is combined and written as four bytes, for example U+1F600 becomes F0
            // 9F 98 80; ++i consumes the low surrogate.
            const char32_t u = QChar::surrogateToUcs4(c, text[++i].unicode());
            m_out.append(char(0xF0 | u >> 18))
                .append(char(0x80 | (u >> 12 & 0x3F)))
                .append(char(0x80 | (u >> 6 & 0x3F)))
                .append(char(0x80 | (u & 0x3F)));
        } else if (QChar::isSurrogate(c)) {
            appendUnicodeEscape(c);
        } else {
            // The rest of the Basic Multilingual Plane takes three bytes.
            m_out.append(char(0xE0 | c >> 12))
                .append(char(0x80 | (c >> 6 & 0x3F)))
                .append(char(0x80 | (c & 0x3F)));
        }
    }
}

void JsonWriter::appendUnicodeEscape(char16_t c)
{
    // Lowercase hex; c has 16 bits, so c >> 12 is at most 15 and indexes the table safely.
    static constexpr char digits[] = "0123456789abcdef";
    m_out.append("\\u")
        .append(digits[c >> 12])
        .append(digits[c >> 8 & 0xF])
        .append(digits[c >> 4 & 0xF])
        .append(digits[c & 0xF]);
}

} // namespace kestova
