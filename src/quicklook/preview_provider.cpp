#include "preview_provider.h"

#include "package_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUuid>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace kestova {

namespace {

const QString previewFolderPrefix = QStringLiteral("KestovaQuickLook-");

constexpr std::array<std::pair<const char *, const char *>, 13> styleRules{{
    {":root", "color-scheme: light;"},
    {"*", "box-sizing: border-box;"},
    {"body", "margin: 0; background: #f6f6f4; color: #181818; font-family: -apple-system, "
             "BlinkMacSystemFont, \"Helvetica Neue\", sans-serif;"},
    {".deck-title", "padding: 28px 42px 0; color: #6b6b6b; font-size: 14px; letter-spacing: "
                    ".08em; text-transform: uppercase;"},
    {".slide", "position: relative; min-height: 72vh; margin: 24px 42px 42px; padding: 58px "
               "72px; background: white; border: 1px solid #e5e2dc; border-radius: 18px; "
               "page-break-after: always;"},
    {".count", "position: absolute; right: 28px; bottom: 24px; color: #999; font-size: 13px;"},
    {".eyebrow", "margin: 0 0 20px; color: #777; font-size: 13px; letter-spacing: .12em; "
                 "text-transform: uppercase;"},
    {"h1", "margin: 0; max-width: 840px; font-size: 42px; line-height: 1.08; font-weight: 650;"},
    {".subtitle", "max-width: 760px; margin: 18px 0 0; color: #5f5f5f; font-size: 22px; "
                  "line-height: 1.35;"},
    {".media", "margin-top: 34px; padding: 28px; min-height: 210px; display: flex; align-items: "
               "center; justify-content: center; color: #777; background: #f0f0ee; "
               "border-radius: 14px; font-size: 18px; overflow-wrap: anywhere;"},
    {".media img", "max-width: 100%; max-height: 420px; border-radius: 10px; object-fit: contain;"},
    {".choices", "display: grid; grid-template-columns: repeat(auto-fit, minmax(180px, 1fr)); "
                 "gap: 14px; list-style: none; padding: 0; margin: 34px 0 0;"},
    {".choices li", "min-height: 76px; padding: 18px; border-radius: 12px; background: #f1f4f6; "
                    "font-weight: 600;"},
}};

// The address as the program shows it, without the password a browser would
// sign in with, or a person would read, in any scheme. Tabs and line breaks,
// spaces before the scheme and capitals in it do not count, nor does any
// number of slashes or backslashes before the user's name. The user's part
// ends at the last '@' of the authority and the password runs from its first
// ':', written as it is or encoded ("%3A").
QString addressWithoutPassword(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\t\\n\\r]"));
    static const QRegularExpression password(
        QStringLiteral(R"(^([\x00-\x20]*[a-z][a-z0-9+.-]*:[/\\]*(?:[^:%/\\?#]|%(?!3a))*))"
                       R"((?::|%3a)[^/\\?#]*(?=@[^@/\\?#]*(?:[/\\?#]|$)))"),
        QRegularExpression::CaseInsensitiveOption);
    QString address = text;
    return address.remove(breaks).replace(password, QStringLiteral("\\1"));
}

void pageHead(QIODevice &page)
{
    page.write("<!doctype html>\n"
               "<html>\n"
               "<head>\n"
               "  <meta charset=\"utf-8\">\n"
               "  <style>\n");
    for (const auto &[selector, declarations] : styleRules) {
        page.write("    ");
        page.write(selector);
        page.write(" { ");
        page.write(declarations);
        page.write(" }\n");
    }
    page.write("  </style>\n"
               "</head>\n"
               "<body>\n"
               "  <div class=\"deck-title\">");
}

const char *imageMediaType(const QByteArray &bytes)
{
    // Unknown bytes keep the JPEG type the page has always given them.
    return imageKind(bytes) == ImageKind::png ? "image/png" : "image/jpeg";
}

