#pragma once

#include "model/deck.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace kestova {

class DeckDocument;

// The small picture of a slide's image in the image section: the thumbnail,
// decoded off the UI thread, or the "photo" placeholder until it arrives or
// when the bytes are no image; grey on a monochrome deck.
class ImagePreview : public QWidget
{
    Q_OBJECT

public:
    explicit ImagePreview(QWidget *parent = nullptr);

    void setImage(const std::optional<QByteArray> &data, bool monochrome);
    bool showsPlaceholder() const { return m_thumbnail.isNull(); }
    QImage thumbnail() const { return m_thumbnail; }
    QSize sizeHint() const override { return {80, 60}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QByteArray> m_data;
    bool m_monochrome = false;
    QImage m_thumbnail;
};

// The content of an image slide's "Image" section: a preview with the image's
// name, import, replace and remove, and the choice between fitting and
// filling. An import reads and re-encodes the file off the UI thread and
// writes image and name as one edit into the slide it began on, found by its
// identifier; a later import for the same slide makes an earlier one still
// running void.
class ImageSection : public QWidget
{
    Q_OBJECT

public:
    explicit ImageSection(DeckDocument *document, QWidget *parent = nullptr);

    void setSlide(const Slide &slide);

    ImagePreview *preview() const { return m_preview; }
    QString nameText() const { return m_name; }
    // Tells of an image the slide names but lacks; hidden while none is.
    QLabel *missingLabel() const { return m_missing; }
    QAbstractButton *importButton() const { return m_import; }
    QAbstractButton *removeButton() const { return m_remove; }
    QAbstractButton *fitButton() const { return m_fit; }
    QAbstractButton *fillButton() const { return m_fill; }
    bool showsFitRow() const;
    QFileDialog *importDialog() const { return m_dialog; }

    // Opens the window-modal file dialog.
    void importImage();
    // Imports the file at `path` into the section's slide.
    void importFile(const QString &path);
    // Both write on the next turn of the event loop.
    void removeImage();
    void setImageFill(bool fill);

    // The imports that have started, process-wide.
    static quint64 importGeneration(const QUuid &slideId);

private:
    void refreshName();

    DeckDocument *m_document;
    Slide m_slide;
    QString m_name;
    ImagePreview *m_preview;
    QWidget *m_nameLine;
    QLabel *m_missing;
    QAbstractButton *m_import;
    QAbstractButton *m_remove;
    QWidget *m_fitRow;
    QAbstractButton *m_fit;
    QAbstractButton *m_fill;
    QPointer<QFileDialog> m_dialog;
};

} // namespace kestova
