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

} // namespace kestova
