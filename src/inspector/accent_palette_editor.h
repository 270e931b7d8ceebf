#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;

namespace kestova {

class AppAccentPalette;
class ColorWell;
class DeckDocument;

// One preset of the accent palette: a 16 wide circle of its colour (grey when
// the text does not parse), ringed while it is the deck's accent. A press
// selects it; a double click, whose first press has already selected it,
// edits it in the colour panel.
class AccentSwatch : public QAbstractButton
{
    Q_OBJECT

public:
    AccentSwatch(qsizetype index, QWidget *parent = nullptr);

    qsizetype index() const { return m_index; }
    QString hex() const { return m_hex; }
    void setHex(const QString &hex);
    bool isRinged() const { return m_ringed; }
    void setRinged(bool ringed);

    QSize sizeHint() const override { return {22, 22}; }

signals:
    void selected();
    void editRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    qsizetype m_index;
    QString m_hex;
    bool m_ringed = false;
};

// The Accent section of the deck page: the application's presets as
// swatches, a colour well for any other colour and, once the presets differ
// from the built-in ones, "Reset presets". The presets belong to the
// application and are never undone; the deck's accent is an edit of the
// document.
class AccentPaletteEditor : public QWidget
{
    Q_OBJECT

public:
    AccentPaletteEditor(DeckDocument *document, AppAccentPalette *palette,
                        QWidget *parent = nullptr);

    QList<AccentSwatch *> swatches() const { return m_swatches; }
    ColorWell *well() const { return m_well; }
    QPushButton *resetButton() const { return m_reset; }

    // Writes the swatch's text as the deck's accent on the next turn of the
    // event loop.
    void selectSwatch(const QString &hex);
    // Opens the colour panel on the preset at `index`.
    void editSwatch(qsizetype index, const QString &hex);
    void resetPresets();

    // Shows the presets and the deck's accent as they are now.
    void refresh();

private:
    void rebuildSwatches();

    QPointer<DeckDocument> m_document;
    AppAccentPalette *m_palette;
    QList<AccentSwatch *> m_swatches;
    QWidget *m_swatchRow;
    ColorWell *m_well;
    QPushButton *m_reset;
    QWidget *m_resetRow;
};

// Applies one colour the panel reported for the preset at `index`, which held
// `editedHex` until now: the preset takes the colour, and so does the deck's
// accent while it is that preset's colour. Each swatch's run of colours is
// one undo step of the document. A closed document leaves only the preset
// changed. Returns the preset's new text.
QString applySwatchEdit(AppAccentPalette &palette, DeckDocument *document, qsizetype index,
                        const QString &editedHex, const QString &reportedHex);

} // namespace kestova
