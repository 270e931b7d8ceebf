/*
 * Provides the image editor of an image slide in the inspector: a thumbnail preview, a painted
 * name line, import or replace and remove buttons, and a two-segment fit-or-fill row, built from
 * small painted button types used only here. setSlide copies the slide and updates every child
 * widget from it. The buttons never change m_slide; they write into the document, removal and fill
 * on a later turn of the event loop, import through ImageLayout::importInto. Imports are ordered
 * by a per-slide counter in a function-local static hash. Each new import raises its slide's
 * number and gets a check that holds only while no later import of that slide has started.
 */
#include "image_section.h"

#include "document/deck_document.h"
#include "document/late_result.h"
#include "document/media_store.h"
#include "resources/symbol_icons.h"
#include "stage/image_caches.h"
#include "stage/image_layout.h"
#include "stage/slide_binding.h"
#include "ui/color_tokens.h"
#include "ui/file_dialog_folder.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace kestova {

namespace {

// Main thread only: the newest import started for each slide.
QHash<QUuid, quint64> &importGenerations()
{
    static QHash<QUuid, quint64> generations;
    return generations;
}

// A borderless text button; `destructive` draws it in the warning red.
class TextButton : public QAbstractButton
{
public:
    TextButton(const QString &text, QFont::Weight weight, bool destructive)
        : m_destructive(destructive)
    {
        setText(text);
        setFont(systemFont(11, weight));
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // For example, text 40 pixels wide in a font 14 pixels high gives a 44×18 hint.
        return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor color = m_destructive ? timerOvertimeColor().resolved(this)
                                     : accentForegroundColor().resolved(this);
        // While pressed, the text fades to 60% opacity.
        if (isDown())
            color.setAlphaF(0.6);
        painter.setPen(color);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (showsFocusRing(this))
            paintFocusRing(painter, this, rect(), 4);
    }

private:
    bool m_destructive;
};

// One segment of the fit-or-fill row.
class Segment : public QAbstractButton
{
public:
    Segment(const QString &symbol, const QString &title) : m_symbol(symbol)
    {
        setText(title);
        // Clicking a checkable segment toggles it, but setSlide sets both checks again from the
        // slide.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(22);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {60, 22}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accentBackgroundColor().resolved(this));
            painter.drawRoundedRect(QRectF(rect()), 5, 5);
        }
        const QColor color =
            selected ? accentForegroundColor().resolved(this) : secondaryTextColor().resolved(this);
        const QFont font = systemFont(11, selected ? QFont::DemiBold : QFont::Medium);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text());
        // This centres an 11-pixel symbol, a 5-pixel gap and the text as one group. For example, a
        // width of 60 and a text 20 pixels wide give left = (60 − 36) / 2 = 12, with the text
        // starting at 28.
        const qreal left = (width() - (11 + 5 + textWidth)) / 2.0;
        paintSymbol(painter, m_symbol, QRectF(left, (height() - 11) / 2.0, 11, 11), color);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(left + 16, 0, textWidth + 1, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
        if (showsFocusRing(this))
            paintFocusRing(painter, this, rect(), 5);
    }

private:
    QString m_symbol;
};

// The rounded ground of the fit-or-fill segments.
class SegmentRow : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(subtleFillColor().resolved(this));
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
};

// One line of text shortened in the middle to fit.
class NameLine : public QWidget
{
public:
    explicit NameLine(const ImageSection *section) : m_section(section)
    {
        setFont(systemFont(11));
        // The Ignored horizontal policy lets the layout make the line narrower than its text, so
        // elision takes over.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(font()).height());
    }

    void setMuted(bool muted)
    {
        m_muted = muted;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(m_muted ? tertiaryTextColor().resolved(this)
                               : secondaryTextColor().resolved(this));
        // Painted, so a file's name is never read as markup.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(m_section->nameText(), Qt::ElideMiddle, width()));
    }

private:
    const ImageSection *m_section;
    bool m_muted = false;
};

} // namespace

// --- ImagePreview

ImagePreview::ImagePreview(QWidget *parent) : QWidget(parent)
{
    // The preview has a fixed 80×60 size regardless of the image.
    setFixedSize(80, 60);
}

