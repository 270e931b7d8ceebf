#include "image_pdf_writer.h"

#include "document/encoded_image.h"

namespace kestova {

namespace {

// Builds the file object by object, noting where each one starts for the
// cross-reference table.
class PdfBuilder
{
public:
    explicit PdfBuilder(qsizetype expectedSize)
    {
        m_bytes.reserve(expectedSize);
        // The binary comment line tells transfer programs the file is binary.
        m_bytes.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    }

    // Object numbers start at 1; objects must be written in number order.
    void beginObject(int number)
    {
        Q_ASSERT(number == m_offsets.size() + 1);
        m_offsets.append(m_bytes.size());
        m_bytes.append(QByteArray::number(number)).append(" 0 obj\n");
    }
    void endObject() { m_bytes.append("\nendobj\n"); }
    void append(const QByteArray &text) { m_bytes.append(text); }
    void appendStream(const QByteArray &dictionary, const QByteArray &data)
    {
        m_bytes.append("<< ").append(dictionary).append(" /Length ");
        m_bytes.append(QByteArray::number(data.size())).append(" >>\nstream\n");
        m_bytes.append(data).append("\nendstream");
    }

    QByteArray finish(const QByteArray &trailer)
    {
        const qsizetype tableOffset = m_bytes.size();
        m_bytes.append("xref\n0 ").append(QByteArray::number(m_offsets.size() + 1)).append('\n');
        // Every entry is exactly 20 bytes, its end of line included.
        m_bytes.append("0000000000 65535 f \n");
        for (const qsizetype offset : std::as_const(m_offsets))
            m_bytes.append(QByteArray::number(offset).rightJustified(10, '0'))
                .append(" 00000 n \n");
        m_bytes.append("trailer\n<< /Size ").append(QByteArray::number(m_offsets.size() + 1));
        m_bytes.append(' ').append(trailer).append(" >>\nstartxref\n");
        m_bytes.append(QByteArray::number(tableOffset)).append("\n%%EOF\n");
        return std::move(m_bytes);
    }

private:
    QByteArray m_bytes;
    QList<qsizetype> m_offsets;
};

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

} // namespace

std::optional<QByteArray> imagePagesPdf(const QList<QByteArray> &jpegPages, QSizeF pageSize,
                                        const QString &title)
{
    struct Page
    {
        const QByteArray *bytes;
        JpegHeader header;
    };
    QList<Page> pages;
    qsizetype expectedSize = 1024;
    for (const QByteArray &bytes : jpegPages) {
        if (const auto header = jpegHeader(bytes)) {
            pages.append({&bytes, *header});
            expectedSize += bytes.size() + 512;
        }
    }
    if (pages.isEmpty())
        return std::nullopt;

    const QByteArray width = pdfNumber(pageSize.width());
    const QByteArray height = pdfNumber(pageSize.height());
    // Objects: 1 catalogue, 2 page tree, 3 document information, then three
    // for each page: the page, its drawing and its image.
    constexpr int firstPageObject = 4;
    const auto pageObject = [](qsizetype page) { return int(firstPageObject + 3 * page); };

    PdfBuilder pdf(expectedSize);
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
        pdf.beginObject(number);
        pdf.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + ' ' + height +
                   "] /Resources << /XObject << /Im0 " + QByteArray::number(number + 2) +
                   " 0 R >> >> /Contents " + QByteArray::number(number + 1) + " 0 R >>");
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
                         *pages[i].bytes);
        pdf.endObject();
    }
    return pdf.finish("/Root 1 0 R /Info 3 0 R");
}

} // namespace kestova
