#pragma once

#include <QMessageBox>

namespace kestova {

// A message box shown window-modal on `parent` (application-modal without
// one) with open(); both texts are shown as written, never as rich text. It
// deletes itself once answered.
QMessageBox *openAlert(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                       const QString &informativeText,
                       QMessageBox::StandardButtons buttons = QMessageBox::Ok);

} // namespace kestova