void ImagePreview::setImage(const std::optional<QByteArray> &data, bool monochrome)
{
    // The monochrome flag is stored before the early return, so a theme change with the same bytes
    // still repaints in the right tone.
    m_monochrome = monochrome;
    if (data == m_data) {
        update();
        return;
    }
    m_data = data;
    // The old thumbnail is cleared at once, so the placeholder shows while the new bytes decode.
    m_thumbnail = {};
    update();
    if (!data)
        return;
    // The copy of the bytes decodes on another thread and is kept for the check when the result
    // arrives.
    const QByteArray bytes = *data;
    whenFinished(QtConcurrent::run([bytes] { return thumbnailImage(bytes, 160); }), this,
                 [this, bytes](const std::optional<QImage> &thumbnail) {
                     // A picture of bytes no longer shown is dropped.
                     if (m_data != bytes || !thumbnail)
                         return;
                     m_thumbnail = *thumbnail;
                     update();
                 });
}

void ImagePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(subtleFillColor().resolved(this));
    painter.drawRoundedRect(frame, 4, 4);
    if (m_thumbnail.isNull()) {
        // The 18×18 symbol is centred; in an 80×60 preview it sits at (31, 21).
        paintSymbol(painter, u"photo", QRectF(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18),
                    tertiaryTextColor().resolved(this));
    } else {
        const QImage shown =
            m_monochrome ? m_thumbnail.convertToFormat(QImage::Format_Grayscale8) : m_thumbnail;
        const QRectF area = QRectF(rect()).adjusted(3, 3, -3, -3);
        // The image is scaled to fit inside the inset area and centred. For example, a 160×90
        // thumbnail in a 74×54 area is drawn 74×41.6.
        QSizeF size = QSizeF(shown.size()).scaled(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(area.center() - QPointF(size.width(), size.height()) / 2, size),
                          shown);
    }
    // The hairline is drawn last, so it lies over the image's edges.
    painter.setPen(QPen(hairlineColor().resolved(this), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 4, 4);
}

// --- ImageSection

