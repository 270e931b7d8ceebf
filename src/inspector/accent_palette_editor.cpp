/*
 * Shows the application's accent presets as a row of swatches followed by a colour well, and
 * writes the chosen colour as the deck's accent through an edit of the document. A swatch press or
 * a well pick is written on the next turn of the event loop. A double click opens the shared
 * colour panel, whose reports go through applySwatchEdit. The palette's and the document's change
 * signals both run refresh, which fits the row to the presets, recolours and rings the swatches,
 * syncs the well and shows or hides the reset row.
 */
#include "accent_palette_editor.h"

#include "ui/app_accent_palette.h"
#include "document/deck_document.h"
#include "inspector/color_well.h"
#include "model/colors.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"
#include "ui/palette_color_panel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kestova {

namespace {

// Compares without regard to case, so "#aabbcc" matches an accent of "#AABBCC"; a deck with no
// accent matches nothing.
bool isDeckAccent(const DeckDocument &document, const QString &hex)
{
    const std::optional<QString> &accent = document.deck().accentHex;
    return accent && accent->compare(hex, Qt::CaseInsensitive) == 0;
}

// A null `hex` clears the accent. The key goes to editDeck unchanged; plain selections pass none,
// while well picks and swatch edits pass one.
void writeAccent(DeckDocument &document, const std::optional<QString> &hex,
                 const QString &mergeKey = QString())
{
    document.editDeck([&hex](Deck &deck) { deck.accentHex = hex; },
                      QObject::tr("Change Accent Colour"), mergeKey);
}

} // namespace

AccentSwatch::AccentSwatch(qsizetype index, QWidget *parent)
    : QAbstractButton(parent), m_index(index)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Click to select — double-click to edit"));
    setFixedSize(22, 22);
}

// Equal text is skipped, so the refresh after each document change repaints only swatches whose
// preset changed.
void AccentSwatch::setHex(const QString &hex)
{
    if (hex == m_hex)
        return;
    m_hex = hex;
    setAccessibleName(hex);
    update();
}

void AccentSwatch::setRinged(bool ringed)
{
    if (ringed == m_ringed)
        return;
    m_ringed = ringed;
    update();
}

void AccentSwatch::mousePressEvent(QMouseEvent *event)
{
    // No waiting for a second click: a double click selects with its first
    // press, then edits.
    if (event->button() == Qt::LeftButton)
        emit selected();
    QAbstractButton::mousePressEvent(event);
}

// Only the second click edits; the first press of the double click has already emitted selected.
void AccentSwatch::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit editRequested();
}

// In the 22 square the fill is a circle of radius 8 about the centre, and the ring, when shown,
// one of radius 10 outside it.
void AccentSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    if (m_ringed) {
        painter.setPen(QPen(primaryTextColor().resolved(this), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, 10, 10);
    }
    painter.setPen(QPen(hairlineColor().resolved(this), 0.5));
    painter.setBrush(colorFromHex(m_hex).value_or(QColor(Qt::gray)));
    painter.drawEllipse(centre, 8, 8);
}

AccentPaletteEditor::AccentPaletteEditor(DeckDocument *document, AppAccentPalette *palette,
                                         QWidget *parent)
    : QWidget(parent), m_document(document), m_palette(palette), m_swatchRow(new QWidget),
      m_well(new ColorWell), m_reset(new QPushButton(tr("Reset presets"))), m_resetRow(new QWidget)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *row = new QHBoxLayout(m_swatchRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    column->addWidget(m_swatchRow);

    m_well->setSubject(QStringLiteral("deck accent"));
    connect(m_well, &ColorWell::colorPicked, this, [this](const QString &hex) {
        // The opening key is read when the colour is picked, not when the queued write runs, so
        // each colour keeps the well opening it came from; a document gone meanwhile drops the
        // write.
        QTimer::singleShot(0, this, [this, hex, opening = m_well->openingKey()] {
            if (m_document)
                writeAccent(*m_document, hex, opening);
        });
    });

    m_reset->setFlat(true);
    m_reset->setFont(systemFont(11, QFont::Medium));
    m_reset->setCursor(Qt::PointingHandCursor);
    connect(m_reset, &QPushButton::clicked, this, &AccentPaletteEditor::resetPresets);
    auto *resetLayout = new QHBoxLayout(m_resetRow);
    resetLayout->setContentsMargins(0, 0, 0, 0);
    resetLayout->addStretch(1);
    resetLayout->addWidget(m_reset);
    column->addWidget(m_resetRow);

    connect(m_palette, &AppAccentPalette::hexesChanged, this, &AccentPaletteEditor::refresh);
    connect(m_document, &DeckDocument::changed, this, &AccentPaletteEditor::refresh);
    refresh();
}

