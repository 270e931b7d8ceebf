#include "palette_color_panel.h"

#include "model/colors.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTimer>

namespace kestova {

namespace {

PaletteColorPanel *sharedPanel = nullptr;

void deleteSharedPanel()
{
    delete sharedPanel;
    sharedPanel = nullptr;
}

} // namespace

PaletteColorPanel &PaletteColorPanel::shared()
{
    if (!sharedPanel) {
        sharedPanel = new PaletteColorPanel;
        // A widget must not outlive the application object; post routines
        // run first thing in its destructor.
        qAddPostRoutine(deleteSharedPanel);
    }
    return *sharedPanel;
}

PaletteColorPanel::PaletteColorPanel() = default;

PaletteColorPanel::~PaletteColorPanel()
{
    delete m_dialog;
}

QColorDialog *PaletteColorPanel::dialog()
{
    if (!m_dialog) {
        m_dialog = new QColorDialog;
        // Qt's own dialog: only it reports colours live without buttons.
        m_dialog->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
        m_dialog->setModal(false);
        connect(m_dialog, &QColorDialog::currentColorChanged, this,
                &PaletteColorPanel::colorDidChange);
    }
    return m_dialog;
}

void PaletteColorPanel::show(const QString &hex, const QObject *context,
                             std::function<void(const QString &)> onChange)
{
    m_onChange = std::move(onChange);
    m_context = context;
    m_textWindow = nullptr;
    QColorDialog *panel = dialog();
    if (const auto color = colorFromHex(hex)) {
        // The dialog reports only real changes; presetting it silently means
        // no echo to drop and no first pick lost when the colour was already
        // shown.
        const QSignalBlocker blocker(panel);
        panel->setCurrentColor(*color);
    }
    present();
}

void PaletteColorPanel::showForText(QWidget *window)
{
    m_onChange = nullptr;
    m_context = nullptr;
    m_textWindow = window;
    dialog();
    present();
}

void PaletteColorPanel::present()
{
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void PaletteColorPanel::colorDidChange(const QColor &color)
{
    if (m_textWindow) {
        if (auto *target = dynamic_cast<TextColorTarget *>(m_textWindow->focusWidget()))
            target->setTextColor(color);
        return;
    }
    const std::optional<QString> text = hexString(color);
    if (!m_onChange || !m_context || !text)
        return;
    // Fixed now, delivered a turn later, and only while the receiver lives.
    QTimer::singleShot(0, m_context.data(),
                       [callback = m_onChange, text = *text] { callback(text); });
}

void openSystemColorPanel(QWidget *window)
{
    PaletteColorPanel::shared().showForText(window);
}

} // namespace kestova
