/*
 * Gives each slide layout and reveal mode a fixed English name and one-line description, and
 * builds the inspector picker rows that show them after a leading widget: a layout thumbnail or a
 * symbol tile. Each row hands its leading widget to the InspectorPickerRow base and keeps a typed
 * pointer back to it through leading(), so that setValue and setMode can update or swap it. The
 * selected flag is only stored.
 */
#include "stage/layout_picker_row.h"

#include "stage/layout_thumbnail.h"
#include "ui/symbol_tile.h"

namespace kestova {

namespace {

// Names and descriptions are shown as they stand, not translated.
struct RowTexts
{
    const char *name;
    const char *description;
};

// Every enum value returns its own literals; getting past the switch would take a value outside
// the enum, which is marked unreachable.
RowTexts layoutTexts(SlideLayout layout)
{
    switch (layout) {
    case SlideLayout::regular:
        return {"Regular", "Title, eyebrow, body"};
    case SlideLayout::callout:
        return {"Callout", "Big centred title"};
    case SlideLayout::decisions:
        return {"Decisions", "Branching decision cards"};
    case SlideLayout::web:
        return {"Web", "Live webpage, any position"};
    case SlideLayout::image:
        return {"Image", "Embedded image, any position"};
    }
    Q_UNREACHABLE();
}

RowTexts revealTexts(RevealMode mode)
{
    switch (mode) {
    case RevealMode::all:
        return {"All at once", "Everything visible immediately"};
    case RevealMode::reveal:
        return {"Reveal", "Reveal content step by step"};
    }
    Q_UNREACHABLE();
}

// Only the reveal mode gets the numbered list symbol; every other mode gets the filled rectangle.
QString revealSymbol(RevealMode mode)
{
    return mode == RevealMode::reveal ? QStringLiteral("list.number")
                                      : QStringLiteral("rectangle.inset.filled");
}

} // namespace

QString layoutName(SlideLayout layout)
{
    // The texts are plain ASCII literals, so reading them as Latin-1 gives them unchanged.
    return QString::fromLatin1(layoutTexts(layout).name);
}

QString layoutDescription(SlideLayout layout)
{
    return QString::fromLatin1(layoutTexts(layout).description);
}

LayoutPickerRow::LayoutPickerRow(SlideLayout layout, SlidePosition position, bool isSelected,
                                 bool showsChevron, bool isExpanded, QWidget *parent)
    : InspectorPickerRow(new LayoutThumbnail(layout, position, thumbnailWidth), 10, parent),
      m_layout(layout), m_position(position), m_selected(isSelected)
{
    // The cast holds because this constructor passed a LayoutThumbnail as the leading widget just
    // above.
    m_thumbnail = static_cast<LayoutThumbnail *>(leading());
    setShowsChevron(showsChevron);
    setExpanded(isExpanded);
    setTexts(layoutName(layout), layoutDescription(layout));
}

void LayoutPickerRow::setValue(SlideLayout layout, SlidePosition position)
{
    m_layout = layout;
    m_position = position;
    // The thumbnail repaints only when the layout or position really changed; the texts are set
    // again either way.
    m_thumbnail->setLayoutAndPosition(layout, position);
    setTexts(layoutName(layout), layoutDescription(layout));
}

QString revealModeName(RevealMode mode)
{
    return QString::fromLatin1(revealTexts(mode).name);
}

QString revealModeDescription(RevealMode mode)
{
    return QString::fromLatin1(revealTexts(mode).description);
}

RevealModeRow::RevealModeRow(RevealMode mode, bool isSelected, bool showsChevron, bool isExpanded,
                             QWidget *parent)
    : InspectorPickerRow(new SymbolTile(revealSymbol(mode), 30), 12, parent), m_mode(mode),
      m_selected(isSelected)
{
    m_tile = static_cast<SymbolTile *>(leading());
    setShowsChevron(showsChevron);
    setExpanded(isExpanded);
    setTexts(revealModeName(mode), revealModeDescription(mode));
}

void RevealModeRow::setMode(RevealMode mode)
{
    // An unchanged mode returns early, so no new tile is built for it.
    if (mode == m_mode)
        return;
    m_mode = mode;
    // A tile's symbol is fixed, so a new mode takes a new tile.
    auto *tile = new SymbolTile(revealSymbol(mode), 30);
    replaceLeading(tile);
    // Repointed after the swap, so that symbol() reads the tile now shown and not the one
    // replaced.
    m_tile = tile;
    setTexts(revealModeName(mode), revealModeDescription(mode));
}

QString RevealModeRow::symbol() const
{
    return m_tile->symbol();
}

} // namespace kestova
