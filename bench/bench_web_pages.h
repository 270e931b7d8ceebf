#pragma once

#include "stage/slide_renderer.h"
#include "stage/stage.h"
#include "stage/web_card.h"
#include "stage/web_layout.h"
#include "web/web_pane.h"

#include <QByteArray>
#include <QImage>
#include <QWebEngineView>

namespace kestova {

// A page that is red all over, so that its pixels are told from the pane's
// own placeholder.
inline const QByteArray redPage =
    "<html><body style='margin:0;background:rgb(220,30,30)'></body></html>";

// A page of text and colour, as a slide's page is: its first frame is no
// one colour.
inline const QByteArray pageWithText =
    "<html><body style='margin:0;background:#101418;color:#eeeeee;font:40px sans-serif'>"
    "<h1 style='margin:60px'>Sign in</h1>"
    "<div style='margin:60px;width:50%;height:120px;background:rgb(0,200,120)'></div>"
    "</body></html>";

// The pane of the web slide on the stage, or null.
inline WebPane *currentPane(const Stage &stage)
{
    auto *layout = qobject_cast<WebLayout *>(stage.renderer()->layoutView());
    return layout ? layout->card()->pane() : nullptr;
}

// Whether the pane's view shows the red page.
inline bool showsPagePixels(WebPane *pane)
{
    const QImage picture = pane->view()->grab().toImage();
    const QColor centre = picture.pixelColor(picture.rect().center());
    return centre.red() > 200 && centre.green() < 80;
}

} // namespace kestova
