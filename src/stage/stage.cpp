#include "stage.h"

#include "model/colors.h"
#include "model/slide_functions.h"
#include "presentation/presentation_state.h"
#include "resources/symbol_icons.h"
#include "stage/held_picture.h"
#include "stage/slide_renderer.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"
#include "web/web_prefetcher.h"

#include <QPainter>
#include <QStackedLayout>
#include <QTimer>

namespace kestova {

namespace {

// Stands in for a slide when there is none to show.
class NoSlidesView : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        constexpr int iconSize = 44;
        constexpr int gap = 14;
        const QFont font = systemFont(20, QFont::Bold);
        const int textHeight = QFontMetrics(font).height();
        const int top = (height() - iconSize - gap - textHeight) / 2;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, u"rectangle.on.rectangle.slash",
                    QRectF((width() - iconSize) / 2.0, top, iconSize, iconSize),
                    secondaryTextColor().resolved(palette()));
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(0, top + iconSize + gap, width(), textHeight), Qt::AlignCenter,
                         Stage::tr("No slides"));
    }
};

// A card's target names a slide by its identifier in the standard form, in
// either case; the route words and other spellings QUuid would take name none.
std::optional<Slide> slideWithId(const QList<Slide> &slides, const QString &idText)
{
    if (const std::optional<qsizetype> index = slideIndexForTarget(slides, idText))
        return slides.at(*index);
    return std::nullopt;
}

} // namespace

QList<PrefetchKey> prefetchKeys(const QList<Slide> &slides, qint64 current, bool editorOpen)
{
    if (editorOpen || current < 0 || current >= slides.size())
        return {};
    const Slide &shown = slides.at(current);
    QList<const Slide *> candidates;
    if (current + 1 < slides.size())
        candidates.append(&slides.at(current + 1));
    if (current > 0)
        candidates.append(&slides.at(current - 1));
    QList<Slide> targets;
    for (const SlideLink &link : shown.links) {
        if (const auto target = slideWithId(slides, link.targetId))
            targets.append(*target);
    }
    for (const Slide &target : std::as_const(targets))
        candidates.append(&target);

    QList<PrefetchKey> keys;
    const std::optional<PrefetchKey> own =
        shown.url ? std::optional(PrefetchKey{*shown.url, shown.browserProfileId}) : std::nullopt;
    for (const Slide *candidate : std::as_const(candidates)) {
        if (candidate->layout != SlideLayout::web || !candidate->url)
            continue;
        const PrefetchKey key{*candidate->url, candidate->browserProfileId};
        if (key == own || keys.contains(key))
            continue;
        keys.append(key);
        if (keys.size() == 4)
            break;
    }
    return keys;
}

