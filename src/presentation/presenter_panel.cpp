/*
 * A dark tool window beside the presented deck that shows the clock, navigation and reset buttons,
 * the current slide's title, browser profile, notes and action chips, and the title of the next
 * slide. PresenterPanel builds its widgets once and then redraws them from PresentationState and
 * DeckDocument signals: refresh rebuilds everything from the current slide and ends with
 * refreshTimer, and refreshTimer alone follows the clock's ticks. ActionChipGrid places
 * ActionChips in columns and passes a clicked chip's action id to runAction. runAction runs the
 * action on the state's runner if its fingerprint is trusted, and otherwise hands the deck's
 * pending trust requests to the state. PresenterPanelController creates the panel on the first
 * sync(true), shows or hides it on later syncs, and turns a close of the panel into the state's
 * presenterPanelVisible becoming false.
 */
#include "presentation/presenter_panel.h"

#include "actions/action_trust.h"
#include "document/deck_document.h"
#include "model/bidi_text.h"
#include "model/slide_functions.h"
#include "presentation/presentation_state.h"
#include "presentation/presenter_button.h"
#include "resources/symbol_icons.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"
#include "ui/screen_fit.h"
#include "ui/section_caption.h"
#include "ui/theme_style.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace kestova {

namespace {

// Chip geometry in pixels: padding inside the capsule, the gap before the name and before each
// flag, and the sides of the state symbol and of a flag symbol; sizeHint, nameWidth and paintEvent
// all add up these same values, so they must change together or the name is cut or misplaced.
constexpr int chipPaddingX = 10;
constexpr int chipPaddingY = 5;
constexpr int chipSpacing = 5;
constexpr qreal chipStateSide = 10;
constexpr qreal chipFlagSide = 9;

// The one colour of every flag symbol (bolt and repeat) drawn after a chip's name, whatever the
// run state.
QColor boltColor()
{
    return QColor::fromRgbF(1.0f, 0.58f, 0.0f, 0.9f);
}

// Takes the font by value, so the caller's font stays upright and the italic copy is returned.
QFont italic(QFont font)
{
    font.setItalic(true);
    return font;
}

// A bar one pixel high across the panel.
class HairlineDivider : public QWidget
{
public:
    explicit HairlineDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), hairlineColor().resolved(this));
    }
};

// One symbol at a fixed size.
class SymbolView : public QWidget
{
public:
    // The widget's size is the side rounded up, while the symbol is painted in the exact square;
    // with a side of 11 both are 11 by 11.
    SymbolView(const QString &symbol, qreal side, QWidget *parent)
        : QWidget(parent), m_symbol(symbol), m_side(side)
    {
        setFixedSize(qCeil(side), qCeil(side));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintSymbol(painter, m_symbol, QRectF(0, 0, m_side, m_side),
                    secondaryTextColor().resolved(this));
    }

private:
    QString m_symbol;
    qreal m_side;
};

// Used for the current slide's heading and for the next-slide line alike, so both show the same
// placeholder.
QString slideTitle(const Slide &slide)
{
    return slide.title.isEmpty() ? PresenterPanel::tr("Untitled Slide") : slide.title;
}

} // namespace

PanelTimerText::PanelTimerText(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Monospaced, so a clock keeping its number of characters keeps its width as it counts.
    setFont(designFont(28, QFont::DemiBold, FontDesign::monospaced));
}

void PanelTimerText::setTextAndColor(const QString &text, const QColor &color)
{
    // refreshTimer calls this on every nowChanged tick; returning here spares a relayout and a
    // repaint whenever the clock and its colour are unchanged.
    if (text == this->text() && color == m_color)
        return;
    m_color = color;
    setText(text);
    updateGeometry();
    update();
}

QSize PanelTimerText::sizeHint() const
{
    // Exactly as wide as the text, so the header's stretch takes the rest; a longer clock changes
    // the hint, which is why setTextAndColor calls updateGeometry.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()), metrics.height()};
}

