#pragma once

#include "stage/slide_layout_view.h"

#include <QImage>
#include <QPointer>

class QFileDialog;
class QMimeData;

namespace kestova {

class SplitContainer;
class TitleLayout;

// Where an import's image comes from, read off the UI thread.
struct ImageSource
{
    // A local file, read and decoded; when that fails, `data` is tried.
    QString filePath;
    // Encoded bytes (dropped image data).
    QByteArray data;
    // A dropped image that was handed over decoded already.
    QImage image;

    bool operator==(const ImageSource &) const = default;
};

// The pane of an image slide that shows the image, or the dashed placeholder
// when there is none. Edited in place it also takes new images: a double
// click on the image or a click on the placeholder asks for a file, and an
// image dragged onto it is dropped into the slide.
class ImagePane : public QWidget
{
    Q_OBJECT

public:
    enum class Shown { nothing, image, placeholder };

    explicit ImagePane(QWidget *parent = nullptr);

    // Decodes the bytes on the thread pool when the cache does not hold them
    // yet; until then the pane stays empty.
    // `missing` tells, while editing, of an image the slide names but lacks.
    void setContent(const std::optional<QByteArray> &data, bool fill, const ThemeStyle &theme,
                    const QColor &accent, bool editing, const QString &missing = {});

    Shown shown() const { return m_shown; }
    bool isTargetedForDrop() const { return m_targeted; }
    // The placeholder's line, empty while it shows none.
    QString placeholderText() const;
    // The line above it that tells of a missing image, empty while it shows
    // none.
    QString missingText() const;
    // Where the image is drawn; empty while none is shown.
    QRectF imageRect() const;
    // The dashed rectangle of the placeholder.
    QRectF placeholderRect() const;

    // The first item of a drop as an import, or nothing when it is refused.
    static std::optional<ImageSource> dropSource(const QMimeData *mime);

signals:
    void importRequested();
    void dropped(const kestova::ImageSource &source);
    // The pane has drawn what its bytes hold (image or placeholder).
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void display(const std::optional<QImage> &image);
    void setTargeted(bool targeted);
    void updateToolTip();
    QColor labelColor(qreal opacity) const;

    std::optional<QByteArray> m_data;
    bool m_monochrome = false;
    bool m_fill = false;
    bool m_dark = false;
    bool m_editing = false;
    QString m_missing;
    QColor m_accent;
    Shown m_shown = Shown::placeholder;
    QImage m_image;
    bool m_targeted = false;
    // Tells a decode that finished from one made for bytes since replaced.
    quint64 m_request = 0;
};

// A slide of layout `image`: the image alone, or beside, above or inside the
// slide's title and body, by the slide's position.
class ImageLayout : public SlideLayoutView
{
    Q_OBJECT

public:
    ImageLayout(StageContext *context, QWidget *parent);

    void setContent(const Slide &slide, const QColor &accent,
                    const std::optional<SlideBinding> &editing) override;

    // Asks for an image file without blocking the stage; nothing while
    // presenting. The chosen file replaces the slide's image.
    void importImage();

    ImagePane *imagePane() const { return m_pane; }
    TitleLayout *textPane() const { return m_text; }
    // Open while the user chooses a file.
    QFileDialog *importDialog() const;

    // The file dialog filter of an image import: every format the decoder
    // reads.
    static QString importNameFilter();
    // Decodes and re-encodes the image off the UI thread, then writes it into
    // the bound slide as one undo step: nothing when the slide is gone by
    // then, or when `stillWanted` says a newer import superseded this one. A
    // file that holds no image is named in an alert on `reportTo`. A file's
    // name becomes the image's name; an image taken from data has none.
    static void importInto(const SlideBinding &binding, const ImageSource &source,
                           QWidget *reportTo, const std::function<bool()> &stillWanted = {});

private:
    void arrange(SlidePosition position);

    TitleLayout *m_text;
    ImagePane *m_pane;
    QWidget *m_arrangement = nullptr;
    std::optional<SlidePosition> m_position;
    std::optional<SlideBinding> m_editing;
    QPointer<QFileDialog> m_dialog;
};

} // namespace kestova
