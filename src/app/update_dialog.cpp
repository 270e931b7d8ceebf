/*
 * Builds the update window and switches it between two states. showChecking() shows a moving bar
 * and a Cancel button. showResult() hides the bar and sets the headline, message, notes and
 * buttons from one UpdateCheckResult. m_checking is true only between those two calls, so closing
 * the window emits checkCancelled() only while a check runs. Both states end in present(), which
 * brings the same dialog forward.
 */
#include "update_dialog.h"

#include "ui/button_styles.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestova {

namespace {

// Each label shows plain text, so a version or failure message from the server is never read as
// rich text. It wraps, and the user can select it with the mouse to copy it.
QLabel *plainLabel(const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

UpdateDialog::UpdateDialog(const QString &currentVersion, QWidget *parent)
    : QDialog(parent), m_currentVersion(currentVersion)
{
    setWindowTitle(tr("Software Update"));
    setMinimumWidth(420);

    m_headline = plainLabel(headingFont(), this);
    m_message = plainLabel(regularTextFont(), this);
    QPalette secondary = m_message->palette();
    secondary.setColor(QPalette::WindowText, secondaryTextColor().resolved(this));
    m_message->setPalette(secondary);

    m_progress = new QProgressBar(this);
    // A range of 0 to 0 makes the bar indeterminate: it moves without showing a fraction, since
    // the check reports no progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);

    // Release notes come from the server: shown as plain text only.
    m_notes = new QPlainTextEdit(this);
    m_notes->setReadOnly(true);
    m_notes->setFont(regularTextFont());
    m_notes->setMinimumHeight(80);
    m_notes->setMaximumHeight(180);
    // Read-only, the notes show no caret; Tab still stops there so that the
    // keyboard can scroll them.
    showFocusRingAround(m_notes);

    m_releasePageButton = new QPushButton(tr("Open Release Page"), this);
    PrimaryButtonStyle::apply(m_releasePageButton);
    m_closeButton = new QPushButton(this);
    SecondaryButtonStyle::apply(m_closeButton);
    // Opening the page accepts the dialog, so reject(), and with it checkCancelled(), is not
    // reached on this path.
    connect(m_releasePageButton, &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(m_releasePage);
        accept();
    });
    connect(m_closeButton, &QPushButton::clicked, this, &UpdateDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->setSpacing(8);
    buttons->addWidget(m_closeButton);
    buttons->addWidget(m_releasePageButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);
    layout->addWidget(m_headline);
    layout->addWidget(m_message);
    layout->addWidget(m_progress);
    layout->addWidget(m_notes, 1);
    layout->addSpacing(6);
    layout->addLayout(buttons);
}

QString UpdateDialog::headline() const
{
    return m_headline->text();
}

QString UpdateDialog::message() const
{
    return m_message->text();
}

QString UpdateDialog::notes() const
{
    return m_notes->toPlainText();
}

void UpdateDialog::showChecking()
{
    m_checking = true;
    m_headline->setText(tr("Checking for updates\u2026"));
    m_message->setText(tr("You have Kestova %1.").arg(m_currentVersion));
    m_progress->show();
    m_notes->hide();
    m_releasePageButton->hide();
    m_closeButton->setText(tr("Cancel"));
    present();
}

void UpdateDialog::showResult(const UpdateCheckResult &result)
{
    // The flag is cleared first, so closing the result window no longer cancels a check. Each
    // outcome below then shows only the widgets it needs, starting from all of them hidden.
    m_checking = false;
    m_progress->hide();
    m_notes->hide();
    m_releasePageButton->hide();
    m_closeButton->setText(tr("Close"));
    switch (result.outcome) {
    case UpdateCheckResult::Outcome::updateAvailable:
        m_headline->setText(tr("Kestova %1 is available").arg(result.feed.version));
        m_message->setText(tr("You have Kestova %1.").arg(m_currentVersion));
        m_notes->setPlainText(result.feed.notes);
        // Empty notes keep the box hidden. Absent notes reach this point as an empty string,
        // because parseUpdateFeed uses toString() on an undefined value.
        m_notes->setVisible(!result.feed.notes.isEmpty());
        m_releasePage = result.feed.releasePage;
        m_releasePageButton->show();
        m_closeButton->setText(tr("Later"));
        break;
    case UpdateCheckResult::Outcome::upToDate:
        m_headline->setText(tr("Kestova is up to date"));
        m_message->setText(tr("You have Kestova %1.").arg(m_currentVersion));
        break;
    case UpdateCheckResult::Outcome::failed:
        m_headline->setText(tr("Kestova could not check for updates"));
        m_message->setText(result.failure);
        break;
    }
    adjustSize();
    present();
}

void UpdateDialog::reject()
{
    // std::exchange both reads and clears the flag, so a second reject() during the same check
    // emits nothing.
    if (std::exchange(m_checking, false))
        emit checkCancelled();
    QDialog::reject();
}

void UpdateDialog::present()
{
    // raise() and activateWindow() bring an already open dialog to the front when a new check or
    // result arrives.
    show();
    raise();
    activateWindow();
}

} // namespace kestova