void PanelTimerText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(pressedOpacity(*this));
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Reports height-for-width, so the layout inside the scroll area gives the notes as much height as
// they need once wrapped to the available width.
WrappedText::WrappedText(const QFont &font, qreal lineSpacing, QWidget *parent)
    : QWidget(parent), m_lineSpacing(lineSpacing), m_font(font)
{
    m_document.setDocumentMargin(0);
    m_document.setDefaultFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedText::setText(const QString &text, const QColor &color, bool italic)
{
    m_text = text;
    m_color = color;
    QFont font = m_font;
    font.setItalic(italic);
    m_document.setDefaultFont(font);
    // Plain text, exactly as written: no markup is interpreted.
    m_document.setPlainText(text);
    // Each paragraph is its own block, so every block gets the extra spacing; with the panel's 6,
    // each wrapped line is followed by 6 more pixels.
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextBlockFormat format = block.blockFormat();
        format.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
        cursor.setBlockFormat(format);
    }
    updateGeometry();
    update();
}

int WrappedText::heightForWidth(int width) const
{
    // Lays the text out at the asked width and rounds the height up, so 300.2 pixels of text asks
    // for 301 and the last line is never clipped.
    m_document.setTextWidth(width);
    return qCeil(m_document.size().height());
}

QSize WrappedText::sizeHint() const
{
    // Before the widget has a width of its own, the hint measures the text at 200 pixels.
    return {200, heightForWidth(width() > 0 ? width() : 200)};
}

void WrappedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The last heightForWidth may have laid the text out at another width, so it is laid out again
    // at the real one before drawing.
    m_document.setTextWidth(width());
    QAbstractTextDocumentLayout::PaintContext context;
    // Plain text carries no colour of its own; it is drawn in the palette's Text role, set here to
    // the colour given with the text.
    context.palette.setColor(QPalette::Text, m_color);
    m_document.documentLayout()->draw(&painter, context);
}

OneLineText::OneLineText(QWidget *parent) : QWidget(parent)
{
    // The height is one line; the width can shrink to zero (see minimumSizeHint), and the text is
    // then elided rather than widening the footer.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void OneLineText::setText(const QString &text, const QColor &color, const QFont &font)
{
    m_text = text;
    m_color = color;
    setFont(font);
    updateGeometry();
    update();
}

QSize OneLineText::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

QSize OneLineText::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).height()};
}

void OneLineText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
}

ActionChip::ActionChip(const SlideAction &action, QWidget *parent)
    : QAbstractButton(parent), m_action(action), m_spinner(new QTimer(this))
{
    setFocusPolicy(Qt::NoFocus);
    setFont(systemFont(11, QFont::Medium));
    setToolTip(plainToolTip(displayName()));
    setAccessibleName(displayName());
    // The spinner steps 30 degrees every 80 ms: a full turn in 12 steps, 960 ms.
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerAngle = (m_spinnerAngle + 30) % 360;
        update();
    });
}

void ActionChip::setRunState(const ActionRunner::RunState &state)
{
    // Returning on an equal state keeps a running spinner from being restarted by repeated
    // refreshes.
    if (state == m_runState)
        return;
    m_runState = state;
    const bool running = state.kind == ActionRunner::RunState::Kind::running;
    // One run at a time from the panel.
    setEnabled(!running);
    if (running)
        m_spinner->start();
    else
        m_spinner->stop();
    update();
}

QString ActionChip::displayName() const
{
    // The same text serves as tooltip, accessible name and the drawn name; a chip with an empty
    // name shows a placeholder.
    return m_action.name.isEmpty() ? tr("Untitled action") : isolatedText(m_action.name);
}

// The symbols in drawing order: the state's symbol (none while running, where an arc is drawn
// instead), then the flags.
QStringList ActionChip::symbols() const
{
    QStringList result;
    switch (m_runState.kind) {
    case ActionRunner::RunState::Kind::idle:
        result << QStringLiteral("play.fill");
        break;
    case ActionRunner::RunState::Kind::running:
        break;
    case ActionRunner::RunState::Kind::success:
        result << QStringLiteral("checkmark");
        break;
    case ActionRunner::RunState::Kind::failure:
        result << QStringLiteral("xmark");
        break;
    }
    return result << flags();
}

