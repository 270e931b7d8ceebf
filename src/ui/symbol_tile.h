#pragma once

#include <QString>
#include <QWidget>

namespace kestova {

// A symbol in the accent colour on an accent-tinted rounded square.
class SymbolTile : public QWidget
{
    Q_OBJECT

public:
    SymbolTile(const QString &symbol, qreal size, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    qreal tileSize() const { return m_size; }

    // Where the symbol is drawn and how round the square is.
    QRectF symbolRect() const;
    qreal cornerRadius() const { return m_size * 0.25; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_size;
};

} // namespace kestova