// Written without a merge key, so each selection is an undo step of its own; the document pointer
// is checked only when the write runs.
void AccentPaletteEditor::selectSwatch(const QString &hex)
{
    QTimer::singleShot(0, this, [this, hex] {
        if (m_document)
            writeAccent(*m_document, hex);
    });
}

void AccentPaletteEditor::editSwatch(qsizetype index, const QString &hex)
{
    // The panel keeps reporting for this swatch after the page has gone, so
    // the callback lives with the palette and holds the document weakly.
    auto edited = std::make_shared<QString>(hex);
    AppAccentPalette *palette = m_palette;
    QPointer<DeckDocument> document = m_document;
    // `edited` carries the preset's colour from one report to the next: with preset "#112233" as
    // the accent, a report of "#445566" rewrites both and becomes `edited`, so a following
    // "#778899" still finds the accent matching.
    PaletteColorPanel::shared().show(
        hex, palette, [palette, document, index, edited](const QString &reported) {
            *edited = applySwatchEdit(*palette, document.data(), index, *edited, reported);
        });
}

void AccentPaletteEditor::resetPresets()
{
    m_palette->setHexes(AppAccentPalette::defaultHexes());
}

// Trims or grows the swatch list to the preset count; a new swatch takes the next index and the
// same row position, so indices run 0 to n-1 in row order, ahead of the stretch and well.
void AccentPaletteEditor::rebuildSwatches()
{
    auto *row = static_cast<QHBoxLayout *>(m_swatchRow->layout());
    while (m_swatches.size() > m_palette->hexes().size())
        delete m_swatches.takeLast();
    while (m_swatches.size() < m_palette->hexes().size()) {
        auto *swatch = new AccentSwatch(m_swatches.size());
        connect(swatch, &AccentSwatch::selected, this,
                [this, swatch] { selectSwatch(swatch->hex()); });
        connect(swatch, &AccentSwatch::editRequested, this,
                [this, swatch] { editSwatch(swatch->index(), swatch->hex()); });
        row->insertWidget(m_swatches.size(), swatch);
        m_swatches.append(swatch);
    }
    // The stretch, spacing and well go in on the first call only; later swatches are inserted
    // before them by index.
    if (row->indexOf(m_well) < 0) {
        row->addStretch(1);
        row->addSpacing(6);
        row->addWidget(m_well);
    }
}

void AccentPaletteEditor::refresh()
{
    rebuildSwatches();
    for (AccentSwatch *swatch : std::as_const(m_swatches)) {
        swatch->setHex(m_palette->hexes().at(swatch->index()));
        swatch->setRinged(m_document && isDeckAccent(*m_document, swatch->hex()));
    }
    const std::optional<QString> accent = m_document ? m_document->deck().accentHex : std::nullopt;
    // An accent that is missing or does not parse shows the default colour in the well.
    m_well->setColor(accent ? colorFromHex(*accent).value_or(defaultAccentColor())
                            : defaultAccentColor());
    // Case matters: a preset edited only in letter case is still an edit.
    m_resetRow->setVisible(m_palette->hexes() != AppAccentPalette::defaultHexes());
}

QString applySwatchEdit(AppAccentPalette &palette, DeckDocument *document, qsizetype index,
                        const QString &editedHex, const QString &reportedHex)
{
    // The preset always changes; the accent follows only if it matched the colour before this
    // report. The key names the index, as "deck.accent.swatch.2" for the third swatch.
    palette.set(index, reportedHex);
    if (document && isDeckAccent(*document, editedHex))
        writeAccent(*document, reportedHex, QStringLiteral("deck.accent.swatch.%1").arg(index));
    return reportedHex;
}

} // namespace kestova
