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

// `text` with each name it quotes (between “ and ”) held together on one
// line but after its slashes: a file's path breaks between its folders,
// never inside a name at a hyphen or a space. Word joiners do it, which
// show nothing.
QString quotedNamesBreakingAtSlashes(QStringView text);

// Gives `box` the details under its Show Details button, a line each, kept
// whole (they scroll sideways where long). Return still answers the box
// with its default button after the details were shown or hidden.
void setAlertDetails(QMessageBox *box, const QString &details);

// Every button of `box`, those added after this call too, shows the kit's
// focus ring instead of the application style's focus frame. openAlert does
// this itself.
void useKitFocusRings(QMessageBox *box);

} // namespace kestova
