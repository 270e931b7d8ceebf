/*
 * Helpers for presenter tests: deckOfSlides builds a deck of titled slides from newSlide,
 * SlideStandIn paints a plain title page in place of a presented slide and counts the mouse
 * presses it receives, and savePicture writes an image as PNG into a presenter folder under the
 * directory named by KESTOVA_TEST_OUTPUT_DIR.
 */
#include "presenter_test_support.h"

#include <QDir>
#include <QPainter>

namespace kestova::test {

Deck deckOfSlides(int count)
{
    Deck deck;
    for (int i = 0; i < count; ++i) {
        Slide slide = newSlide();
        // Titles count from 1, so deckOfSlides(3) titles its slides "Slide 1" to "Slide 3".
        slide.title = QStringLiteral("Slide %1").arg(i + 1);
        deck.slides.append(slide);
    }
    return deck;
}

SlideStandIn::SlideStandIn(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{}

void SlideStandIn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xF4, 0xF1, 0xEA));
    painter.fillRect(QRect(64, 64, 6, 120), QColor(0x3B, 0x5A, 0x7A));
    QFont font = painter.font();
    font.setPixelSize(44);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(QColor(0x1A, 0x26, 0x3A));
    painter.drawText(QRect(96, 64, width() - 160, 120), Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

void SlideStandIn::mousePressEvent(QMouseEvent *)
{
    ++presses;
}

void savePicture(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + "/presenter";
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
}

} // namespace kestova::test
