#include "image_pdf_writer.h"

#include "document/encoded_image.h"

namespace kestova {

namespace {

// The binary comment line tells transfer programs the file is binary.
constexpr QByteArrayView pdfHeader = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

// Builds the file object by object, noting where each one starts for the
// cross-reference table. Given the bytes of a file, it compares what it
// would write with them instead of writing, so that a file is recognised as
// its own without a copy being made.
class PdfBuilder
{
public:
    explicit PdfBuilder(qsizetype expectedSize) { m_bytes.reserve(expectedSize); }
    explicit PdfBuilder(const QByteArray *expected) : m_expected(expected) {}

    void start() { put(pdfHeader); }
    // Object numbers start at 1; objects must be written in number order.
    void beginObject(int number)
    {
        Q_ASSERT(number == m_offsets.size() + 1);
        m_offsets.append(m_position);
        put(QByteArray::number(number));
        put(" 0 obj\n");
    }
    void endObject() { put("\nendobj\n"); }
    void append(QByteArrayView text) { put(text); }
    void appendStream(const QByteArray &dictionary, QByteArrayView data)
    {
        put("<< ");
        put(dictionary);
        put(" /Length ");
        put(QByteArray::number(data.size()));
        put(" >>\nstream\n");
        put(data);
        put("\nendstream");
    }

