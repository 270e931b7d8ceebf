#pragma once

#include <QMessageBox>

namespace kestova {

// A message box shown window-modal on `parent` (application-modal without
// one) with open(); its texts are set as setAlertTexts sets them. It deletes
// itself once answered.
QMessageBox *openAlert(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                       const QString &informativeText,
                       QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// The texts of `box`, sentences of the program's that may hold deck text,
// file names or a server's words: shown as written, never as rich text, and
// laid out left to right whatever those hold (see leftToRightParagraphs).
void setAlertTexts(QMessageBox *box, const QString &text, const QString &informativeText);

// Every button of `box`, those added after this call too, shows the kit's
// focus ring instead of the application style's focus frame. openAlert does
// this itself.
void useKitFocusRings(QMessageBox *box);

} // namespace kestova
