/*
 * ImagePane shows a slide's image fitted into its rect, or a dashed placeholder with a photo
 * symbol, a missing-media note and a hint. When the cache misses, it decodes on the thread pool
 * and drops a result whose request number has gone stale. While editing, it takes drops and clicks
 * and reports them through importRequested and dropped. ImageLayout keeps one TitleLayout and one
 * pane, places them for the slide's position, and rebuilds that arrangement only when the position
 * changes. Images chosen in its file dialog, or dropped, are converted on the thread pool and
 * written to the bound slide as one edit.
 */
#include "image_layout.h"

#include "document/deck_document.h"
#include "document/late_result.h"
#include "document/media_store.h"
#include "model/bidi_text.h"
#include "model/image_storage.h"
#include "snapshots/media_drawing.h"
#include "stage/image_caches.h"
#include "stage/split_container.h"
#include "stage/title_layout.h"
#include "ui/alerts.h"
#include "ui/file_dialog_folder.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace kestova {

namespace {

constexpr qreal placeholderMargin = 40;
constexpr qreal placeholderRadius = 16;
constexpr qreal placeholderLineWidth = 1.2;
constexpr qreal inTextSpacing = 16;

// Luminance only; the alpha stays.
QImage greyCopy(const QImage &image)
{
    // Converting to ARGB32 gives 32-bit pixels, so each scan line can be read as QRgb values;
    // qGray folds red, green and blue into one level.
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return grey;
}

// Runs on the thread pool. cachedImage decodes and caches on a miss; the grey copy is made afresh
// each time and is never cached.
std::optional<QImage> displayed(const QByteArray &data, bool monochrome)
{
    std::optional<QImage> image = cachedImage(data);
    if (image && monochrome)
        return greyCopy(*image);
    return image;
}

bool isImageFile(const QString &path)
{
    // Judged by the MIME type the database assigns to the path, not by trying to decode it.
    return QMimeDatabase().mimeTypeForFile(path).name().startsWith(QLatin1String("image/"));
}

struct Imported
{
    QByteArray bytes;
    std::optional<QString> name;
};

// Runs on the thread pool. A file path is tried first, and when it decodes and converts to stored
// bytes, the result is named after the file. Otherwise the raw bytes are used, or the image object
// when there are none, and the result has no name. When nothing yields stored bytes, the result is
// empty.
std::optional<Imported> imported(const ImageSource &source)
{
    if (!source.filePath.isEmpty()) {
        if (const std::optional<QImage> image = decodeImageFile(source.filePath)) {
            if (const std::optional<QByteArray> stored = imageStorageData(*image))
                return Imported{*stored, QFileInfo(source.filePath).fileName()};
        }
    }
    // An empty byte buffer falls back to the QImage, which is passed on even when it is null.
    const std::optional<QImage> image = source.data.isEmpty()
                                            ? std::optional<QImage>(source.image)
                                            : decodeImage(source.data, ImageBytes::imported);
    if (!image)
        return std::nullopt;
    if (const std::optional<QByteArray> stored = imageStorageData(*image))
        return Imported{*stored, std::nullopt};
    return std::nullopt;
}

// The platform's "photo" symbol: a framed picture of a hill under a sun.
void drawPhotoSymbol(QPainter &painter, const QRectF &box, const QColor &color)
{
    // Coordinates are fractions of the box, so the symbol scales with it; the hill is an open path
    // inset 3 pixels from the bottom corners.
    QPen pen(color, 1.6);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 4, 4);
    QPainterPath hill;
    hill.moveTo(box.left() + 3, box.bottom() - 3);
    hill.lineTo(box.left() + box.width() * 0.38, box.top() + box.height() * 0.45);
    hill.lineTo(box.left() + box.width() * 0.62, box.top() + box.height() * 0.72);
    hill.lineTo(box.left() + box.width() * 0.74, box.top() + box.height() * 0.6);
    hill.lineTo(box.right() - 3, box.bottom() - 3);
    painter.drawPath(hill);
    // The sun's radius is a tenth of the box height.
    painter.drawEllipse(QPointF(box.left() + box.width() * 0.72, box.top() + box.height() * 0.3),
                        box.height() * 0.1, box.height() * 0.1);
}

} // namespace

