#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

namespace kestova {

// A colour well, which Qt lacks: a framed patch of one colour. A click takes
// the shared colour panel over for the well, presetting it to the well's
// colour; every colour then picked in the panel shows in the well and is
// reported by `colorPicked` as "#RRGGBB". The panel reports to the well only
// until the well goes, another well or swatch takes the panel over, or the
// well's subject changes: a well reused for another card or deck must not
// receive colours meant for the last one.
class ColorWell : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ColorWell(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // Shows `color`; reports nothing.
    void setColor(const QColor &color);

    // Names what the well edits; a new subject ends the panel's link to the
    // well.
    QString subject() const { return m_subject; }
    void setSubject(const QString &subject);
    // Whether the panel's colours currently reach this well.
    bool isLinkedToPanel() const { return !m_link.isNull(); }
    // Names the opening of the panel whose colours reach the well now, empty
    // while none does: every colour of one opening makes one undo step.
    QString openingKey() const;

    QSize sizeHint() const override { return {44, 24}; }

signals:
    void colorPicked(const QString &hex);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openPanel();
    void panelColorChanged(const QString &hex);

    QColor m_color;
    QString m_subject;
    // Lives while the panel reports to this well; the panel's callback dies
    // with it.
    QPointer<QObject> m_link;
    QString m_openingKey;
};

} // namespace kestova
