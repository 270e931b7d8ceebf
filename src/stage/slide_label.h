#pragma once

#include "stage/slide_binding.h"

#include <optional>

class QColor;
class QFont;
class QLabel;
class QWidget;

namespace kestova {

class GrowingTextField;

// A label for a slide's own text: plain text, wrapped, top left, as wide as
// its layout allows.
QLabel *makeSlideLabel(QWidget *parent);
void setSlideLabelFont(QLabel *label, const QFont &font, const QColor &color);
// Writes what is typed into the title and subtitle fields to the slide of
// `editing` (a member of `owner`, read at each keystroke), each field its own
// typing run.
void writeTitleFields(QObject *owner, GrowingTextField *title, GrowingTextField *subtitle,
                      const std::optional<SlideBinding> &editing);

} // namespace kestova
