#pragma once

// Helpers shared by the tests of the preview file and of its pages.

#include "document/image_pdf_writer.h"
#include "model/deck.h"

#include <QByteArray>
#include <QImage>
#include <QList>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace kestova::fixtures {

// Slides that differ from one another wherever a page is compared.
inline Deck numberedDeck(int count)
{
    const SlideLayout layouts[] = {SlideLayout::regular, SlideLayout::callout,
                                   SlideLayout::decisions, SlideLayout::web};
    const char *accents[] = {"#D62828", "#2A9D8F", "#6A4C93", "#F4A261"};
    Deck deck = newDeck();
    deck.title = QStringLiteral("Quarterly review");
    deck.slides.clear();
    for (int i = 0; i < count; ++i) {
        Slide slide = newSlide(layouts[i % 4]);
        slide.title = QStringLiteral("Page %1 of the review").arg(i + 1);
        slide.accentHex = QString::fromLatin1(accents[i % 4]);
        slide.body = AttributedText(QStringLiteral("A point made on page %1").arg(i + 1));
        deck.slides.append(slide);
    }
    return deck;
}

// The mean difference of the colour channels of two images, 0 to 255.
inline double meanDifference(const QImage &first, const QImage &second)
{
    if (first.size() != second.size())
        return 255;
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            total += std::abs(qRed(lineA[x]) - qRed(lineB[x])) +
                     std::abs(qGreen(lineA[x]) - qGreen(lineB[x])) +
                     std::abs(qBlue(lineA[x]) - qBlue(lineB[x]));
        }
    }
    return total / (3.0 * a.width() * a.height());
}

// The pages a PDF was read as, copied out of its bytes.
inline QList<KeyedImage> copiedPages(const std::optional<QList<PdfPageImage>> &read)
{
    QList<KeyedImage> pages;
    for (const PdfPageImage &page : read.value_or(QList<PdfPageImage>()))
        pages.append({page.bytes.toByteArray(), page.key});
    return pages;
}

inline QByteArray tableEntry(qsizetype offset)
{
    return QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
}

// A preview of about `size` bytes whose table sends every page to one region
// of the file and every image to another, as a crafted package may: read
// where the table points, page by page, it costs a pass over half the file
// for each of its thousands of pages.
inline QByteArray craftedPreview(qsizetype size)
{
    QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    const qsizetype imageAt = pdf.size();
    // Fill bytes, which a JPEG reader steps over one at a time.
    const QByteArray data = "\xFF\xD8" + QByteArray(size / 2, '\xFF') + "\xFF\xD9";
    pdf += "6 0 obj\n<< /Type /XObject /Subtype /Image /Width 1440 /Height 810 /ColorSpace "
           "/DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
           QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    const qsizetype pageAt = pdf.size();
    pdf += "4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1440 810] /Resources << "
           "/XObject << /Im0 6 0 R >> >> /Contents 5 0 R >>\nendobj\n";
    const qsizetype contentsAt = pdf.size();
    pdf +=
        "5 0 obj\n<< /Length 31 >>\nstream\nq 1440 0 0 810 0 0 cm /Im0 Do Q\nendstream\nendobj\n";
    const qsizetype tableAt = pdf.size();
    const qsizetype pages = std::max<qsizetype>((size - tableAt) / 60, 1);
    const QByteArray entries = QByteArray::number(4 + 3 * pages);
    pdf += "xref\n0 " + entries + "\n0000000000 65535 f \n" + tableEntry(0).repeated(3);
    for (qsizetype i = 0; i < pages; ++i)
        pdf += tableEntry(pageAt) + tableEntry(contentsAt) + tableEntry(imageAt);
    pdf += "trailer\n<< /Size " + entries + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
           QByteArray::number(tableAt) + "\n%%EOF\n";
    return pdf;
}

} // namespace kestova::fixtures
