#include "alerts.h"

#include "model/bidi_text.h"
#include "ui/focus_ring.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextEdit>

namespace kestova {

namespace {

// Styles the buttons of a message box's button row as they come: callers
// add their own buttons once the box is open.
class ButtonRowRings : public QObject
{
public:
    explicit ButtonRowRings(QDialogButtonBox *row) : QObject(row)
    {
        for (QAbstractButton *button : row->buttons())
            ring(button);
        row->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A button is whole only once it is polished; a button made with
        // the row as its parent is announced as added before it is.
        if (event->type() == QEvent::ChildPolished)
            ring(qobject_cast<QAbstractButton *>(static_cast<QChildEvent *>(event)->child()));
        return QObject::eventFilter(watched, event);
    }

private:
    static void ring(QAbstractButton *button)
    {
        if (button && button->style() != FocusRingStyle::shared())
            FocusRingStyle::apply(button);
    }
};

} // namespace

void setAlertTexts(QMessageBox *box, const QString &text, const QString &informativeText)
{
    box->setTextFormat(Qt::PlainText);
    box->setText(leftToRightParagraphs(text));
    box->setInformativeText(leftToRightParagraphs(informativeText));
    // The informative label guesses its format; names and error texts from
    // disk must never be read as markup.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

QString quotedNamesBreakingAtSlashes(QStringView text)
{
    const QString whole = text.toString();
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, whole);
    QString held;
    held.reserve(whole.size());
    bool quoted = false;
    qsizetype from = 0;
    while (breaks.toNextBoundary() != -1) {
        const qsizetype at = breaks.position();
        for (qsizetype i = from; i < at; ++i) {
            if (whole[i] == u'\u201C')
                quoted = true;
            else if (whole[i] == u'\u201D')
                quoted = false;
            held += whole[i];
        }
        if (quoted && at < whole.size() && whole[at - 1] != u'/')
            held += u'\u2060';
        from = at;
    }
    return held;
}

void setAlertDetails(QMessageBox *box, const QString &details)
{
    box->setDetailedText(details);
    for (QAbstractButton *button : box->buttons()) {
        // The details button only shows and hides; clicked, it takes the
        // focus, and would take Return from the default button with it.
        auto *pushButton = qobject_cast<QPushButton *>(button);
        if (pushButton && box->buttonRole(button) == QMessageBox::ActionRole &&
            box->standardButton(button) == QMessageBox::NoButton)
            pushButton->setAutoDefault(false);
    }
    if (auto *list = box->findChild<QTextEdit *>())
        list->setLineWrapMode(QTextEdit::NoWrap);
}

void useKitFocusRings(QMessageBox *box)
{
    if (auto *row = box->findChild<QDialogButtonBox *>())
        new ButtonRowRings(row);
}

QMessageBox *openAlert(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                       const QString &informativeText, QMessageBox::StandardButtons buttons)
{
    auto *box = new QMessageBox(icon, QString(), QString(), buttons, parent);
    setAlertTexts(box, text, informativeText);
    useKitFocusRings(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    return box;
}

} // namespace kestova