// Base64 (RFC 4648, padded, on one line) goes out this many bytes at a time:
// a multiple of three, so that the pieces join into the Base64 of the whole.
constexpr qsizetype base64Piece = 3 * 16 * 1024;

// Nearly all of a photo deck's page is Base64, which Qt's encoder made at a
// fraction of the speed of writing the page; this one takes twelve bits, two
// characters, a step.
void writeBase64(QIODevice &page, const QByteArray &bytes)
{
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const auto pairs = [] {
        std::array<std::array<char, 2>, 4096> table{};
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = {alphabet[i >> 6], alphabet[i & 63]};
        return table;
    }();
    QByteArray piece(base64Piece / 3 * 4, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const uchar *>(bytes.constData());
    for (qsizetype left = bytes.size(); left > 0;) {
        const qsizetype n = std::min(base64Piece, left);
        char *out = piece.data();
        qsizetype i = 0;
        for (; i + 3 <= n; i += 3, out += 4) {
            const quint32 bits = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
            std::memcpy(out, pairs[bits >> 12].data(), 2);
            std::memcpy(out + 2, pairs[bits & 0xFFF].data(), 2);
        }
        if (i < n) {
            // The last one or two bytes, in the last piece.
            const bool two = i + 1 < n;
            const quint32 bits = quint32(in[i]) << 16 | (two ? quint32(in[i + 1]) << 8 : 0);
            *out++ = alphabet[bits >> 18];
            *out++ = alphabet[(bits >> 12) & 63];
            *out++ = two ? alphabet[(bits >> 6) & 63] : '=';
            *out++ = '=';
        }
        page.write(piece.constData(), out - piece.constData());
        in += n;
        left -= n;
    }
}

} // namespace

QuickLookResult<QUrl> providePreview(const QUrl &package)
{
    const QUrl pdf = packageFileURL(package, QStringLiteral("QuickLook/Preview.pdf"));
    if (isPackageFile(package, pdf))
        return pdf;
    const auto deck =
        loadLiteDeck(package, {std::numeric_limits<qsizetype>::max(), maximumPageImageBytes});
    if (const auto *error = std::get_if<QuickLookError>(&deck))
        return *error;
    const QUrl output = temporaryOutputURL(QStringLiteral("Preview.html"));
    if (auto error = writeAtomically(
            output, [&deck](QIODevice &page) { previewHTML(page, std::get<LiteDeck>(deck)); })) {
        return *error;
    }
    return output;
}

void previewHTML(QIODevice &page, const LiteDeck &deck)
{
    pageHead(page);
    htmlEscaped(page, deck.title.value_or(QStringLiteral("Kestova Deck")));
    page.write("</div>\n  ");
    const QList<LiteSlide> slides = shownSlides(deck);
    for (qsizetype i = 0; i < slides.size(); ++i) {
        if (i > 0)
            page.write("\n");
        slideSectionHTML(page, i, slides[i], deck);
    }
    page.write("\n</body>\n</html>");
}

void slideSectionHTML(QIODevice &page, qsizetype index, const LiteSlide &slide,
                      const LiteDeck &deck)
{
    page.write("<section class=\"slide\">\n  <div class=\"count\">");
    page.write(QByteArray::number(index + 1));
    page.write(" / ");
    page.write(QByteArray::number(std::max<qsizetype>(deck.slides.size(), 1)));
    page.write("</div>\n  <p class=\"eyebrow\">");
    htmlEscaped(page, shownEyebrow(slide, deck));
    page.write("</p>\n  <h1>");
    htmlEscaped(page, shownTitle(slide));
    page.write("</h1>\n  ");
    subtitleParagraphHTML(page, slide.subtitle);
    page.write("\n  ");
    mediaBlockHTML(page, slide);
    page.write("\n  ");
    if (!slide.links.isEmpty()) {
        page.write("<ul class=\"choices\">\n");
        for (const LiteLink &link : slide.links) {
            page.write("<li>");
            htmlEscaped(page, link.label);
            subtitleParagraphHTML(page, link.subtitle);
            page.write("</li>");
        }
        page.write("\n</ul>");
    }
    page.write("\n</section>");
}

