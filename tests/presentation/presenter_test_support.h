#pragma once

#include "document/deck_document.h"
#include "model/deck.h"
#include "presentation/presentation_state.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

namespace kestova::test {

// A clock the test moves by hand.
struct ManualClock
{
    QDateTime time = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

    PresentationState::Clock source()
    {
        return [this] { return time; };
    }
};

// A deck of `count` slides titled "Slide 1", "Slide 2", …
Deck deckOfSlides(int count);

// A stand-in for the presented slide: a title on a light page, counting the
// mouse presses that reach it.
class SlideStandIn : public QWidget
{
public:
    explicit SlideStandIn(const QString &title, QWidget *parent = nullptr);

    int presses = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_title;
};

// Saves a picture for a person to look at under build/test-output/presenter.
void savePicture(const QImage &image, const QString &name);

} // namespace kestova::test
