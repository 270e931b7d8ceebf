#include "stage/web_card.h"

#include "document/deck_package.h"
#include "model/address_letters.h"
#include "model/slide_functions.h"
#include "resources/symbol_icons.h"
#include "stage/stage_context.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"
#include "ui/shortcut_pass_through.h"
#include "ui/symbol_tile.h"
#include "ui/theme_style.h"
#include "web/web_pane.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kestova {

namespace {

constexpr double zoomTolerance = 0.001;
constexpr int zoomSymbolSize = 10;

QToolButton *zoomButton(const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void setForeground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

double zoomOutTarget(double zoom)
{
    const auto below = std::find_if(webZoomSteps.rbegin(), webZoomSteps.rend(),
                                    [zoom](double step) { return step < zoom - zoomTolerance; });
    return below == webZoomSteps.rend() ? zoom : *below;
}

double zoomInTarget(double zoom)
{
    const auto above = std::find_if(webZoomSteps.begin(), webZoomSteps.end(),
                                    [zoom](double step) { return step > zoom + zoomTolerance; });
    return above == webZoomSteps.end() ? zoom : *above;
}

WebCard::WebCard(StageContext *context, QWidget *parent, const WebPaneServices &services)
    : QWidget(parent), m_context(context), m_services(services), m_urlRow(new QWidget(this)),
      m_linkIcon(new QLabel(m_urlRow)), m_urlField(new QLineEdit(m_urlRow)),
      m_zoomControl(new QWidget(m_urlRow)), m_hairline(new QWidget(m_urlRow)),
      m_placeholder(new QWidget(this)), m_waiting(new QWidget(this)),
      m_waitingState(new WebLoadingState(m_waiting))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The address row, shown only while the slide is edited in place.
    auto *rowBlock = new QVBoxLayout(m_urlRow);
    rowBlock->setContentsMargins(0, 0, 0, 0);
    rowBlock->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(18, 10, 18, 10);
    row->setSpacing(10);
    row->addWidget(m_linkIcon);
    m_urlField->setFrame(false);
    m_urlField->setFont(designFont(13, QFont::Normal, FontDesign::monospaced));
    m_urlField->setPlaceholderText(QStringLiteral("https://example.com"));
    m_urlField->setAccessibleName(tr("URL"));
    m_urlField->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The address is written on Return only, so its typing undoes in the field.
    ShortcutPassThrough::install(m_urlField, ShortcutPassThrough::Keys::windowCommands);
    connect(m_urlField, &QLineEdit::returnPressed, this, &WebCard::commitUrl);
    row->addWidget(m_urlField, 1);
    auto *zoomLayout = new QHBoxLayout(m_zoomControl);
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    zoomLayout->setSpacing(2);
    m_zoomOut = zoomButton(QStringLiteral("Zoom Out (Ctrl+-)"), m_zoomControl);
    m_actualSize = zoomButton(tr("Page zoom — click for Actual Size (Ctrl+0)"), m_zoomControl);
    m_actualSize->setMinimumWidth(38);
    QFont percentFont = systemFont(11, QFont::Medium);
    percentFont.setStyleHint(QFont::TypeWriter);
    m_actualSize->setFont(percentFont);
    m_zoomIn = zoomButton(QStringLiteral("Zoom In (Ctrl+=)"), m_zoomControl);
    for (QToolButton *button : {m_zoomOut, m_zoomIn}) {
        button->setFixedSize(18, 18);
        button->setIconSize(QSize(zoomSymbolSize, zoomSymbolSize));
    }
    zoomLayout->addWidget(m_zoomOut);
    zoomLayout->addWidget(m_actualSize);
    zoomLayout->addWidget(m_zoomIn);
    connect(m_zoomOut, &QToolButton::clicked, this, [this] {
        if (const auto slide = m_editing ? m_editing->slide() : std::nullopt)
            writeZoom(zoomOutTarget(slide->webZoom));
    });
    connect(m_actualSize, &QToolButton::clicked, this, [this] { writeZoom(1.0); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] {
        if (const auto slide = m_editing ? m_editing->slide() : std::nullopt)
            writeZoom(zoomInTarget(slide->webZoom));
    });
    row->addWidget(m_zoomControl);
    rowBlock->addLayout(row);
    m_hairline->setFixedHeight(1);
    m_hairline->setAutoFillBackground(true);
    rowBlock->addWidget(m_hairline);
    layout->addWidget(m_urlRow);

    // The placeholder of a slide without an address.
    m_placeholder->setAutoFillBackground(true);
    auto *placeholderLayout = new QVBoxLayout(m_placeholder);
    placeholderLayout->setSpacing(12);
    placeholderLayout->addStretch(1);
    placeholderLayout->addWidget(new SymbolTile(QStringLiteral("link"), 48, m_placeholder), 0,
                                 Qt::AlignHCenter);
    m_placeholderText = new QLabel(m_placeholder);
    m_placeholderText->setTextFormat(Qt::PlainText);
    m_placeholderText->setFont(regularTextFont());
    m_placeholderText->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(m_placeholderText);
    placeholderLayout->addStretch(1);
    layout->addWidget(m_placeholder, 1);

    // The pane's ground and loading state, until the pane is made.
    m_waiting->setAutoFillBackground(true);
    m_waiting->setPalette(WebPane::backdropPalette());
    auto *waitingLayout = new QVBoxLayout(m_waiting);
    waitingLayout->addStretch(1);
    waitingLayout->addWidget(m_waitingState, 0, Qt::AlignHCenter);
    waitingLayout->addStretch(1);
    m_waiting->installEventFilter(this);
    m_waiting->hide();
    layout->addWidget(m_waiting, 1);

    connect(m_context, &StageContext::themeChanged, this, &WebCard::applyTheme);
    applyTheme();
}

void WebCard::setContent(const Slide &slide, const std::optional<SlideBinding> &editing)
{
    m_editing = editing;
    m_urlRow->setVisible(editing.has_value());
    m_zoomControl->setVisible(slide.url.has_value());
    m_zoom = editing ? editing->slide().value_or(slide).webZoom : slide.webZoom;
    refreshZoomControl();
    m_placeholderText->setText(editing ? tr("Set a URL above to load the page") : tr("No URL set"));
    // The typed text is left alone while the field has focus.
    if (!m_hasContent || (slide.url != m_url && !m_urlField->hasFocus()))
        m_urlField->setText(fieldText(slide.url));
    m_hasContent = true;
    m_url = slide.url;

    if (m_pane && (!slide.url || m_pane->profileId() != slide.browserProfileId)) {
        delete m_pane;
        m_pane = nullptr;
    }
    // A slide that gets its address while its placeholder is on screen shows
    // the loading state at once, and its pane once that state has been drawn:
    // making a page can hold the program for a moment (the first one starts
    // the web engine), and the placeholder would read meanwhile as though
    // the address had been refused.
    const bool waits = slide.url && !m_pane && (m_waitingSlide || m_placeholder->isVisible());
    m_waitingSlide = waits ? std::optional(slide) : std::nullopt;
    if (waits) {
        m_waitingState->setUrl(*slide.url, m_context->packagePlace());
    } else if (slide.url && !m_pane) {
        makePane(slide);
    } else if (m_pane) {
        m_pane->setPackagePlace(m_context->packagePlace());
        m_pane->setUrl(*slide.url);
        m_pane->setZoom(slide.webZoom);
    }
    m_waiting->setVisible(waits);
    m_placeholder->setVisible(!m_pane && !waits);
}

void WebCard::makePane(const Slide &slide)
{
    m_pane = new WebPane(*slide.url, slide.browserProfileId, slide.id, slide.webZoom,
                         {m_context->windowId(), m_context->liveWebViews()}, this, m_services);
    m_pane->setPackagePlace(m_context->packagePlace());
    connect(m_pane, &WebPane::painted, this, &WebCard::painted);
    static_cast<QVBoxLayout *>(layout())->addWidget(m_pane, 1);
    applyTheme();
}

void WebCard::makeWaitingPane()
{
    if (!m_waitingSlide)
        return;
    makePane(*std::exchange(m_waitingSlide, std::nullopt));
    // The pane, with its own loading state, takes the place of this one in
    // the next picture, with no empty one between.
    m_pane->show();
    m_waiting->hide();
    layout()->activate();
}

bool WebCard::eventFilter(QObject *watched, QEvent *event)
{
    // Once drawn, the loading state is on screen before the pane is made.
    if (watched == m_waiting && event->type() == QEvent::Paint && m_waitingSlide)
        QTimer::singleShot(0, this, &WebCard::makeWaitingPane);
    return QWidget::eventFilter(watched, event);
}

void WebCard::commitUrl()
{
    if (!m_editing)
        return;
    const QString typed = m_urlField->text();
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = typed.size();
    while (start < end && isBlank(typed[start]))
        ++start;
    while (end > start && isBlank(typed[end - 1]))
        --end;
    const QString text = typed.mid(start, end - start);
    // The address shown is kept as it is; a page of the deck's own package
    // is taken as the deck keeps it, and any other text as a web address.
    std::optional<StoredUrl> url;
    if (m_url && text == fieldText(m_url))
        url = m_url;
    else if (const auto page = typedPackagePage(text, m_context->packagePlace()))
        url = page;
    else
        url = urlFromTypedText(text);
    m_urlField->clearFocus();
    const SlideBinding editing = *m_editing;
    const QPointer<WebCard> card(this);
    editing.edit(tr("Change URL"), [&url](Slide &slide) { slide.url = url; });
    // Text that gives no address leaves a slide without one as it was: the
    // field shows what the slide holds all the same, not the text.
    if (card)
        m_urlField->setText(fieldText(editing.slide() ? editing.slide()->url : std::nullopt));
}

QString WebCard::fieldText(const std::optional<StoredUrl> &url) const
{
    return url ? readableAddress(addressAsKept(*url, m_context->packagePlace()).text()) : QString();
}

void WebCard::writeZoom(double zoom)
{
    if (m_editing)
        m_editing->edit(tr("Change Page Zoom"), [zoom](Slide &slide) { slide.webZoom = zoom; });
}

void WebCard::refreshZoomControl()
{
    const double zoom = m_zoom;
    const bool dark = usesDarkScheme();
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    m_actualSize->setText(locale.toString(zoom * 100, 'f', 0) + locale.percent());
    setForeground(m_actualSize,
                  (zoom == 1.0 ? tertiaryTextColor() : primaryTextColor()).resolved(dark));
    const auto refresh = [this, zoom, dark](QToolButton *button, double target,
                                            QStringView symbol) {
        button->setEnabled(target != zoom);
        // Drawn alike in both states: the style would grey a disabled icon
        // in its own way.
        const QPixmap pixmap =
            symbolPixmap(symbol, zoomSymbolSize,
                         (target != zoom ? secondaryTextColor() : hairlineColor()).resolved(dark),
                         devicePixelRatioF());
        QIcon icon;
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmap, QIcon::Disabled);
        button->setIcon(icon);
    };
    refresh(m_zoomOut, zoomOutTarget(zoom), u"minus");
    refresh(m_zoomIn, zoomInTarget(zoom), u"plus");
}