ImageSection::ImageSection(DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document), m_preview(new ImagePreview), m_missing(new QLabel),
      m_import(new TextButton(tr("Import…"), QFont::Medium, false)),
      m_remove(new TextButton(tr("Remove"), QFont::Normal, true)), m_fitRow(new SegmentRow),
      m_fit(new Segment(QStringLiteral("rectangle.arrowtriangle.2.inward"), QStringLiteral("Fit"))),
      m_fill(
          new Segment(QStringLiteral("rectangle.arrowtriangle.2.outward"), QStringLiteral("Fill")))
{
    // NameLine is made in the body because it takes this section, whose nameText it reads on every
    // paint.
    m_nameLine = new NameLine(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(m_preview);
    auto *details = new QVBoxLayout;
    details->setSpacing(6);
    details->addStretch();
    details->addWidget(m_nameLine);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(m_import);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    details->addLayout(buttons);
    details->addStretch();
    top->addLayout(details, 1);
    column->addLayout(top);

    m_missing->setTextFormat(Qt::PlainText);
    m_missing->setWordWrap(true);
    m_missing->setFont(captionFont());
    QPalette warning = m_missing->palette();
    warning.setColor(QPalette::WindowText, timerOvertimeColor().resolved(this));
    m_missing->setPalette(warning);
    m_missing->hide();
    column->addWidget(m_missing);

    auto *segments = new QHBoxLayout(m_fitRow);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(2);
    segments->addWidget(m_fit);
    segments->addWidget(m_fill);
    column->addWidget(m_fitRow);

    connect(m_import, &QAbstractButton::clicked, this, &ImageSection::importImage);
    connect(m_remove, &QAbstractButton::clicked, this, &ImageSection::removeImage);
    connect(m_fit, &QAbstractButton::clicked, this, [this] { setImageFill(false); });
    connect(m_fill, &QAbstractButton::clicked, this, [this] { setImageFill(true); });
}

bool ImageSection::showsFitRow() const
{
    return !m_fitRow->isHidden();
}

void ImageSection::setSlide(const Slide &slide)
{
    m_slide = slide;
    const bool hasImage = slide.imageData.has_value();
    m_preview->setImage(slide.imageData, m_document->deck().theme == Theme::monochrome);
    m_import->setText(hasImage ? tr("Replace…") : tr("Import…"));
    // The button's size hint depends on its text, so the layout is told to measure it again.
    m_import->updateGeometry();
    m_remove->setVisible(hasImage);
    m_fitRow->setVisible(hasImage);
    // The checks always come from the slide, not from the click that last toggled a segment.
    m_fit->setChecked(!slide.imageFill);
    m_fill->setChecked(slide.imageFill);
    m_missing->setText(missingImageText(slide, m_document->unreadableMedia()));
    // An empty warning text hides the label.
    m_missing->setVisible(!m_missing->text().isEmpty());
    refreshName();
}

void ImageSection::refreshName()
{
    // The name is chosen in this order: the stored name, then "Imported" for data without a name,
    // then the file reference, then "No image".
    if (m_slide.imageName)
        m_name = *m_slide.imageName;
    else if (m_slide.imageData)
        m_name = tr("Imported");
    else if (m_slide.imageFile)
        m_name = *m_slide.imageFile;
    else
        m_name = tr("No image");
    // The line is muted unless the slide has a name or image data, so a file reference without
    // data shows muted.
    static_cast<NameLine *>(m_nameLine)
        ->setMuted(!m_slide.imageName.has_value() && !m_slide.imageData.has_value());
}

void ImageSection::importImage()
{
    // While a dialog is open, another click does nothing. WA_DeleteOnClose deletes the dialog on
    // close, and the QPointer then reads null.
    if (m_dialog)
        return;
    m_dialog = new QFileDialog(window(), tr("Import Image"));
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setFileMode(QFileDialog::ExistingFile);
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_dialog->setNameFilter(ImageLayout::importNameFilter());
    m_dialog->setLabelText(QFileDialog::Accept, tr("Import"));
    // Without a document, the dialog gets an empty path.
    openDialogInDeckFolder(m_dialog, m_document ? m_document->path() : QString());
    connect(m_dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        // An empty path is ignored.
        if (!path.isEmpty())
            importFile(path);
    });
    m_dialog->open();
}

void ImageSection::importFile(const QString &path)
{
    // The slide id is captured now, so changing slides during the import does not redirect its
    // result.
    const QUuid slideId = m_slide.id;
    // operator[] inserts 0 for a slide seen for the first time, so its first import gets
    // generation 1.
    const quint64 generation = ++importGenerations()[slideId];
    // The result lands on the slide the import began on, unless a newer
    // import for it has started meanwhile.
    ImageLayout::importInto(
        SlideBinding(m_document, slideId), {path, {}, {}}, window(),
        [slideId, generation] { return importGenerations().value(slideId) == generation; });
}

quint64 ImageSection::importGeneration(const QUuid &slideId)
{
    // value() returns 0 for a slide never imported into and inserts nothing.
    return importGenerations().value(slideId);
}

void ImageSection::removeImage()
{
    const QUuid slideId = m_slide.id;
    // The document is held by a QPointer, so the deferred edit is skipped if the document is gone
    // by then.
    QPointer<DeckDocument> document = m_document;
    // With this as context, the queued call is dropped if the section is destroyed first.
    QTimer::singleShot(0, this, [document, slideId] {
        if (!document)
            return;
        // Image, file and name go as one undo step.
        document->editSlide(
            slideId,
            [](Slide &slide) {
                slide.imageData.reset();
                slide.imageFile.reset();
                slide.imageName.reset();
            },
            tr("Remove Image"));
    });
}

void ImageSection::setImageFill(bool fill)
{
    const QUuid slideId = m_slide.id;
    // The slide id is fixed now, so a setSlide before the timer fires does not change which slide
    // is edited.
    QTimer::singleShot(0, this, [this, slideId, fill] {
        m_document->editSlide(
            slideId, [fill](Slide &slide) { slide.imageFill = fill; }, tr("Change Image Fill"));
    });
}

} // namespace kestova
