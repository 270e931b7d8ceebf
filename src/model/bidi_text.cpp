#include "model/bidi_text.h"

#include <QList>

#include <algorithm>

namespace kestova {

namespace {

bool isBidiControl(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirLRE:
    case QChar::DirRLE:
    case QChar::DirLRO:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        // The marks are letters of no width to the algorithm.
        return c == 0x200E || c == 0x200F || c == 0x061C;
    }
}

bool turnsRightToLeft(char32_t c)
{
    const QChar::Direction direction = QChar::direction(c);
    return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN;
}

} // namespace

QString withoutBidiControls(QStringView text)
{
    // Every control lies in the Basic Multilingual Plane, so no surrogate
    // half is ever taken for one.
    QString cleaned = text.toString();
    cleaned.removeIf([](QChar c) { return isBidiControl(c.unicode()); });
    return cleaned;
}

QString isolatedText(QStringView text)
{
    QString cleaned = withoutBidiControls(text);
    const auto points = cleaned.toUcs4();
    if (std::none_of(points.begin(), points.end(), turnsRightToLeft))
        return cleaned;
    return u'\u2068' + cleaned + u'\u2069';
}

QString leftToRightParagraphs(QStringView sentence)
{
    QString laidOut;
    laidOut.reserve(sentence.size());
    qsizetype start = 0;
    while (start <= sentence.size()) {
        // A paragraph ends after its separator (line feed, carriage return,
        // U+2029 and the other separators of the algorithm).
        qsizetype end = start;
        while (end < sentence.size() && QChar::direction(sentence[end].unicode()) != QChar::DirB)
            ++end;
        const QStringView paragraph = sentence.sliced(start, end - start);
        const auto points = paragraph.toUcs4();
        if (std::any_of(points.begin(), points.end(), turnsRightToLeft))
            laidOut += u'\u200E';
        laidOut += paragraph;
        if (end < sentence.size())
            laidOut += sentence[end];
        start = end + 1;
    }
    return laidOut;
}

} // namespace kestova
