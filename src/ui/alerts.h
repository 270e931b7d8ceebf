#pragma once

#include <QMessageBox>

namespace kestova {

// A message box shown window-modal on `parent` (application-modal without
// one) with open(); both texts are shown as written, never as rich text. It
// deletes itself once answered.
QMessageBox *openAlert(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                       const QString &informativeText,
                       QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Every button of `box`, those added after this call too, shows the kit's
// focus ring instead of the application style's focus frame. openAlert does
// this itself.
void useKitFocusRings(QMessageBox *box);

} // namespace kestova