ImagePane::ImagePane(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

// Only a change of bytes, or of monochrome, starts a new display; every other setting applies at
// once with a repaint.
void ImagePane::setContent(const std::optional<QByteArray> &data, bool fill,
                           const ThemeStyle &theme, const QColor &accent, bool editing,
                           const QString &missing)
{
    m_missing = missing;
    const bool monochrome = theme.theme == Theme::monochrome;
    const bool changed = data != m_data || monochrome != m_monochrome;
    m_fill = fill;
    m_dark = theme.theme == Theme::dark;
    m_accent = accent;
    m_editing = editing;
    setAcceptDrops(editing);
    // Leaving edit mode clears a drag highlight, which would otherwise stay lit with drops
    // refused.
    if (!editing)
        m_targeted = false;
    if (changed) {
        m_data = data;
        m_monochrome = monochrome;
        // Each change takes a new request number, so a decode that finishes after a later change
        // fails the check in its callback and is dropped.
        const quint64 request = ++m_request;
        std::optional<QImage> hit = data ? cachedImageIfPresent(*data) : std::nullopt;
        if (!data) {
            display(std::nullopt);
        } else if (hit && !monochrome) {
            display(hit);
        } else {
            // Decoding (and greying) takes too long for the UI thread.
            m_shown = Shown::nothing;
            m_image = QImage();
            whenFinished(QtConcurrent::run(displayed, *data, monochrome), this,
                         [this, request](const std::optional<QImage> &image) {
                             if (request == m_request)
                                 display(image);
                         });
        }
    }
    updateToolTip();
    update();
}

// No bytes, or bytes that do not decode, show the placeholder. settled is emitted on every
// display, including the immediate ones from setContent.
void ImagePane::display(const std::optional<QImage> &image)
{
    m_image = image.value_or(QImage());
    m_shown = image ? Shown::image : Shown::placeholder;
    updateToolTip();
    update();
    emit settled();
}

QString ImagePane::placeholderText() const
{
    if (m_shown != Shown::placeholder)
        return {};
    return m_editing ? tr("Drop an image here or click to import") : tr("No image");
}

QString ImagePane::missingText() const
{
    // The missing-media note is shown only to an editor, and only on the placeholder.
    return m_shown == Shown::placeholder && m_editing ? m_missing : QString();
}

QRectF ImagePane::imageRect() const
{
    if (m_shown != Shown::image)
        return {};
    const QRectF pane = rect();
    // The image's device-independent size is fitted into the pane, with m_fill passed through to
    // pick the fitting mode.
    const SlideBox box = aspectImageRect(m_image.deviceIndependentSize(),
                                         {pane.x(), pane.y(), pane.width(), pane.height()}, m_fill);
    return {box.x, box.y, box.width, box.height};
}

QRectF ImagePane::placeholderRect() const
{
    return QRectF(rect()).adjusted(placeholderMargin, placeholderMargin, -placeholderMargin,
                                   -placeholderMargin);
}

QColor ImagePane::labelColor(qreal opacity) const
{
    QColor color = m_dark ? Qt::white : Qt::black;
    color.setAlphaF(opacity);
    return color;
}

void ImagePane::updateToolTip()
{
    // While editing, an image invites replacement; otherwise the tooltip is the missing-media
    // note, which is empty unless an editor sees the placeholder.
    setToolTip(m_editing && m_shown == Shown::image ? tr("Double-click to replace")
                                                    : missingText());
}

void ImagePane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (m_shown == Shown::image) {
        // The image rect may reach past the pane, so drawing is clipped to it.
        painter.setClipRect(rect());
        painter.drawImage(imageRect(), m_image);
        return;
    }
    if (m_shown != Shown::placeholder)
        return;
    const QRectF box = placeholderRect();
    // Stroked inside the edge, as the fill behind it.
    const qreal half = placeholderLineWidth / 2;
    // Insetting by half the pen width keeps the whole stroke inside the box, and the radius
    // shrinks by the same amount so the corners follow the fill.
    const QRectF stroke = box.adjusted(half, half, -half, -half);
    // A targeted drag swaps the faint label colour at 3 % alpha for the accent at 8 % alpha.
    QColor fill = m_targeted ? m_accent : labelColor(0.03);
    if (m_targeted)
        fill.setAlphaF(0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, placeholderRadius, placeholderRadius);
    QPen pen(m_targeted ? m_accent : labelColor(0.2), placeholderLineWidth);
    // Dashes are counted in pen widths.
    pen.setDashPattern({6 / placeholderLineWidth, 5 / placeholderLineWidth});
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(stroke, placeholderRadius - half, placeholderRadius - half);

    const QColor secondary = labelColor(0.55);
    const QFont font = designFont(12, QFont::Normal);
    const qreal labelHeight = QFontMetricsF(font).height();
    const QSizeF symbol(34, 26);
    // Stronger than the hint below it, and whole: the slide lacks what it
    // shows.
    const QString missing = missingText();
    const QFont strong = designFont(12, QFont::DemiBold);
    // Text wraps 12 pixels in from each side of the box.
    const qreal width = box.width() - 24;
    const int wrapped = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // The note is measured wrapped at that width, so the whole stack can be centred.
    const qreal missingTextHeight =
        missing.isEmpty() ? 0
                          : QFontMetricsF(strong)
                                .boundingRect(QRectF(0, 0, width, box.height()), wrapped, missing)
                                .height();
    const qreal missingHeight = missing.isEmpty() ? 0 : missingTextHeight + 6;
    // The stack is the symbol, a 10-pixel gap, the note plus 6 pixels when there is one, then one
    // hint line. With no note it is 26 + 10 + label height, centred on the box.
    const qreal stackHeight = symbol.height() + 10 + missingHeight + labelHeight;
    const qreal top = box.center().y() - stackHeight / 2;
    drawPhotoSymbol(
        painter,
        QRectF(box.center().x() - symbol.width() / 2, top, symbol.width(), symbol.height()),
        secondary);
    const QRectF line(box.left() + 12, top + symbol.height() + 10, width, labelHeight);
    if (!missing.isEmpty()) {
        painter.setPen(labelColor(0.85));
        painter.setFont(strong);
        painter.drawText(QRectF(line.topLeft(), QSizeF(width, missingTextHeight)), wrapped,
                         missing);
    }
    painter.setPen(secondary);
    painter.setFont(font);
    // The hint sits below the note, on one line.
    painter.drawText(line.translated(0, missingHeight),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, placeholderText());
}

