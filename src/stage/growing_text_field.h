#pragma once

#include <QTextEdit>

namespace kestova {

// A frameless, transparent plain-text field that wraps and grows with its
// text up to a number of lines, then scrolls. Return types nothing: the
// field holds one paragraph as typed.
class GrowingTextField : public QTextEdit
{
    Q_OBJECT

public:
    GrowingTextField(int maxLines, QWidget *parent = nullptr);

    // The stored text; a text equal to what the field shows (the echo of the
    // user's own typing) changes nothing, another one replaces it with the
    // caret kept where it can be.
    void setStoredText(const QString &text);
    void setTextFont(const QFont &font, const QColor &color);
    // Shows no more lines than fit whole in `height`, but always the first.
    void setHeightLimit(int height);

signals:
    // The user changed the text.
    void textEdited(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();

    int m_maxLines;
    int m_heightLimit = QWIDGETSIZE_MAX;
    bool m_settingText = false;
};

} // namespace kestova