    void finish(const QByteArray &trailer)
    {
        const qsizetype tableOffset = m_position;
        put("xref\n0 " + QByteArray::number(m_offsets.size() + 1) + '\n');
        // Every entry is exactly 20 bytes, its end of line included.
        put("0000000000 65535 f \n");
        for (const qsizetype offset : std::as_const(m_offsets))
            put(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
        put("trailer\n<< /Size " + QByteArray::number(m_offsets.size() + 1) + ' ' + trailer +
            " >>\nstartxref\n" + QByteArray::number(tableOffset) + "\n%%EOF\n");
    }

    QByteArray bytes() { return std::move(m_bytes); }
    // Everything compared was equal, and it was the whole file.
    bool matchedWhole() const { return m_matched && m_position == m_expected->size(); }

private:
    void put(QByteArrayView text)
    {
        if (m_expected) {
            m_matched = m_matched && m_position + text.size() <= m_expected->size() &&
                        QByteArrayView(*m_expected).sliced(m_position, text.size()) == text;
        } else {
            m_bytes.append(text);
        }
        m_position += text.size();
    }

    QByteArray m_bytes;
    const QByteArray *m_expected = nullptr;
    bool m_matched = true;
    qsizetype m_position = 0;
    QList<qsizetype> m_offsets;
};

const QByteArray pageKeyName = QByteArrayLiteral("/KestovaRenderKey");

// The objects of imagePagesPdf: 1 catalogue, 2 page tree, 3 document
// information, then three for each page: the page, its drawing and its image.
constexpr int firstPageObject = 4;
constexpr int objectsPerPage = 3;

int pageObject(qsizetype page)
{
    return int(firstPageObject + objectsPerPage * page);
}

// A number as PDF writes it: no exponent, no needless digits.
QByteArray pdfNumber(qreal value)
{
    QByteArray text = QByteArray::number(value, 'f', 3);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

// A text string in UTF-16 with its byte order mark, written in hexadecimal
// so that no character needs escaping.
QByteArray pdfTextString(const QString &text)
{
    QByteArray utf16("\xFE\xFF");
    for (const QChar c : text) {
        utf16.append(char(c.unicode() >> 8));
        utf16.append(char(c.unicode() & 0xFF));
    }
    return '<' + utf16.toHex().toUpper() + '>';
}

// Writes the file of the pages that are complete JPEGs; false when there is
// none. A page is a KeyedImage, or a PdfPageImage when a file read is
// compared.
template <typename PageImage>
bool writeImagePages(PdfBuilder &pdf, const QList<PageImage> &jpegPages, QSizeF pageSize,
                     const QString &title)
{
    struct Page
    {
        const PageImage *image;
        JpegHeader header;
    };
    QList<Page> pages;
    for (const PageImage &image : jpegPages) {
        if (const auto header = jpegHeader(image.bytes))
            pages.append({&image, *header});
    }
    if (pages.isEmpty())
        return false;

    const QByteArray width = pdfNumber(pageSize.width());
    const QByteArray height = pdfNumber(pageSize.height());
    pdf.start();
    pdf.beginObject(1);
    pdf.append("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.endObject();

    pdf.beginObject(2);
    QByteArray kids;
    for (qsizetype i = 0; i < pages.size(); ++i)
        kids.append(QByteArray::number(pageObject(i))).append(" 0 R ");
    pdf.append("<< /Type /Pages /Kids [ " + kids + "] /Count " + QByteArray::number(pages.size()) +
               " >>");
    pdf.endObject();

    pdf.beginObject(3);
    QByteArray information = "<< /Creator " + pdfTextString(QStringLiteral("Kestova"));
    if (!title.isEmpty())
        information += " /Title " + pdfTextString(title);
    pdf.append(information + " >>");
    pdf.endObject();

    const QByteArray drawing = "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q";
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const int number = pageObject(i);
        const PageImage &image = *pages[i].image;
        pdf.beginObject(number);
        QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + ' ' + height +
                          "] /Resources << /XObject << /Im0 " + QByteArray::number(number + 2) +
                          " 0 R >> >> /Contents " + QByteArray::number(number + 1) + " 0 R";
        if (!image.key.isEmpty())
            page += ' ' + pageKeyName + " <" + image.key.toHex().toUpper() + '>';
        pdf.append(page + " >>");
        pdf.endObject();

        pdf.beginObject(number + 1);
        pdf.appendStream(QByteArray(), drawing);
        pdf.endObject();

        const JpegHeader &header = pages[i].header;
        pdf.beginObject(number + 2);
        pdf.appendStream("/Type /XObject /Subtype /Image /Width " +
                             QByteArray::number(header.size.width()) + " /Height " +
                             QByteArray::number(header.size.height()) + " /ColorSpace " +
                             (header.components == 1 ? "/DeviceGray" : "/DeviceRGB") +
                             " /BitsPerComponent 8 /Filter /DCTDecode",
                         image.bytes);
        pdf.endObject();
    }
    pdf.finish("/Root 1 0 R /Info 3 0 R");
    return true;
}

} // namespace

std::optional<QByteArray> imagePagesPdf(const QList<KeyedImage> &jpegPages, QSizeF pageSize,
                                        const QString &title)
{
    qsizetype expectedSize = 1024;
    for (const KeyedImage &image : jpegPages)
        expectedSize += image.bytes.size() + image.key.size() * 2 + 512;
    PdfBuilder pdf(expectedSize);
    if (!writeImagePages(pdf, jpegPages, pageSize, title))
        return std::nullopt;
    return pdf.bytes();
}

std::optional<QList<PdfPageImage>> imagePagesOfPdf(const QByteArray &pdf, QSizeF pageSize,
                                                   const QString &title)
{
    // The objects are read one after another from the start, each where the
    // one before ended, as the writer puts them: every byte is looked at a
    // few times at most, whatever the file holds, and a cross-reference table
    // or lengths that make objects overlap, repeat or run backwards find
    // nothing to point at. The comparison below then holds the table and
    // everything else to what the writer makes of the pages found.
    const QByteArrayView file(pdf);
    qsizetype at = 0;
    const auto skip = [&](QByteArrayView text) {
        if (!file.sliced(at).startsWith(text))
            return false;
        at += text.size();
        return true;
    };
    // The text of the next object, which must be `number`, up to its end.
    const auto objectText = [&](int number) -> std::optional<QByteArrayView> {
        static const QByteArray end = QByteArrayLiteral("\nendobj\n");
        if (!skip(QByteArray::number(number) + " 0 obj\n"))
            return std::nullopt;
        const qsizetype endAt = file.indexOf(end, at);
        if (endAt < 0)
            return std::nullopt;
        const QByteArrayView text = file.sliced(at, endAt - at);
        at = endAt + end.size();
        return text;
    };
    // The data of the next object, a stream that must be `number`.
    const auto streamData = [&](int number) -> std::optional<QByteArrayView> {
        static const QByteArray lengthMark = QByteArrayLiteral(" /Length ");
        static const QByteArray streamMark = QByteArrayLiteral(" >>\nstream\n");
        if (!skip(QByteArray::number(number) + " 0 obj\n<< "))
            return std::nullopt;
        const qsizetype streamAt = file.indexOf(streamMark, at);
        const qsizetype lengthAt =
            streamAt < 0 ? -1 : file.sliced(at, streamAt - at).lastIndexOf(lengthMark);
        if (lengthAt < 0)
            return std::nullopt;
        const qsizetype lengthFrom = at + lengthAt + lengthMark.size();
        bool ok = false;
        const qint64 length = file.sliced(lengthFrom, streamAt - lengthFrom).toLongLong(&ok);
        at = streamAt + streamMark.size();
        if (!ok || length < 0 || length > file.size() - at)
            return std::nullopt;
        const QByteArrayView data = file.sliced(at, length);
        at += length;
        if (!skip("\nendstream\nendobj\n"))
            return std::nullopt;
        return data;
    };

    if (!skip(pdfHeader) || !objectText(1) || !objectText(2) || !objectText(3))
        return std::nullopt;
    static const QByteArray keyMark = ' ' + pageKeyName + " <";
    QList<PdfPageImage> pages;
    while (!file.sliced(at).startsWith("xref\n")) {
        const int number = pageObject(pages.size());
        const auto page = objectText(number);
        if (!page || !objectText(number + 1))
            return std::nullopt;
        const auto image = streamData(number + 2);
        if (!image)
            return std::nullopt;
        PdfPageImage keyed{*image, {}};
        if (const qsizetype keyAt = page->indexOf(keyMark); keyAt >= 0) {
            const qsizetype from = keyAt + keyMark.size();
            const qsizetype to = page->indexOf('>', from);
            if (to < 0)
                return std::nullopt;
            keyed.key = QByteArray::fromHex(page->sliced(from, to - from).toByteArray());
        }
        pages.append(std::move(keyed));
    }
    // Whatever the parts, the whole must be what this writer makes of them.
    PdfBuilder check(&pdf);
    if (!writeImagePages(check, pages, pageSize, title) || !check.matchedWhole())
        return std::nullopt;
    return pages;
}

} // namespace kestova
