#include "alerts.h"

#include <QLabel>

namespace kestova {

QMessageBox *openAlert(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                       const QString &informativeText, QMessageBox::StandardButtons buttons)
{
    auto *box = new QMessageBox(icon, QString(), text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(informativeText);
    // The informative label guesses its format; names and error texts from
    // disk must never be read as markup.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    return box;
}

} // namespace kestova
