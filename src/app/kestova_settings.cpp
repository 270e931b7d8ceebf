/*
 * Builds the settings window: a fixed-size light widget with a sidebar of checkable area buttons
 * and a scrolling pane that holds one SettingsPage at a time. Choosing an area through setArea
 * checks its button, retitles the pane and swaps in a newly built page for that area. The General
 * page wires its switch and refresh button to the AppUpdater and redraws itself from the updater's
 * change signals. Privacy and Disclaimer list statements, and About shows the version, a contact
 * link and the rights text. The window opens either where it last closed or centred on a given
 * screen, and reports its position through closedAt when it closes.
 */
#include "kestova_settings.h"

#include "app/app_updater.h"
#include "resources/symbol_icons.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"
#include "ui/screen_fit.h"
#include "ui/toggle_switch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace kestova {

namespace {

// Height of every labelled row that addRow makes, so rows line up whatever controls they carry.
constexpr int rowHeight = 44;

// A plain QWidget paints nothing behind its children unless autoFillBackground is on, so the
// Window colour alone would not show.
void setBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A one-pixel hairline: only the thin side is fixed, so the layout stretches the other across the
// row or down the window.
QWidget *rule(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QWidget(parent);
    setBackground(line, hairlineColor().light());
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

// Plain-text format keeps titles and statement text from ever being read as markup; the colour
// goes in through WindowText, the role a QLabel draws its text with.
QLabel *label(const QString &text, const QFont &font, const ColorToken &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.light());
    label->setPalette(palette);
    return label;
}

// A row of a page: label on the left, controls on the right.
QHBoxLayout *addRow(QVBoxLayout *page, const QString &title, QWidget *parent)
{
    // The holder's fixed height gives each row rowHeight; the returned layout lets the caller
    // append controls after the expanding spacer, which pushes them to the right edge.
    auto *holder = new QWidget(parent);
    holder->setFixedHeight(rowHeight);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(label(title, labelFont(), primaryTextColor(), holder));
    row->addSpacerItem(new QSpacerItem(12, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    page->addWidget(holder);
    return row;
}

// A symbol that acts as a button: accent-tinted, pale when disabled.
class SymbolButton : public QAbstractButton
{
public:
    SymbolButton(const QString &symbol, QWidget *parent) : QAbstractButton(parent)
    {
        // The symbol name is kept as the object name, which paintEvent hands to paintSymbol on
        // each repaint.
        setObjectName(symbol);
        setFixedSize(24, 24);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorToken &tint = isEnabled() ? accentForegroundColor() : tertiaryTextColor();
        // A pressed button is dimmed to 60% opacity instead of taking another colour.
        painter.setOpacity(isDown() ? 0.6 : 1.0);
        const qreal side = 14;
        // A 14-pixel symbol centred in the 24-pixel button: (24 − 14) / 2 = 5 pixels from each
        // edge.
        const QRectF symbol((width() - side) / 2, (height() - side) / 2, side, side);
        paintSymbol(painter, objectName(), symbol, tint.light());
        if (showsFocusRing(this))
            paintFocusRing(painter, this, rect(), 5);
    }
};

// A label whose links the keyboard reaches, ringed while it has the focus,
// as its own highlight shows only once Tab has moved onto a link.
class LinkLabel : public QLabel
{
public:
    explicit LinkLabel(QWidget *parent) : QLabel(parent)
    {
        setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // Room for the ring around the text.
        setContentsMargins(4, 2, 4, 2);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The label draws its text and link highlight first, so the ring lands on top of them.
        QLabel::paintEvent(event);
        if (showsFocusRing(this)) {
            QPainter painter(this);
            paintFocusRing(painter, this, rect(), 4);
        }
    }
};

} // namespace

// The sidebar order; each area's index here is also its button's index in m_areaButtons, which
// setArea and areaButton rely on.
const QList<SettingsArea> &allSettingsAreas()
{
    static const QList<SettingsArea> areas{SettingsArea::general, SettingsArea::privacy,
                                           SettingsArea::disclaimer, SettingsArea::about};
    return areas;
}

QString settingsAreaTitle(SettingsArea area)
{
    switch (area) {
    case SettingsArea::general:
        return KestovaSettings::tr("General");
    case SettingsArea::privacy:
        return KestovaSettings::tr("Privacy");
    case SettingsArea::disclaimer:
        return KestovaSettings::tr("Disclaimer");
    case SettingsArea::about:
        return KestovaSettings::tr("About");
    }
    // Reached only for a value outside the enum; it gives an empty title.
    return {};
}

QString settingsAreaSymbol(SettingsArea area)
{
    switch (area) {
    case SettingsArea::general:
        return QStringLiteral("gearshape");
    case SettingsArea::privacy:
        return QStringLiteral("hand.raised");
    case SettingsArea::disclaimer:
        return QStringLiteral("exclamationmark.shield");
    case SettingsArea::about:
        return QStringLiteral("info.circle");
    }
    return {};
}

QString lastCheckedText(const std::optional<QDateTime> &date, const QLocale &locale)
{
    if (!date)
        return KestovaSettings::tr("Not yet");
    // The locale's long date without its weekday and with the month's short
    // name: "Jan 5, 2025", "5. Jan. 2025".
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    // Drops the weekday and every separator after it up to the next day, month or year letter:
    // "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy", and the next line makes that "MMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy]*"));
    dateFormat.remove(weekday);
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // Hours and minutes only; some locales' short time has seconds.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Drops a seconds field with the one character before it: "h:mm:ss AP" becomes "h:mm AP". A
    // seconds field with no separator before it is left as is.
    static const QRegularExpression seconds(QStringLiteral("[^hHm]s+"));
    timeFormat.remove(seconds);
    // Trimming removes whitespace the weekday removal may leave at either end before the time is
    // joined on with one space.
    const QString format = dateFormat.trimmed() + u' ' + timeFormat;
    // The stored time is turned into local time first, so the text shows the user's own clock.
    return locale.toString(date->toLocalTime(), format);
}

SettingsAreaButton::SettingsAreaButton(SettingsArea area, QWidget *parent)
    : QAbstractButton(parent), m_area(area)
{
    // Auto-exclusive buttons in one parent act as a group: checking one unchecks the area button
    // checked before, so only one area shows as selected.
    setCheckable(true);
    setAutoExclusive(true);
    setFocusPolicy(Qt::TabFocus);
    setText(settingsAreaTitle(area));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SettingsAreaButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // The same spacing paintEvent draws with: 10 margin, an 18-pixel symbol column, a 10 gap, the
    // title, and 10 on the right. A title 60 pixels wide gives 108 × 30.
    return {10 + 18 + 10 + metrics.horizontalAdvance(text()) + 10, 30};
}

bool SettingsAreaButton::hitButton(const QPoint &position) const
{
    // Any point inside the row's rectangle counts as a click on it.
    return rect().contains(position);
}

void SettingsAreaButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (showsFocusRing(this))
        paintFocusRing(painter, this, rect(), 6);
    if (isChecked()) {
        const QRectF fill = fillInsideFocusRing(this, rect());
        // The corner radius shrinks as the fill is inset inside the focus ring: a fill 4 pixels
        // narrower than the button gets 6 − 4 / 4 = 5.
        const qreal radius = 6 - (width() - fill.width()) / 4;
        QPainterPath shape;
        shape.addRoundedRect(fill, radius, radius);
        painter.fillPath(shape, primaryButtonColor().light());
    }
    // White text and symbol on the checked fill, primary text colour otherwise.
    const QColor color = isChecked() ? QColor(Qt::white) : primaryTextColor().light();
    const qreal symbolSide = 16;
    // The 18-pixel symbol column starting at x 10, with the 16-pixel symbol centred in it.
    const QRectF symbolFrame(10, 0, 18, height());
    paintSymbol(painter, settingsAreaSymbol(m_area),
                QRectF(symbolFrame.center().x() - symbolSide / 2,
                       symbolFrame.center().y() - symbolSide / 2, symbolSide, symbolSide),
                color);
    painter.setFont(labelFont());
    painter.setPen(color);
    // The title starts at 38 = 10 + 18 + 10 and stops 10 short of the right edge, as sizeHint
    // counts.
    painter.drawText(QRect(38, 0, width() - 48, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

SettingsWebsiteLink::SettingsWebsiteLink(QWidget *parent) : QAbstractButton(parent)
{
    setText(QStringLiteral("Kestova"));
    // The application's window icon; when it is null, sizeHint and paintEvent both leave out the
    // 22 + 8 pixels the icon would take.
    setIcon(QApplication::windowIcon());
    setCursor(Qt::PointingHandCursor);
    setToolTip(websiteURL().toString());
    setAccessibleName(QStringLiteral("Kestova"));
    setAccessibleDescription(websiteURL().toString());
    setFocusPolicy(Qt::TabFocus);
    // A click hands the website URL to the desktop's default handler.
    connect(this, &QAbstractButton::clicked, this, [] { QDesktopServices::openUrl(websiteURL()); });
}

QSize SettingsWebsiteLink::sizeHint() const
{
    const QFontMetrics metrics(headingFont());
    const int iconWidth = icon().isNull() ? 0 : 22 + 8;
    // The icon's 22 pixels and 8-pixel gap plus the heading text; the height is never under 22, so
    // the icon fits even with a small font.
    return {iconWidth + metrics.horizontalAdvance(text()), std::max(22, metrics.height())};
}

void SettingsWebsiteLink::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    int x = 0;
    if (!icon().isNull()) {
        // The 22-pixel icon is centred vertically at the left edge.
        icon().paint(&painter, QRect(0, (height() - 22) / 2, 22, 22));
        x = 22 + 8;
    }
    painter.setFont(headingFont());
    painter.setPen(primaryTextColor().light());
    painter.drawText(QRect(x, 0, width() - x, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (showsFocusRing(this))
        paintFocusRing(painter, this, rect(), 4);
}

SettingsPage::SettingsPage(SettingsArea area, AppUpdater *updater, QWidget *parent)
    : QWidget(parent), m_area(area), m_updater(updater)
{
    // Pages stack top-down between 32-pixel side margins; the stretch added after the switch keeps
    // the content at the top when the scroll area is taller than the page.
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(32, 8, 32, 8);
    page->setSpacing(0);
    switch (area) {
    case SettingsArea::general:
        addGeneralPage();
        break;
    case SettingsArea::privacy:
        addStatements(privacyStatements());
        break;
    case SettingsArea::disclaimer:
        addStatements(disclaimerStatements());
        break;
    case SettingsArea::about:
        addAboutPage();
        break;
    }
    page->addStretch();
}

void SettingsPage::addGeneralPage()
{
    // The constructor sets a QVBoxLayout before calling the add methods, which is why this cast
    // and the ones in the other add methods hold.
    auto *page = static_cast<QVBoxLayout *>(layout());
    QHBoxLayout *automatic = addRow(page, tr("Check for updates automatically"), this);
    m_automaticChecks = new ToggleSwitch(this);
    m_automaticChecks->setAccessibleName(tr("Check for updates automatically"));
    // A build without a feed never checks; its switch would promise otherwise.
    const bool hasFeed = !m_updater->controller()->updater()->feedUrl().isEmpty();
    m_automaticChecks->setEnabled(hasFeed);
    automatic->addWidget(m_automaticChecks);
    // The switch writes straight to the updater; refreshFromUpdater blocks the switch's signals
    // while it mirrors the updater, so that mirroring never writes back.
    connect(m_automaticChecks, &QAbstractButton::toggled, m_updater,
            &AppUpdater::setChecksAutomatically);

    page->addWidget(rule(Qt::Horizontal, this));

    QHBoxLayout *lastChecked = addRow(page, tr("Last checked"), this);
    m_lastChecked = label({}, systemFont(12), secondaryTextColor(), this);
    lastChecked->addWidget(m_lastChecked);
    m_checkNow = new SymbolButton(QStringLiteral("arrow.clockwise"), this);
    m_checkNow->setToolTip(tr("Check Now"));
    m_checkNow->setAccessibleName(tr("Check Now"));
    lastChecked->addWidget(m_checkNow);
    // Check Now asks the updater for a check; whether the button is enabled follows
    // canCheckForUpdates in refreshFromUpdater.
    connect(m_checkNow, &QAbstractButton::clicked, m_updater, &AppUpdater::requestUpdateCheck);

    if (!hasFeed) {
        // Says why both controls are dimmed, as the privacy page does.
        page->addSpacing(12);
        m_noFeedNote = label(tr("This build has no update feed, so it never checks for updates."),
                             systemFont(12), secondaryTextColor(), this);
        m_noFeedNote->setWordWrap(true);
        page->addWidget(m_noFeedNote);
    }

    // Either change signal leads to one full refresh, so the Last checked text is read again too
    // whenever one fires.
    connect(m_updater, &AppUpdater::canCheckForUpdatesChanged, this,
            &SettingsPage::refreshFromUpdater);
    connect(m_updater, &AppUpdater::checksAutomaticallyChanged, this,
            &SettingsPage::refreshFromUpdater);
    // Fills the controls once with the updater's current state, before any change signal has come.
    refreshFromUpdater();
}

void SettingsPage::refreshFromUpdater()
{
    const QSignalBlocker blocker(m_automaticChecks);
    // Without a feed the switch shows off, as the privacy page says.
    m_automaticChecks->setChecked(m_automaticChecks->isEnabled() &&
                                  m_updater->checksAutomatically());
    m_lastChecked->setText(
        lastCheckedText(m_updater->controller()->updater()->lastUpdateCheckDate()));
    m_checkNow->setEnabled(m_updater->canCheckForUpdates());
}

void SettingsPage::addStatements(const QList<AboutStatement> &statements)
{
    auto *page = static_cast<QVBoxLayout *>(layout());
    // A rule goes only between statements, never before the first or after the last: three
    // statements get two rules.
    for (qsizetype i = 0; i < statements.size(); ++i) {
        if (i > 0)
            page->addWidget(rule(Qt::Horizontal, this));
        auto *holder = new QWidget(this);
        auto *statement = new QVBoxLayout(holder);
        // 11 pixels above and below each statement; the title and its wrapped detail sit 3 apart.
        statement->setContentsMargins(0, 11, 0, 11);
        statement->setSpacing(3);
        statement->addWidget(label(statements[i].title, labelFont(), primaryTextColor(), holder));
        QLabel *detail = label(statements[i].detail, systemFont(12), secondaryTextColor(), holder);
        detail->setWordWrap(true);
        statement->addWidget(detail);
        page->addWidget(holder);
    }
}

void SettingsPage::addAboutPage()
{
    auto *page = static_cast<QVBoxLayout *>(layout());
    QHBoxLayout *version = addRow(page, tr("Version"), this);
    QLabel *versionValue = label(versionText(), systemFont(12), secondaryTextColor(), this);
    // The version can be selected with the mouse, so it can be copied.
    versionValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    version->addWidget(versionValue);

    page->addWidget(rule(Qt::Horizontal, this));

    QHBoxLayout *contact = addRow(page, tr("Contact"), this);
    // The address is our own constant, so it may be shown as a link.
    auto *link = new LinkLabel(this);
    link->setFont(systemFont(12));
    link->setTextFormat(Qt::RichText);
    // The fully encoded URL and the shown text, the URL's path, are HTML-escaped, so quotes or
    // ampersands in them cannot break the attribute or the markup.
    link->setText(QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none\">%3</a>")
                      .arg(contactURL().toString(QUrl::FullyEncoded).toHtmlEscaped(),
                           accentForegroundColor().light().name(),
                           contactURL().path().toHtmlEscaped()));
    // The label opens the link through the desktop by itself, with no handler of its own.
    link->setOpenExternalLinks(true);
    contact->addWidget(link);

    page->addWidget(rule(Qt::Horizontal, this));

    page->addSpacing(16);
    QLabel *rights = label(rightsText(), captionFont(), tertiaryTextColor(), this);
    rights->setWordWrap(true);
    // The line keeps its place when there is no rights text.
    rights->setMinimumHeight(QFontMetrics(captionFont()).height());
    page->addWidget(rights);
}

KestovaSettings::KestovaSettings(AppUpdater *updater, QWidget *parent)
    : QWidget(parent), m_updater(updater)
{
    setWindowTitle(tr("Settings"));
    // The window is always drawn in the light appearance, so every widget in it,
    // the standard ones included, gets the light palette of the kit.
    setPalette(kitPalette(false));
    // A fixed 640 × 470 window that the user cannot resize.
    setFixedSize(windowSize);
    // Centred again once the window manager's frame is known.
    keepFramedInsideScreen(this, [this] { centre(); });
    // Both keys close through QWidget::close, which runs closeEvent and so emits closedAt as a
    // click on the window's close button does.
    for (const QKeySequence &keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        new QShortcut(keys, this, this, &QWidget::close);

    auto *sidebar = new QWidget(this);
    setBackground(sidebar, subtleFillColor().light());
    sidebar->setFixedWidth(190);
    auto *sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(10, 0, 10, 0);
    sidebarLayout->setSpacing(2);
    auto *link = new SettingsWebsiteLink(sidebar);
    auto *linkInsets = new QHBoxLayout;
    // The link's left edge sits at 20 pixels, 10 of the sidebar plus 10 here, the same as the area
    // buttons' symbol column; 44 above it and 18 below before the first area.
    linkInsets->setContentsMargins(10, 44, 10, 18);
    linkInsets->addWidget(link);
    linkInsets->addStretch();
    sidebarLayout->addLayout(linkInsets);
    for (SettingsArea area : allSettingsAreas()) {
        auto *button = new SettingsAreaButton(area, sidebar);
        // m_area starts as general, so General starts checked; setArea at the end of the
        // constructor checks it again.
        button->setChecked(area == m_area);
        // The area is captured by value, so each button selects its own area.
        connect(button, &QAbstractButton::clicked, this, [this, area] { setArea(area); });
        sidebarLayout->addWidget(button);
        m_areaButtons.append(button);
    }
    sidebarLayout->addStretch();

    auto *pane = new QWidget(this);
    setBackground(pane, surfaceColor().light());
    auto *paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    m_pageTitle =
        label(settingsAreaTitle(m_area), systemFont(22, QFont::DemiBold), primaryTextColor(), pane);
    auto *titleInsets = new QHBoxLayout;
    titleInsets->setContentsMargins(32, 40, 32, 16);
    titleInsets->addWidget(m_pageTitle);
    paneLayout->addLayout(titleInsets);
    paneLayout->addWidget(rule(Qt::Horizontal, pane));
    m_scrollArea = new QScrollArea(pane);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // The page is widened to the viewport and horizontal scrolling is off, so long text wraps
    // instead of scrolling sideways.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A transparent viewport lets the pane's surface colour show behind the page.
    m_scrollArea->viewport()->setAutoFillBackground(false);
    showFocusRingAround(m_scrollArea);
    paneLayout->addWidget(m_scrollArea, 1);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(sidebar);
    root->addWidget(rule(Qt::Vertical, this));
    root->addWidget(pane, 1);

    // Builds the first page; until here the scroll area holds none.
    setArea(m_area);
}

void KestovaSettings::setArea(SettingsArea area)
{
    m_area = area;
    // Checking the new button unchecks the previous one through auto-exclusivity, so this also
    // serves when setArea is called from outside the sidebar.
    m_areaButtons.at(allSettingsAreas().indexOf(area))->setChecked(true);
    m_pageTitle->setText(settingsAreaTitle(area));
    // A new page is built on each switch, so it reads the updater's state afresh; the scroll area
    // takes ownership and destroys the page it held before.
    m_page = new SettingsPage(area, m_updater);
    m_scrollArea->setWidget(m_page);
}

void KestovaSettings::placeOn(QScreen *screen, const std::optional<QPoint> &lastPosition)
{
    // With a last position there is no screen to centre on, so later frame changes that call
    // centre leave the window where the user last put it.
    m_centredOn = lastPosition ? nullptr : screen;
    if (lastPosition)
        move(*lastPosition);
    else
        centre();
}

void KestovaSettings::centre()
{
    // Returns when the window opens at its last position or the screen it was to centre on has
    // gone.
    if (!m_centredOn)
        return;
    setScreen(m_centredOn);
    // Uses the frame's size, decoration included, so the whole framed window is placed within the
    // screen's available area.
    move(firstWindowGeometry(frameGeometry().size(), m_centredOn->availableGeometry()).topLeft());
}

void KestovaSettings::closeEvent(QCloseEvent *event)
{
    // The base handler runs first; pos() is the frame's top-left corner, the point placeOn's move
    // restores when the window opens again.
    QWidget::closeEvent(event);
    emit closedAt(pos());
}

SettingsAreaButton *KestovaSettings::areaButton(SettingsArea area) const
{
    // The same index mapping setArea uses: the area's place in allSettingsAreas.
    return m_areaButtons.at(allSettingsAreas().indexOf(area));
}

QString KestovaSettings::pageTitle() const
{
    // setArea keeps this label on the selected area's title.
    return m_pageTitle->text();
}

} // namespace kestova