void mediaBlockHTML(QIODevice &page, const LiteSlide &slide)
{
    if (slide.layout == u"image") {
        if (!slide.imageData) {
            page.write("<div class=\"media\">Image slide</div>");
            return;
        }
        page.write("<div class=\"media\"><img src=\"data:");
        page.write(imageMediaType(*slide.imageData));
        page.write(";base64,");
        writeBase64(page, *slide.imageData);
        page.write("\"></div>");
    } else if (slide.layout == u"web") {
        page.write("<div class=\"media\">");
        // The address as it is stored, capitals and all.
        if (slide.url)
            htmlEscaped(page, addressWithoutPassword(slide.urlText));
        else
            page.write("Web slide");
        page.write("</div>");
    }
}

void subtitleParagraphHTML(QIODevice &page, const QString &text)
{
    if (text.isEmpty())
        return;
    page.write("<p class=\"subtitle\">");
    htmlEscaped(page, text);
    page.write("</p>");
}

void htmlEscaped(QIODevice &page, QStringView text)
{
    // One pass, each run between the characters that need an entity written
    // as it is.
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char *entity = c == u'&'   ? "&amp;"
                             : c == u'<' ? "&lt;"
                             : c == u'>' ? "&gt;"
                             : c == u'"' ? "&quot;"
                                         : nullptr;
        if (!entity)
            continue;
        page.write(text.sliced(from, i - from).toUtf8());
        page.write(entity);
        from = i + 1;
    }
    page.write(text.sliced(from).toUtf8());
}

QString previewFoldersPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        base = runtime;
    else if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("kestova-quicklook"));
}

QUrl temporaryOutputURL(const QString &fileName)
{
    const QString folders = previewFoldersPath();
    const QString folderName =
        previewFolderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The folders hold copies of the deck's images: nobody else may read them.
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFileInfo place(folders);
    QDir().mkpath(place.path());
    QDir(place.path()).mkdir(place.fileName(), ownerOnly);
    QDir(folders).mkdir(folderName, ownerOnly);
    return QUrl::fromLocalFile(QDir(folders).filePath(folderName + QLatin1Char('/') + fileName));
}

void removeOldPreviewFolders(const QDateTime &now)
{
    const QDir folders(previewFoldersPath());
    const QFileInfoList entries =
        folders.entryInfoList({previewFolderPrefix + QLatin1Char('*')},
                              QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (entry.lastModified() <= now.addDays(-1))
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

std::optional<QuickLookError> writeAtomically(const QUrl &file, const QByteArray &bytes)
{
    return writeAtomically(file, [&bytes](QIODevice &out) { out.write(bytes); });
}

std::optional<QuickLookError> writeAtomically(const QUrl &file,
                                              const std::function<void(QIODevice &)> &write)
{
    const QString path = file.toLocalFile();
    const QFileInfo target(path);
    const auto failure = [&](const QString &why) {
        return QuickLookError{QStringLiteral("\"%1\" cannot be written: %2").arg(path, why)};
    };
    // Written beside the target and renamed over it: a reader never sees half
    // a file, and a symbolic link at the target is replaced rather than
    // written through (which would overwrite whatever it points at).
    QTemporaryFile writer(
        target.dir().filePath(QLatin1Char('.') + target.fileName() + QStringLiteral(".XXXXXX")));
    if (!writer.open())
        return failure(writer.errorString());
    write(writer);
    if (writer.error() != QFileDevice::NoError || !writer.flush())
        return failure(writer.errorString());
    if (::rename(QFile::encodeName(writer.fileName()).constData(),
                 QFile::encodeName(path).constData()) != 0)
        return failure(QString::fromLocal8Bit(std::strerror(errno)));
    writer.setAutoRemove(false);
    return std::nullopt;
}

} // namespace kestova
