#pragma once

#include <QWidget>

namespace kestova {

// A small upper-case heading over a group of controls.
class SectionCaption : public QWidget
{
    Q_OBJECT

public:
    explicit SectionCaption(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // The text as drawn.
    QString displayText() const { return m_text.toUpper(); }

    static QFont captionFont();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace kestova