void ImagePane::mouseReleaseEvent(QMouseEvent *event)
{
    // The click must land in the pane's rect, rounded by the placeholder radius, not in the inset
    // box alone.
    QPainterPath hitArea;
    hitArea.addRoundedRect(rect(), placeholderRadius, placeholderRadius);
    if (event->button() == Qt::LeftButton && m_editing && m_shown == Shown::placeholder &&
        hitArea.contains(event->position()))
        emit importRequested();
    QWidget::mouseReleaseEvent(event);
}

void ImagePane::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Double-clicking a shown image asks for a replacement; a single click on it does nothing.
    if (event->button() == Qt::LeftButton && m_editing && m_shown == Shown::image)
        emit importRequested();
    QWidget::mouseDoubleClickEvent(event);
}

std::optional<ImageSource> ImagePane::dropSource(const QMimeData *mime)
{
    // The first item only: an image file, else image data in the drop.
    ImageSource source;
    const QList<QUrl> urls = mime->urls();
    // Only a local file whose MIME type is an image is taken as a path.
    if (!urls.isEmpty() && urls.first().isLocalFile() && isImageFile(urls.first().toLocalFile()))
        source.filePath = urls.first().toLocalFile();
    // Also what a file that does not decode falls back to.
    for (const QString &format : mime->formats()) {
        // The bytes of the first image format listed are kept.
        if (format.startsWith(QLatin1String("image/"))) {
            source.data = mime->data(format);
            break;
        }
    }
    // An image offered only as a QImage, with no image bytes, is kept as that image.
    if (source.data.isEmpty() && mime->hasImage())
        source.image = qvariant_cast<QImage>(mime->imageData());
    // With no path, bytes or image, the drop offers nothing.
    if (source.filePath.isEmpty() && source.data.isEmpty() && source.image.isNull())
        return std::nullopt;
    return source;
}

