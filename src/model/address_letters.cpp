#include "address_letters.h"

#include "slide_functions.h"

#include <QByteArray>
#include <QChar>

#include <optional>

namespace kestova {

namespace {

// Where the path begins in an address's text: after its authority, or
// after its scheme where it has none ("file:page/index.html").
qsizetype pathStart(QStringView text)
{
    if (const qsizetype end = authorityIn(text).second; end > 0)
        return end;
    const qsizetype colon = text.indexOf(u':');
    for (qsizetype at = 0; at < colon; ++at) {
        if (text[at] == u'/' || text[at] == u'?' || text[at] == u'#')
            return 0;
    }
    return colon + 1;
}

// The byte written in code at `at` ("%E9"), if one is.
std::optional<unsigned char> codedByte(QStringView text, qsizetype at)
{
    if (at + 2 >= text.size() || text[at] != u'%')
        return std::nullopt;
    const int high = hexDigit(text[at + 1]);
    const int low = hexDigit(text[at + 2]);
    if (high < 0 || low < 0)
        return std::nullopt;
    return static_cast<unsigned char>(high * 16 + low);
}

// The character beyond ASCII that UTF-8 writes at `at` of `bytes`, and how
// many bytes it takes; none where the bytes there are no whole UTF-8
// character beyond ASCII, in its shortest form.
std::optional<std::pair<char32_t, qsizetype>> utf8Letter(const QByteArray &bytes, qsizetype at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    qsizetype length = 0;
    char32_t letter = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        letter = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        letter = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        letter = lead & 0x07;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + length > bytes.size())
        return std::nullopt;
    for (qsizetype next = at + 1; next < at + length; ++next) {
        const auto byte = static_cast<unsigned char>(bytes[next]);
        if ((byte & 0xC0) != 0x80)
            return std::nullopt;
        letter = (letter << 6) | (byte & 0x3F);
    }
    if (letter < least || letter > 0x10FFFF || (letter >= 0xD800 && letter <= 0xDFFF))
        return std::nullopt;
    return std::pair{letter, length};
}

// Whether a reader sees `letter` as a letter, a digit, a mark, a sign:
// nothing that hides, stands for a space or turns the text around.
bool readable(char32_t letter)
{
    switch (QChar::category(letter)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

} // namespace

QString readableAddress(QStringView text)
{
    const qsizetype start = pathStart(text);
    QString shown = text.first(start).toString();
    qsizetype at = start;
    while (at < text.size()) {
        if (!codedByte(text, at)) {
            shown.append(text[at++]);
            continue;
        }
        // A run of bytes in code, each three characters of the text.
        QByteArray bytes;
        const qsizetype runStart = at;
        for (std::optional<unsigned char> byte; (byte = codedByte(text, at)); at += 3)
            bytes.append(static_cast<char>(*byte));
        for (qsizetype byte = 0; byte < bytes.size();) {
            const auto letter = utf8Letter(bytes, byte);
            if (letter && readable(letter->first)) {
                shown.append(QString::fromUcs4(&letter->first, 1));
                byte += letter->second;
            } else {
                shown.append(text.sliced(runStart + 3 * byte, 3));
                ++byte;
            }
        }
    }
    return shown;
}

QString addressWithLettersInCode(QStringView text)
{
    const qsizetype start = pathStart(text);
    QString kept = text.first(start).toString();
    qsizetype at = start;
    while (at < text.size()) {
        if (text[at].unicode() < 0x80) {
            kept.append(text[at++]);
            continue;
        }
        // A run as a whole, so that a letter written as two halves is one.
        const qsizetype runStart = at;
        while (at < text.size() && text[at].unicode() >= 0x80)
            ++at;
        kept.append(
            QString::fromLatin1(text.sliced(runStart, at - runStart).toUtf8().toPercentEncoding()));
    }
    return kept;
}

} // namespace kestova