QStringList ActionChip::flags() const
{
    // The repeat flag appears only together with the bolt, never alone, so an action that repeats
    // without running automatically has no flags.
    QStringList result;
    if (m_action.autoRun) {
        result << QStringLiteral("bolt.fill");
        if (m_action.repeats)
            result << QStringLiteral("repeat");
    }
    return result;
}

qreal ActionChip::nameWidth() const
{
    // The width left for the name once padding, the state symbol, its gap and the flags are taken
    // off; a 200-pixel chip with bolt and repeat leaves 200 - 20 - 10 - 5 - 28 = 137, and a chip
    // too narrow leaves 0, not a negative width.
    const qreal flagsWidth = flags().size() * (chipSpacing + chipFlagSide);
    return std::max<qreal>(0,
                           width() - 2 * chipPaddingX - chipStateSide - chipSpacing - flagsWidth);
}

QString ActionChip::shownName() const
{
    return QFontMetricsF(font()).elidedText(displayName(), Qt::ElideRight, nameWidth());
}

QSize ActionChip::sizeHint() const
{
    // Measured in fractions of a pixel: a width rounded down would cut the
    // name's last letters.
    const QFontMetricsF metrics(font());
    // A name 60.3 pixels wide with no flags needs 20 + 10 + 5 + 60.3 = 95.3, rounded up to 96; the
    // height is the padding plus the taller of a text line and the state symbol.
    qreal width =
        2 * chipPaddingX + chipStateSide + chipSpacing + metrics.horizontalAdvance(displayName());
    width += flags().size() * (chipSpacing + chipFlagSide);
    return {int(std::ceil(width)),
            2 * chipPaddingY + std::max(QFontMetrics(font()).height(), int(chipStateSide))};
}

void ActionChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pressed chip is drawn at 0.7 opacity as feedback.
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    QPainterPath capsule;
    // A radius of half the height gives the capsule fully round ends at any chip height.
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, subtleFillColor().resolved(this));

    qreal x = chipPaddingX;
    const qreal middle = height() / 2.0;
    const QRectF stateRect(x, middle - chipStateSide / 2, chipStateSide, chipStateSide);
    switch (m_runState.kind) {
    case ActionRunner::RunState::Kind::idle:
        paintSymbol(painter, u"play.fill", stateRect, tertiaryTextColor().resolved(this));
        break;
    case ActionRunner::RunState::Kind::running: {
        QPen pen(secondaryTextColor().resolved(this), 1.5, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // Qt measures arcs in sixteenths of a degree; a 270-degree arc whose start goes negative
        // as the angle grows turns clockwise, leaving a quarter gap that shows the motion.
        painter.drawArc(stateRect.adjusted(1, 1, -1, -1), -m_spinnerAngle * 16, 270 * 16);
        break;
    }
    case ActionRunner::RunState::Kind::success:
        // Success and failure use fixed colours, independent of the kit's colour tokens.
        paintSymbol(painter, u"checkmark", stateRect, QColor(0x34, 0xC7, 0x59));
        break;
    case ActionRunner::RunState::Kind::failure:
        paintSymbol(painter, u"xmark", stateRect, QColor(0xFF, 0x45, 0x3A));
        break;
    }
    x += chipStateSide + chipSpacing;

    const QString name = shownName();
    painter.setPen(primaryTextColor().resolved(this));
    painter.drawText(QRectF(x, 0, nameWidth(), height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    // x advances by the width of the name as elided, so the flags follow the name directly rather
    // than sitting at the chip's right edge.
    x += QFontMetricsF(font()).horizontalAdvance(name);
    for (const QString &flag : flags()) {
        x += chipSpacing;
        paintSymbol(painter, flag, QRectF(x, middle - chipFlagSide / 2, chipFlagSide, chipFlagSide),
                    boltColor());
        x += chipFlagSide;
    }
}

ActionChipGrid::ActionChipGrid(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ActionChipGrid::setActions(const QList<SlideAction> &actions)
{
    // An equal list keeps the existing chips with their run states and spinners; any difference
    // deletes every chip and builds new ones, which start idle until the caller sets their states.
    if (actions == m_actions)
        return;
    m_actions = actions;
    qDeleteAll(m_chips);
    m_chips.clear();
    for (const SlideAction &action : actions) {
        auto *chip = new ActionChip(action, this);
        // The id is captured by value, so a click names the action even after the list is
        // replaced.
        connect(chip, &QAbstractButton::clicked, this,
                [this, id = action.id] { emit chipClicked(id); });
        // The chips are placed by layoutChips, not by a layout manager, and a child created after
        // its parent is shown must be shown by hand.
        chip->show();
        m_chips.append(chip);
    }
    updateGeometry();
    layoutChips();
}

int ActionChipGrid::columnCount(int width) const
{
    // n columns fit when n columns of minimumColumnWidth plus the n - 1 gaps between them fit the
    // width, which is what dividing width + spacing by minimumColumnWidth + spacing counts; at
    // least one column is kept even when the width is too small.
    return std::max(1, (width + spacing) / (minimumColumnWidth + spacing));
}

int ActionChipGrid::heightForWidth(int width) const
{
    if (m_chips.isEmpty())
        return 0;
    // Rows round up: 5 chips in 2 columns take 3 rows. Every row is taken to be as high as the
    // first chip, since all chips share one font.
    const int rows = (int(m_chips.size()) + columnCount(width) - 1) / columnCount(width);
    const int chipHeight = m_chips.first()->sizeHint().height();
    return rows * chipHeight + (rows - 1) * spacing;
}

QSize ActionChipGrid::sizeHint() const
{
    // By preference the grid is as wide as two minimum columns and the gap between them.
    const int width = 2 * minimumColumnWidth + spacing;
    return {width, heightForWidth(width)};
}

QSize ActionChipGrid::minimumSizeHint() const
{
    return {minimumColumnWidth, heightForWidth(minimumColumnWidth)};
}

void ActionChipGrid::resizeEvent(QResizeEvent *)
{
    layoutChips();
}

void ActionChipGrid::layoutChips()
{
    const int columns = columnCount(width());
    // The columns share the width, none wider than the largest column;
    // what is left lies after the last column.
    const int columnWidth =
        std::clamp((width() - (columns - 1) * spacing) / columns, 1, maximumColumnWidth);
    for (int i = 0; i < m_chips.size(); ++i) {
        ActionChip *chip = m_chips.at(i);
        const QSize hint = chip->sizeHint();
        const int column = i % columns;
        const int row = i / columns;
        chip->setGeometry(column * (columnWidth + spacing), row * (hint.height() + spacing),
                          std::min(hint.width(), columnWidth), hint.height());
    }
}

PresenterPanel::PresenterPanel(PresentationState *state, DeckDocument *document,
                               QWidget *deckWindow)
    : QWidget(deckWindow, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                              Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint),
      m_state(state), m_document(document)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(tr("Presenter Display"));
    setFocusPolicy(Qt::NoFocus);
    // Always dark: every widget in it, the standard ones included, takes the
    // dark variants of the kit's colours.
    setPalette(kitPalette(true));
    setAutoFillBackground(true);
    resize(defaultSize);
    setMinimumSize(smallestSize);
    // Placed at the bottom left before it is first shown, and again each
    // time the window manager gives it another frame until the presenter
    // drags it: under load, a window manager may put the window elsewhere
    // while it frames it, and may tell of its frame in steps (first a
    // makeshift one, then the real one). A move by the title bar keeps the
    // frame, so the panel then stays where the presenter puts it.
    keepFramedInsideScreen(this, [this, atShow = true, placedWith = QMargins()]() mutable {
        // The first call only clears atShow, as the panel was placed before showing; later calls
        // re-place it once the frame is known and differs from the one last placed with, so a
        // makeshift frame and then the real one cause two placements and a repeated frame none.
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        if (!atShow && !m_movedByPresenter && !frame.isNull() && frame != placedWith) {
            placeAtBottomLeft();
            placedWith = frame;
        }
        atShow = false;
    });

    // The dark variant, matching the panel's always-dark palette.
    const QColor symbolColor = primaryTextColor().dark();
    m_timer = new PanelTimerText(this);
    m_reset = new PresenterButton(
        QStringLiteral("arrow.counterclockwise"),
        helpWithShortcut(QStringLiteral("Reset Web Page"), QKeySequence(Qt::CTRL | Qt::Key_R)),
        symbolColor, this);
    m_previous = new PresenterButton(QStringLiteral("chevron.left"),
                                     QStringLiteral("Previous Slide"), symbolColor, this);
    m_overview = new PresenterButton(QStringLiteral("square.grid.2x2"),
                                     QStringLiteral("Overview Grid"), symbolColor, this);
    m_next = new PresenterButton(QStringLiteral("chevron.right"), QStringLiteral("Next Slide"),
                                 symbolColor, this);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12 + 14, 16, 12);
    header->setSpacing(8);
    header->addWidget(m_timer);
    header->addStretch();
    auto *navigation = new QHBoxLayout;
    navigation->setSpacing(12);
    for (PresenterButton *button : {m_reset, m_previous, m_overview, m_next})
        navigation->addWidget(button);
    header->addLayout(navigation);

    // Created without a parent: setWidget below makes the scroll area its owner.
    m_slideInfo = new QWidget;
    auto *info = new QVBoxLayout(m_slideInfo);
    info->setContentsMargins(16, 12, 16, 12);
    info->setSpacing(16);
    m_title = new QLabel(m_slideInfo);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(systemFont(13, QFont::DemiBold));
    info->addWidget(m_title);
    m_profileBadge = new QWidget(m_slideInfo);
    auto *badge = new QHBoxLayout(m_profileBadge);
    badge->setContentsMargins(0, 0, 0, 0);
    badge->setSpacing(4);
    badge->addWidget(new SymbolView(QStringLiteral("person.crop.circle"), 11, m_profileBadge));
    m_profileName = new QLabel(m_profileBadge);
    m_profileName->setTextFormat(Qt::PlainText);
    m_profileName->setFont(systemFont(11));
    QPalette secondary = kitPalette(true);
    // The profile name is drawn in the dark secondary text colour, the rest of its palette being
    // the panel's.
    secondary.setColor(QPalette::WindowText, secondaryTextColor().dark());
    m_profileName->setPalette(secondary);
    badge->addWidget(m_profileName);
    badge->addStretch();
    info->addWidget(m_profileBadge);
    // Notes in an 18-point font with 6 extra pixels after each line.
    m_notes = new WrappedText(systemFont(18), 6, m_slideInfo);
    info->addWidget(m_notes);
    info->addStretch();

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only vertical scrolling: the info widget is resized to the viewport's width, so the title
    // and notes wrap to the panel's width instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(m_slideInfo);
    // Both backgrounds stay unfilled so the panel's dark background shows through the scroll area.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_slideInfo->setAutoFillBackground(false);

    m_actionsDivider = new HairlineDivider(this);
    m_actionsSection = new QWidget(this);
    auto *actions = new QVBoxLayout(m_actionsSection);
    actions->setContentsMargins(16, 12, 16, 12);
    actions->setSpacing(8);
    actions->addWidget(new SectionCaption(tr("Actions"), m_actionsSection));
    m_grid = new ActionChipGrid(m_actionsSection);
    actions->addWidget(m_grid);
    connect(m_grid, &ActionChipGrid::chipClicked, this, &PresenterPanel::runAction);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    footer->setSpacing(8);
    footer->addWidget(new SectionCaption(tr("Next"), this));
    m_nextLine = new OneLineText(this);
    // Stretch 1 gives the next slide's title all the footer's remaining width, where it is elided
    // if too long.
    footer->addWidget(m_nextLine, 1);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addLayout(header);
    root->addWidget(new HairlineDivider(this));
    root->addWidget(m_scroll, 1);
    root->addWidget(m_actionsDivider);
    root->addWidget(m_actionsSection);
    root->addWidget(new HairlineDivider(this));
    root->addLayout(footer);

    // The slides are read when a button is clicked, not when the panel is built, so the buttons
    // always act on the deck as it is then.
    const auto slides = [this] { return this->slides(); };
    connect(m_timer, &QAbstractButton::clicked, m_state, &PresentationState::toggleTimer);
    connect(m_reset, &QAbstractButton::clicked, this, [this, slides] {
        if (const std::optional<Slide> slide = m_state->currentSlide(slides()))
            m_state->liveWebViews().reload(*slide);
    });
    connect(m_previous, &QAbstractButton::clicked, this,
            [this, slides] { m_state->goBack(slides()); });
    connect(m_overview, &QAbstractButton::clicked, m_state, &PresentationState::toggleOverview);
    connect(m_next, &QAbstractButton::clicked, this,
            [this, slides] { m_state->advance(slides()); });

    // Slide changes, the editor opening or closing, and deck edits redraw everything; the timer
    // signals only redraw the clock.
    connect(m_state, &PresentationState::currentChanged, this, &PresenterPanel::refresh);
    connect(m_state, &PresentationState::editorOpenChanged, this, &PresenterPanel::refresh);
    connect(m_state, &PresentationState::timerStartChanged, this, &PresenterPanel::refreshTimer);
    connect(m_state, &PresentationState::nowChanged, this, &PresenterPanel::refreshTimer);
    if (m_document)
        connect(m_document, &DeckDocument::deckChanged, this, &PresenterPanel::refresh);
    // The window's one runner: a chip shows the outcome of automatic runs too.
    connect(&runner(), &ActionRunner::stateChanged, this, &PresenterPanel::refreshRunState);
    // Filled once before the panel is first shown.
    refresh();
}

QList<Slide> PresenterPanel::slides() const
{
    // An empty list once the document is gone.
    return m_document ? m_document->deck().slides : QList<Slide>();
}

std::unique_ptr<QSettings> PresenterPanel::settings() const
{
    // With no settings file set, the application's default settings; otherwise that INI file.
    if (m_settingsFile.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(m_settingsFile, QSettings::IniFormat);
}

ActionRunner &PresenterPanel::runner() const
{
    return m_state->autoRun().runner();
}

void PresenterPanel::refresh()
{
    // An empty deck when the document is gone, which leaves no current slide and hides the slide's
    // parts.
    const Deck deck = m_document ? m_document->deck() : Deck();
    const std::optional<Slide> slide = m_state->currentSlide(deck.slides);

    // The reset button appears only for a slide with a web page.
    m_reset->setVisible(slide && hasWebPage(*slide));
    // The overview grid is not shown while the editor is open: flipping it
    // there would open the next presentation on the grid.
    m_overview->setEnabled(!m_state->editorOpen());

    m_title->setVisible(slide.has_value());
    m_notes->setVisible(slide.has_value());
    std::optional<BrowserProfile> profile;
    if (slide) {
        m_title->setText(slideTitle(*slide));
        // Only slides with the web layout show a profile badge.
        if (slide->layout == SlideLayout::web)
            profile = browserProfile(deck, slide->browserProfileId);
        // Notes made only of spaces or line breaks count as none and show the italic placeholder.
        if (slide->notes.trimmed().isEmpty())
            m_notes->setText(tr("No presenter notes for this slide."), tertiaryTextColor().dark(),
                             true);
        else
            m_notes->setText(slide->notes, primaryTextColor().dark(), false);
    }
    m_profileBadge->setVisible(profile.has_value());
    if (profile)
        m_profileName->setText(profile->name.isEmpty() ? tr("Untitled profile") : profile->name);

    const bool hasActions = slide && !slide->actions.isEmpty();
    m_actionsDivider->setVisible(hasActions);
    m_actionsSection->setVisible(hasActions);
    // A slide without actions passes an empty list, which deletes the previous slide's chips.
    m_grid->setActions(hasActions ? slide->actions : QList<SlideAction>());
    // After setActions the chips may be new and idle, so each one takes the runner's state for its
    // action, such as a run still going.
    for (ActionChip *chip : m_grid->chips())
        chip->setRunState(runner().state(chip->action().id));

    const qint64 next = m_state->current() + 1;
    // With the deck's 5 slides and slide 4 current, next is 5, which is out of range, so the line
    // reads End of Deck; the range check also covers a current index outside the deck.
    if (next >= 0 && next < deck.slides.size())
        m_nextLine->setText(slideTitle(deck.slides.at(next)), primaryTextColor().dark(),
                            systemFont(12, QFont::Medium));
    else
        m_nextLine->setText(tr("End of Deck"), tertiaryTextColor().dark(),
                            italic(systemFont(12, QFont::Medium)));
    // A deck edit may change the target minutes, so the clock is redrawn too.
    refreshTimer();
}

void PresenterPanel::refreshTimer()
{
    const std::optional<qint64> target =
        m_document ? m_document->deck().targetMinutes : std::nullopt;
    // Stopped, the clock is secondary; running, it is primary, turning to the warning colour at
    // 120 seconds left or less and to the overtime colour below zero. With a 20-minute target and
    // 1085 seconds gone, 115 are left and it warns.
    QColor color = secondaryTextColor().dark();
    if (m_state->timerStart()) {
        color = primaryTextColor().dark();
        if (target) {
            // In floating point, so that no talk length can overflow.
            const double left = double(*target) * 60 - m_state->elapsedSeconds();
            if (left < 0)
                color = timerOvertimeColor().dark();
            else if (left <= 120)
                color = timerWarningColor().dark();
        }
    }
    m_timer->setTextAndColor(m_state->timerText(target), color);
    const QString help = target ? tr("Time left of %1 min — click to toggle timer").arg(*target)
                                : tr("Click to toggle timer");
    // This runs on every tick; the tooltip and description are rewritten only when the text
    // changes.
    if (m_timer->accessibleDescription() != help) {
        m_timer->setToolTip(plainToolTip(help));
        m_timer->setAccessibleDescription(help);
    }
}

void PresenterPanel::refreshRunState(const QUuid &actionId)
{
    // Only chips of the current slide are updated; a state change for any other action matches no
    // chip and is ignored.
    for (ActionChip *chip : m_grid->chips()) {
        if (chip->action().id == actionId)
            chip->setRunState(runner().state(actionId));
    }
}

void PresenterPanel::runAction(const QUuid &actionId)
{
    if (!m_document)
        return;
    // The slide and action as they are at the moment of the click.
    const Deck &deck = m_document->deck();
    const std::optional<Slide> slide = m_state->currentSlide(deck.slides);
    if (!slide)
        return;
    // The action is looked up by id in the current slide; if the slide changed between the click
    // and this call and no longer holds it, nothing runs.
    const auto action = std::find_if(slide->actions.cbegin(), slide->actions.cend(),
                                     [&](const SlideAction &a) { return a.id == actionId; });
    if (action == slide->actions.cend())
        return;
    // Settings are read anew at each click, so a trust granted since the last click counts.
    const std::unique_ptr<QSettings> settings = this->settings();
    // An action with no fingerprint is never treated as trusted and goes to the trust request.
    const std::optional<QString> fingerprint = ActionTrust::fingerprint(*action, *slide);
    if (fingerprint && ActionTrust::trustedFingerprints(*settings).contains(*fingerprint)) {
        runner().run(*action, *slide, &m_state->liveWebViews());
        return;
    }
    // Asks about every untrusted action of the deck, also after the
    // presenter declined once; the clicked one runs on a later click.
    m_state->setActionsAwaitingTrust(ActionTrust::pendingRequests(deck, *settings));
}

void PresenterPanel::placeAtBottomLeft()
{
    // On the deck window's screen, wherever the primary screen is.
    QWidget *deckWindow = parentWidget();
    if (!deckWindow || !deckWindow->screen())
        return;
    // Without a native window the panel has never been shown, and its frame is not known yet.
    const bool hasNativeWindow = windowHandle() != nullptr;
    // Before the panel first shows, the window manager has not framed it:
    // its frame is guessed, so that the frame it first shows in lies inside
    // the area already.
    const QMargins guess = hasNativeWindow ? QMargins() : expectedFrameMargins(this);
    setScreen(deckWindow->screen());
    const QRect area = availableArea(deckWindow);
    // The frame is put at the bottom left of the deck window's available area and then passed
    // through fitRect against that area.
    QRect frame = hasNativeWindow ? frameGeometry() : geometry().marginsAdded(guess);
    frame.moveBottomLeft(area.bottomLeft());
    frame = fitRect(frame, area);
    if (hasNativeWindow)
        move(frame.topLeft());
    else
        // The window manager then keeps the panel itself where it is put,
        // as it does after every later move, and draws the frame around it.
        setGeometry(frame.marginsRemoved(guess));
}

void PresenterPanel::closeEvent(QCloseEvent *event)
{
    // The base handling runs first; the controller reacts to closed only on a later pass of the
    // event loop.
    QWidget::closeEvent(event);
    emit closed();
}

void PresenterPanel::mousePressEvent(QMouseEvent *event)
{
    // Only a left press is remembered, in screen coordinates, so the distance stays right even if
    // the window moves.
    if (event->button() == Qt::LeftButton)
        m_pressedAt = event->globalPosition().toPoint();
    QWidget::mousePressEvent(event);
}

void PresenterPanel::mouseMoveEvent(QMouseEvent *event)
{
    // The background moves the window, as a title bar does, but only once
    // the pointer is dragged: a window manager keeps the keyboard for itself
    // while it moves a window, and a click, already over when the move
    // begins, would leave the talk's keys with it until the next click.
    if (m_pressedAt && event->buttons().testFlag(Qt::LeftButton) && windowHandle() &&
        (event->globalPosition().toPoint() - *m_pressedAt).manhattanLength() >=
            QApplication::startDragDistance()) {
        // Clearing the press starts at most one system move per press; m_movedByPresenter stops
        // any later automatic re-placement.
        m_pressedAt.reset();
        m_movedByPresenter = true;
        windowHandle()->startSystemMove();
    }
    QWidget::mouseMoveEvent(event);
}

void PresenterPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // A release before the drag distance was reached leaves the press as a plain click.
    m_pressedAt.reset();
    QWidget::mouseReleaseEvent(event);
}

// Parented to the deck window, so it is destroyed with that window.
PresenterPanelController::PresenterPanelController(PresentationState *state, DeckDocument *document,
                                                   QWidget *deckWindow)
    : QObject(deckWindow), m_state(state), m_document(document), m_deckWindow(deckWindow)
{}

void PresenterPanelController::sync(bool visible)
{
    // After tearDown no sync creates or shows a panel again.
    if (m_tornDown)
        return;
    if (visible) {
        // The panel is created only at the first visible sync and is kept afterwards, so a later
        // show finds it where it was left.
        if (!m_panel && m_state && m_deckWindow) {
            m_panel = new PresenterPanel(m_state, m_document, m_deckWindow);
            m_panel->placeAtBottomLeft();
            // Held weakly, since the state may be destroyed before the deferred call runs.
            QPointer<PresentationState> state = m_state;
            // After the close has been handled, and only while the state
            // still exists.
            m_closeObserver = connect(m_panel, &PresenterPanel::closed, this, [state] {
                // The state is also the context of the deferred call, so the call is dropped if
                // the state is destroyed first.
                QTimer::singleShot(0, state, [state] {
                    if (state)
                        state->setPresenterPanelVisible(false);
                });
            });
        }
        if (m_panel) {
            m_panel->show();
            m_panel->raise();
        }
    } else if (m_panel) {
        // Hidden, not destroyed: its position and contents remain for the next show.
        m_panel->hide();
    }
}

void PresenterPanelController::tearDown()
{
    m_tornDown = true;
    // Disconnected first, so the close below does not set presenterPanelVisible to false as a
    // close by the presenter would.
    disconnect(m_closeObserver);
    m_closeObserver = {};
    if (m_panel) {
        m_panel->close();
        delete m_panel;
    }
}

} // namespace kestova
