#pragma once

#include "model/deck.h"
#include "stage/slide_binding.h"
#include "stage/stage_context.h"

#include <QVBoxLayout>
#include <QWidget>

#include <optional>

namespace kestova {

// The view of one slide in one layout. It lives as long as its slide is
// current with that layout; every other change arrives through setContent.
class SlideLayoutView : public QWidget
{
    Q_OBJECT

public:
    SlideLayoutView(StageContext *context, QWidget *parent) : QWidget(parent), m_context(context) {}

    // The slide as it is now, its accent and, while it is edited in place,
    // the binding its fields write through. Also called when a value of the
    // context changed; a view re-reads the context here.
    virtual void setContent(const Slide &slide, const QColor &accent,
                            const std::optional<SlideBinding> &editing) = 0;

    // The field a new slide's typing starts in: the first text field of the
    // view; none while presenting.
    virtual QWidget *firstField() const;

    // Whether the view has drawn what it shows; a live page takes a while.
    virtual bool isPainted() const { return true; }

signals:
    // When a view that was not painted has become so.
    void painted();

protected:
    StageContext *context() const { return m_context; }

private:
    StageContext *m_context;
};

// The column of a slide's content inside the slide's insets: 96 at the
// sides, 72 at the top and 56 at the bottom while presenting, 56, 40 and 20
// while editing. In a view too small to keep them and `contentRoom` besides,
// the insets of a direction share what is left beyond that room as the full
// ones would, down to `smallestInset`.
class SlideContentLayout : public QVBoxLayout
{
public:
    static constexpr QSize contentRoom{240, 160};
    static constexpr int smallestInset = 12;

    explicit SlideContentLayout(QWidget *parent);

    static QMargins insets(bool presenting, QSize size);
    void setPresenting(bool presenting);
    void setGeometry(const QRect &rect) override;

private:
    bool m_presenting = true;
};

} // namespace kestova
