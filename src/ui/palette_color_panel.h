#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QColor;
class QColorDialog;
class QWidget;

namespace kestova {

// A text being edited that keeps the colours of its characters. The shared
// colour dialog, handed to a window's text, colours only such a text: any
// other field that has the focus would show a colour it never stores.
class TextColorTarget
{
public:
    // Colours the selected text, or at a caret the text typed next.
    virtual void setTextColor(const QColor &color) = 0;

protected:
    ~TextColorTarget() = default;
};

// Edits one colour of the accent palette in the process's one colour dialog:
// shown for a colour text, it reports every colour picked afterwards as
// "#RRGGBB". The format bar's text colour button takes the same dialog over
// for the text being edited.
class PaletteColorPanel : public QObject
{
    Q_OBJECT

public:
    // The single instance, made on first use. It and its dialog are deleted
    // while the application object is torn down, before the widgets go.
    static PaletteColorPanel &shared();

    // Presets the dialog to `hex` when that parses (else it keeps its colour)
    // and brings it to the front. Every colour picked from now on goes to
    // `onChange` one event-loop turn later, for as long as `context` lives;
    // the callback of an earlier show gets nothing more.
    void show(const QString &hex, const QObject *context,
              std::function<void(const QString &)> onChange);

    // Hands the dialog to the text being edited in `window`: each picked
    // colour goes to that window's focus widget when it is a
    // TextColorTarget, and the palette callback gets nothing more.
    void showForText(QWidget *window);

    // The one dialog, made on first use.
    QColorDialog *dialog();

    ~PaletteColorPanel() override;

private:
    PaletteColorPanel();

    void present();
    void colorDidChange(const QColor &color);

    QPointer<QColorDialog> m_dialog;
    std::function<void(const QString &)> m_onChange;
    QPointer<const QObject> m_context;
    QPointer<QWidget> m_textWindow;
};

// Shows the shared colour dialog for the selected text of `window`'s focus
// widget.
void openSystemColorPanel(QWidget *window);

} // namespace kestova