bool WebCard::usesDarkScheme() const
{
    return m_context->theme().theme == Theme::dark;
}

void WebCard::applyTheme()
{
    const bool monochrome = m_context->theme().theme == Theme::monochrome;
    if (m_pane)
        m_pane->setMonochrome(monochrome);
    m_waitingState->setMonochrome(monochrome);
    // The kit's colours in the stage's scheme: the card has no ground of its
    // own, so on the dark theme's stage the light ones could not be read.
    const bool dark = usesDarkScheme();
    m_linkIcon->setPixmap(
        symbolPixmap(u"link", 12, accentForegroundColor().resolved(dark), devicePixelRatioF()));
    // A plain field: the row shows through it.
    QPalette fieldPalette = m_urlField->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, primaryTextColor().resolved(dark));
    fieldPalette.setColor(QPalette::PlaceholderText, tertiaryTextColor().resolved(dark));
    m_urlField->setPalette(fieldPalette);
    const auto fill = [dark](QWidget *widget, const ColorToken &token) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, token.resolved(dark));
        widget->setPalette(palette);
    };
    fill(m_hairline, hairlineColor());
    fill(m_placeholder, canvasColor());
    setForeground(m_placeholderText, secondaryTextColor().resolved(dark));
    refreshZoomControl();
}

} // namespace kestova