void ImagePane::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    const QList<QUrl> urls = mime->urls();
    // Unlike dropSource, which looks at the first URL only, any local file among the URLs counts
    // here.
    const bool files =
        std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
    // Any local file highlights the pane; whether it is an image is known
    // only at the drop.
    if (m_editing && (files || mime->hasImage() || dropSource(mime))) {
        event->acceptProposedAction();
        setTargeted(true);
    }
}

void ImagePane::dragLeaveEvent(QDragLeaveEvent *event)
{
    setTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void ImagePane::dropEvent(QDropEvent *event)
{
    // The highlight goes off whether the drop is taken or not.
    setTargeted(false);
    // Outside editing, drops are ignored here too, though setContent also turns them off then.
    const std::optional<ImageSource> source =
        m_editing ? dropSource(event->mimeData()) : std::nullopt;
    if (!source) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit dropped(*source);
}

void ImagePane::setTargeted(bool targeted)
{
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    update();
}

// The text and the pane are made once and reused by every arrangement; arrange, run from
// setContent when the position changes, puts them into the layout.
ImageLayout::ImageLayout(StageContext *context, QWidget *parent)
    : SlideLayoutView(context, parent), m_text(new TitleLayout(context, this)),
      m_pane(new ImagePane(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text->setAutoFillBackground(true);
    connect(m_pane, &ImagePane::importRequested, this, &ImageLayout::importImage);
    // A drop goes to the slide bound when it lands; with no binding, nothing is imported.
    connect(m_pane, &ImagePane::dropped, this, [this](const ImageSource &source) {
        if (m_editing)
            importInto(*m_editing, source, window());
    });
}

void ImageLayout::setContent(const Slide &slide, const QColor &accent,
                             const std::optional<SlideBinding> &editing)
{
    m_editing = editing;
    const ThemeStyle &theme = context()->theme();
    QPalette palette = m_text->palette();
    // The text's Window colour is the stage background, so wherever it fills its background it
    // hides what is behind it.
    palette.setColor(QPalette::Window, theme.stageBackground);
    m_text->setPalette(palette);
    m_text->setContent(slide, accent, editing);
    const DeckDocument *document = editing ? editing->document() : nullptr;
    // The missing-media note is worked out only when there is a document, that is, while editing.
    m_pane->setContent(slide.imageData, slide.imageFill, theme, accent, editing.has_value(),
                       document ? missingImageText(slide, document->unreadableMedia()) : QString());
    // Content alone never rebuilds the arrangement; only a new position does.
    if (m_position != slide.position)
        arrange(slide.position);
}

void ImageLayout::arrange(SlidePosition position)
{
    m_position = position;
    // The panes outlive the arrangement they leave, and keep their state.
    layout()->removeWidget(m_pane);
    // Taking both widgets back from the old arrangement first keeps them alive when that
    // arrangement, their former parent, is deleted.
    m_text->setParent(this);
    m_pane->setParent(this);
    delete m_arrangement;
    m_arrangement = nullptr;
    // Within text, the text draws no background and keeps a fixed height, leaving the rest of the
    // height to the image and the space below it.
    m_text->setAutoFillBackground(position != SlidePosition::inText);
    m_text->setSizePolicy(QSizePolicy::Preferred, position == SlidePosition::inText
                                                      ? QSizePolicy::Fixed
                                                      : QSizePolicy::Preferred);
    // Split positions get a SplitContainer of pane and text, and inText gets a vertical stack. Any
    // other position leaves m_arrangement null and puts the pane alone into the layout.
    if (const auto split = SplitContainer::arrangement(position)) {
        m_arrangement = new SplitContainer(*split, m_pane, m_text, this);
    } else if (position == SlidePosition::inText) {
        m_arrangement = new QWidget(this);
        auto *stack = new QVBoxLayout(m_arrangement);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(int(inTextSpacing));
        stack->addWidget(m_text);
        // The image and the space below it share what the text leaves. A
        // box layout puts no spacing next to a spacer, so the gap is explicit.
        stack->addWidget(m_pane, 1);
        stack->addSpacing(int(inTextSpacing));
        stack->addStretch(1);
    }
    layout()->addWidget(m_arrangement ? m_arrangement : m_pane);
    // Only the full position hides the text.
    m_text->setVisible(position != SlidePosition::full);
    // Reparenting hides a widget, so both are shown again.
    m_pane->show();
    if (m_arrangement)
        m_arrangement->show();
}

// One pattern for each format Qt's image readers support, giving for example Images (*.png *.jpg).
QString ImageLayout::importNameFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    return tr("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QFileDialog *ImageLayout::importDialog() const
{
    return m_dialog;
}

void ImageLayout::importImage()
{
    // Importing is offered only while a slide is bound for editing.
    if (!m_editing)
        return;
    // One chooser at a time: asking again brings it forward.
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    m_dialog = new QFileDialog(window(), tr("Import Image"));
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setFileMode(QFileDialog::ExistingFile);
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_dialog->setNameFilter(importNameFilter());
    m_dialog->setLabelText(QFileDialog::Accept, tr("Import"));
    // The binding is copied here, and the callback below captures this copy, not m_editing.
    const SlideBinding binding = *m_editing;
    openDialogInDeckFolder(m_dialog, binding.document() ? binding.document()->path() : QString());
    // The dialog outlives this layout when the slide changes; the choice still
    // lands on the slide it was made for.
    connect(m_dialog, &QFileDialog::fileSelected, m_dialog,
            [binding, reportTo = QPointer<QWidget>(window())](const QString &path) {
                // An empty path imports nothing. reportTo is a QPointer, so a window that has
                // closed gets no alert.
                if (!path.isEmpty())
                    importInto(binding, {path, {}, {}}, reportTo);
            });
    // Not modal: the stage stays usable while the user chooses.
    m_dialog->show();
}

// Decoding and conversion run on the thread pool, with the document as the receiving context. On
// completion the callback either alerts about a named file that failed or writes the bytes into
// the bound slide. A stillWanted that returns false skips both.
void ImageLayout::importInto(const SlideBinding &binding, const ImageSource &source,
                             QWidget *reportTo, const std::function<bool()> &stillWanted)
{
    DeckDocument *document = binding.document();
    if (!document)
        return;
    // isolatedText keeps the file name's direction from mixing with the alert sentence around it.
    // The name is empty for data drops, which turns the alert off.
    const QString fileName = isolatedText(QFileInfo(source.filePath).fileName());
    whenFinished(QtConcurrent::run(imported, source), document,
                 [binding, stillWanted, fileName,
                  reportTo = QPointer<QWidget>(reportTo)](const std::optional<Imported> &result) {
                     if (stillWanted && !stillWanted())
                         return;
                     if (!result) {
                         // Only a failed file import alerts. Dropped data that fails is silent,
                         // and so is a failure whose window is gone.
                         if (!fileName.isEmpty() && reportTo) {
                             openAlert(reportTo, QMessageBox::Warning,
                                       tr("“%1” is not a PNG or JPEG image.").arg(fileName),
                                       QString());
                         }
                         return;
                     }
                     // One undo step that lands on the slide the import began on.
                     binding.edit(tr("Import Image"), [&](Slide &slide) {
                         slide.imageData = result->bytes;
                         // New bytes replace any image file reference, and the name is the file's,
                         // or none for data.
                         slide.imageFile.reset();
                         slide.imageName = result->name;
                     });
                 });
}

} // namespace kestova
