#pragma once

class QColor;
class QFont;
class QLabel;
class QWidget;

namespace kestova {

// A label for a slide's own text: plain text, wrapped, top left, as wide as
// its layout allows.
QLabel *makeSlideLabel(QWidget *parent);
void setSlideLabelFont(QLabel *label, const QFont &font, const QColor &color);

} // namespace kestova
