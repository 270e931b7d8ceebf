/*
 * Builds the About window from a BuildInfo as a column of centred plain-text labels. It shows the
 * application icon when there is one, then the name, a selectable version line, the tagline and,
 * when present, the rights line. showAboutPanel keeps at most one window alive through a static
 * guarded pointer.
 */
#include "about_dialog.h"

#include "ui/color_tokens.h"
#include "ui/font_tokens.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kestova {

namespace {

QLabel *centredLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text, so version, rights and translated texts are never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setFont(font);
    // The colour goes through the palette's WindowText role.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

AboutDialog::AboutDialog(const BuildInfo &build, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("About Kestova"));
    setFixedWidth(300);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(6);

    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        auto *image = new QLabel(this);
        image->setPixmap(icon.pixmap(64, 64));
        image->setAlignment(Qt::AlignHCenter);
        layout->addWidget(image);
        layout->addSpacing(6);
    }
    layout->addWidget(centredLabel(QStringLiteral("Kestova"), systemFont(17, QFont::DemiBold),
                                   primaryTextColor().resolved(this), this));
    // Kept in a member so versionLineText can read back what is shown.
    m_version =
        centredLabel(versionLine(build), captionFont(), secondaryTextColor().resolved(this), this);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_version);
    layout->addSpacing(10);
    layout->addWidget(
        centredLabel(aboutTagline(), captionFont(), secondaryTextColor().resolved(this), this));
    // The rights line and its spacing appear only when the build has rights text.
    if (!rightsText(build).isEmpty()) {
        layout->addSpacing(10);
        layout->addWidget(centredLabel(rightsText(build), captionFont(),
                                       tertiaryTextColor().resolved(this), this));
    }
}

QString AboutDialog::applicationVersion(const BuildInfo &build)
{
    // Non-alpha builds give an empty string, which versionLine takes as its cue for the long form.
    if (!isAlphaBuild(build))
        return {};
    return shortVersion(build) + u' ' + tr("Alpha");
}

QString AboutDialog::versionLine(const BuildInfo &build)
{
    const QString alphaVersion = applicationVersion(build);
    if (!alphaVersion.isEmpty())
        return tr("Version %1").arg(alphaVersion);
    // Version 1.2 build 30 gives "Version 1.2 (30)", an alpha 0.4 gives "Version 0.4 Alpha", and a
    // missing part shows as an en dash.
    return tr("Version %1 (%2)").arg(shortVersion(build), buildNumber(build));
}

QString AboutDialog::versionLineText() const
{
    return m_version->text();
}

void showAboutPanel()
{
    // The dialog deletes itself on close, which nulls the pointer, so the next call builds a fresh
    // one.
    static QPointer<AboutDialog> dialog;
    if (!dialog) {
        dialog = new AboutDialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace kestova
