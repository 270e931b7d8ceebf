#pragma once

#include "ui/inspector_picker_row.h"
#include "model/deck.h"

namespace kestova {

class LayoutThumbnail;
class SymbolTile;

// The name and one-line description of a layout, as the pickers show them.
QString layoutName(SlideLayout layout);
QString layoutDescription(SlideLayout layout);

// A picker row standing for a slide layout: its thumbnail at `position`, 56
// wide, then its name and description. `isSelected` marks the row of the
// current value for the caller; it does not change the look. Clicking runs
// the button's `clicked`.
class LayoutPickerRow : public InspectorPickerRow
{
    Q_OBJECT

public:
    static constexpr qreal thumbnailWidth = 56;

    LayoutPickerRow(SlideLayout layout, SlidePosition position, bool isSelected, bool showsChevron,
                    bool isExpanded, QWidget *parent = nullptr);

    SlideLayout layout() const { return m_layout; }
    SlidePosition position() const { return m_position; }
    void setValue(SlideLayout layout, SlidePosition position);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    LayoutThumbnail *thumbnail() const { return m_thumbnail; }

private:
    LayoutThumbnail *m_thumbnail;
    SlideLayout m_layout;
    SlidePosition m_position;
    bool m_selected;
};

QString revealModeName(RevealMode mode);
QString revealModeDescription(RevealMode mode);

// A picker row standing for a reveal mode: a symbol tile, then the mode's
// name and description.
class RevealModeRow : public InspectorPickerRow
{
    Q_OBJECT

public:
    RevealModeRow(RevealMode mode, bool isSelected, bool showsChevron, bool isExpanded,
                  QWidget *parent = nullptr);

    RevealMode mode() const { return m_mode; }
    void setMode(RevealMode mode);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    QString symbol() const;

private:
    SymbolTile *m_tile;
    RevealMode m_mode;
    bool m_selected;
};

} // namespace kestova