Stage::Stage(PresentationState *state, DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_state(state), m_document(document), m_context(new StageContext(this)),
      m_placeholder(new NoSlidesView(this))
{
    setAutoFillBackground(true);
    m_context->setDeckWindow(state->windowId(), &state->liveWebViews());
    auto *layout = new QStackedLayout(this);
    layout->setStackingMode(QStackedLayout::StackAll);
    layout->addWidget(m_placeholder);
    for (const auto signal :
         {&PresentationState::currentChanged, &PresentationState::revealIndexChanged,
          &PresentationState::editorOpenChanged})
        connect(state, signal, this, &Stage::refresh);
    connect(document, &DeckDocument::changed, this, &Stage::refresh);
    // The overview opens and closes in an animated change; a slide shown in
    // the same turn, such as a card picked in the overview, cross-fades in.
    connect(state, &PresentationState::overviewChanged, this, [this] {
        if (m_inAnimatedChange)
            return;
        m_inAnimatedChange = true;
        QTimer::singleShot(0, this, [this] { m_inAnimatedChange = false; });
    });
    refresh();
}

void Stage::focusFirstField()
{
    QTimer::singleShot(0, this, [this] {
        if (SlideLayoutView *view = m_renderer ? m_renderer->layoutView() : nullptr) {
            if (QWidget *field = view->firstField()) {
                // A closed popup may have left no window active.
                field->activateWindow();
                field->setFocus(Qt::OtherFocusReason);
            }
        }
    });
}

void Stage::letGo()
{
    m_letGo = true;
    m_state->disconnect(this);
    m_document->disconnect(this);
    delete m_outgoing;
    // A pane gives its page back to the prefetcher as it goes, where the
    // next pane of that page finds it.
    delete m_renderer;
    m_renderer = nullptr;
}

std::optional<qreal> Stage::outgoingOpacity() const
{
    if (!m_outgoing || m_outgoing->isHidden())
        return std::nullopt;
    return m_outgoing->opacity();
}

void Stage::setInspectorFocus(InspectorFocus focus)
{
    if (focus == m_inspectorFocus)
        return;
    m_inspectorFocus = focus;
    refresh();
}

std::optional<SlideBinding> Stage::editingBinding() const
{
    if (!m_state->editorOpen() || m_inspectorFocus != InspectorFocus::slide)
        return std::nullopt;
    const auto slide = m_state->currentSlide(m_document->deck().slides);
    if (!slide)
        return std::nullopt;
    return SlideBinding(m_document, slide->id);
}

void Stage::refresh()
{
    if (m_letGo)
        return;
    const Deck &deck = m_document->deck();
    const ThemeStyle &style = themeStyle(deck.theme);
    applyAppearance(style);
    m_context->setTheme(style);
    m_context->setDeckTitle(deck.title.value_or(QString()));
    m_context->setDeckAccent(deck.accentHex
                                 ? colorFromHex(*deck.accentHex).value_or(defaultAccentColor())
                                 : defaultAccentColor());
    const std::optional<Slide> slide = m_state->currentSlide(deck.slides);
    m_context->setReveal({slide ? slide->reveal : RevealMode::all, m_state->revealIndex()});

    const std::optional<SlideBinding> editing = editingBinding();
    const bool replaced = m_renderer && (!slide || m_renderer->slide().id != slide->id ||
                                         m_renderer->slide().layout != slide->layout);
    if (replaced) {
        // Another slide or layout: the old view goes with everything typed,
        // focused or dragged in it.
        keepOutgoing(slide);
        delete m_renderer;
        m_renderer = nullptr;
    }
    if (slide && m_renderer) {
        m_renderer->setSlide(*slide, editing);
    } else if (slide) {
        m_renderer = new SlideRenderer(*slide, editing, m_context, this);
        static_cast<QStackedLayout *>(layout())->addWidget(m_renderer);
        static_cast<QStackedLayout *>(layout())->setCurrentWidget(m_renderer);
        if (m_outgoing)
            m_outgoing->raise();
    }
    m_placeholder->setVisible(!slide);
    if (replaced && m_outgoing && m_outgoing->isHeld())
        m_outgoing->letGoWhenPainted(m_renderer ? m_renderer->layoutView() : nullptr,
                                     m_outgoingFades ? crossFadeMilliseconds : 0);
    sendPrefetchWishes();
}

void Stage::keepOutgoing(const std::optional<Slide> &next)
{
    if (!isVisible())
        return;
    // A picture still held shows the last slide that was drawn whole: it
    // stays, for the next slide to take its place.
    if (m_outgoing && m_outgoing->isHeld()) {
        m_outgoingFades = m_outgoingFades || m_inAnimatedChange;
        return;
    }
    // Inside an animated change the picture fades out; before a live page it
    // stays until the page is drawn, so that no empty frame comes between.
    const bool waits = next && next->layout == SlideLayout::web && next->url;
    if (!m_inAnimatedChange && !waits)
        return;
    delete m_outgoing;
    const QPixmap picture = grab();
    m_outgoing = new HeldPicture(picture, this);
    m_outgoingFades = m_inAnimatedChange;
}

void Stage::applyAppearance(const ThemeStyle &style)
{
    if (m_background == style.stageBackground)
        return;
    m_background = style.stageBackground;
    QPalette palette = kitPalette(style.theme == Theme::dark);
    palette.setColor(QPalette::Window, style.stageBackground);
    setPalette(palette);
}

void Stage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    sendPrefetchWishes();
}

void Stage::sendPrefetchWishes()
{
    if (!m_shown || m_letGo)
        return;
    const QList<PrefetchKey> keys =
        prefetchKeys(m_document->deck().slides, m_state->current(), m_state->editorOpen());
    const QSet<PrefetchKey> wanted(keys.begin(), keys.end());
    if (m_sentWishes == wanted)
        return;
    m_sentWishes = wanted;
    WebPrefetcher::shared().setWanted(m_state->windowId(), keys);
}

} // namespace kestova
