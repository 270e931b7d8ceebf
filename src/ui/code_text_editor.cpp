#include "code_text_editor.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <array>

namespace kestova {

namespace {

// Common monospaced families of Linux desktops, then of other systems.
constexpr std::array monospacedFamilies{
    "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono",
    "Ubuntu Mono",      "Source Code Pro", "Hack",
    "Fira Mono",        "Cascadia Mono",   "Nimbus Mono PS",
    "FreeMono",         "Courier New",     "Menlo",
    "Consolas",
};

// Checked on glyphs of very different widths in a proportional font. The
// fixed-pitch flag is no help: monospaced fonts do not all set it.
bool advancesAlike(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('M'));
    const QLatin1StringView others("il.W0 ");
    return advance > 0 && std::all_of(others.begin(), others.end(), [&](char c) {
               return metrics.horizontalAdvance(QLatin1Char(c)) == advance;
           });
}

} // namespace

QFont monospacedFont(const QFont &preferred)
{
    if (advancesAlike(preferred))
        return preferred;
    for (const char *family : monospacedFamilies) {
        QFont candidate = preferred;
        candidate.setFamilies({QString::fromLatin1(family)});
        candidate.setStyleHint(QFont::TypeWriter);
        if (advancesAlike(candidate))
            return candidate;
    }
    return preferred;
}

CodeTextEditor::CodeTextEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    setFont(monospacedFont(font));

    setUndoRedoEnabled(true);
    // Keep input methods from predicting or capitalising: code must arrive
    // as typed.
    setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setViewportMargins(2, 4, 2, 4);

    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            emit textEdited(toPlainText());
    });
}

bool CodeTextEditor::isComposing() const
{
    const QTextLayout *layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

void CodeTextEditor::setText(const QString &text)
{
    if (text == toPlainText() || isComposing())
        return;
    const QScopedValueRollback guard(m_settingText, true);
    setPlainText(text);
}

} // namespace kestova
