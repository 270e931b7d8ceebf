/*
 * Runs WebSlideChecker over the deck's slides and shows the results in a window-modal dialog, one
 * clickable row per checked slide. showEvent() starts the first run once. The checker's
 * entriesChanged rebuilds every row, entryChanged refreshes one row by its index, and
 * isRunningChanged refreshes the footer's summary and the Check Again button. Each row shows a
 * spinner until its outcome arrives, then a coloured status icon and a message. The list's height
 * follows its content but is capped by the room on screen. Clicking a row moves the presentation
 * to that slide and accepts the dialog, and every way the dialog hides cancels the run.
 */
#include "sheets/web_check_sheet.h"

#include "document/deck_document.h"
#include "document/deck_package.h"
#include "model/bidi_text.h"
#include "model/slide_functions.h"
#include "presentation/presentation_state.h"
#include "sheets/action_form_kit.h"
#include "ui/button_styles.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"
#include "ui/screen_fit.h"
#include "ui/symbol_tile.h"
#include "web/web_pane.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestova {

namespace {

// This size is used both for the status icon and for the fixed width of the status column.
constexpr int statusIconSize = 16;

// The free functions translate under the sheet's own context, so they share its translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("kestova::WebCheckSheet", text);
}

// The line is a 1-pixel widget that fills its background through the Window palette role.
QWidget *hairline(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, hairlineColor().resolved(parent));
    line->setPalette(palette);
    return line;
}

QLabel *plainLabel(const QFont &font, const ColorToken &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // Inside a row, which is a button, a label would take the button's text
    // colour.
    label->setForegroundRole(QPalette::WindowText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.resolved(parent));
    label->setPalette(palette);
    return label;
}

} // namespace

// Example: with three entries, one of them failed and no run going, the summary reads "1 of 3 need
// attention". While a run is going, only the count is shown.
QString webCheckSummary(const QList<WebSlideChecker::Entry> &entries, bool running)
{
    const qsizetype count = entries.size();
    if (running) {
        return count == 1 ? tr("Checking %1 web slide\u2026").arg(count)
                          : tr("Checking %1 web slides\u2026").arg(count);
    }
    const auto attention = std::count_if(entries.cbegin(), entries.cend(), [](const auto &entry) {
        return entry.outcome != WebCheckOutcome::ok();
    });
    if (attention == 0) {
        return count == 1 ? tr("All %1 web slide loaded").arg(count)
                          : tr("All %1 web slides loaded").arg(count);
    }
    return tr("%1 of %2 need attention").arg(attention).arg(count);
}

QString webCheckRowHeading(const WebSlideChecker::Entry &entry)
{
    // The zero-based index is shown plus one and padded to two digits, so index 4 titled "Login"
    // gives "05  Login". The title is isolated for bidirectional text.
    const QString title = entry.title.isEmpty() ? tr("Untitled") : isolatedText(entry.title);
    return QString::asprintf("%02lld", static_cast<long long>(entry.index + 1)) +
           QStringLiteral("  ") + title;
}

QString webCheckRowMessage(const WebSlideChecker::Entry &entry, const QString &packagePlace)
{
    // A non-ok outcome shows its own text. An ok or still pending entry shows its page's loading
    // caption, or nothing when it has no URL.
    if (entry.outcome && entry.outcome->kind != WebCheckOutcome::Kind::ok)
        return entry.outcome->text;
    // The page named as the slide names it while it loads.
    return entry.url ? WebPane::loadingCaption(*entry.url, packagePlace) : QString();
}

WebCheckSpinner::WebCheckSpinner(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    // A 50 ms tick that turns the arc 30 degrees gives a full turn every 12 ticks, which is 600
    // ms.
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void WebCheckSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPen track(hairlineColor().resolved(this), 2);
    painter.setPen(track);
    painter.drawEllipse(circle);
    QPen arc(secondaryTextColor().resolved(this), 2, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    // drawArc takes sixteenths of a degree, and a negative start angle moves the 100-degree arc
    // clockwise as m_angle grows.
    painter.drawArc(circle, -m_angle * 16, 100 * 16);
}

void WebCheckSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer runs only while the spinner is visible, so hidden spinners do not repaint.
    m_timer.start();
}

void WebCheckSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

WebCheckRow::WebCheckRow(const WebSlideChecker::Entry &entry, const QString &packagePlace,
                         QWidget *parent)
    : QAbstractButton(parent), m_packagePlace(packagePlace), m_spinner(new WebCheckSpinner(this)),
      m_icon(new QLabel(this)), m_heading(plainLabel(labelFont(), primaryTextColor(), this)),
      m_message(plainLabel(captionFont(), secondaryTextColor(), this))
{
    // Return belongs to the sheet's default button.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(ActionFormRow::minimumRowHeight);
    m_icon->setFixedSize(statusIconSize, statusIconSize);
    m_heading->setMinimumWidth(0);
    // The Ignored horizontal policy keeps a long heading from widening the row; updateHeading()
    // elides the text to fit instead.
    m_heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_message->setWordWrap(true);
    // The message may wrap, but it is held to two lines of height.
    m_message->setMaximumHeight(2 * m_message->fontMetrics().lineSpacing());

    // The spinner and the icon share one fixed-width column, and setEntry() shows only one of them
    // at a time.
    auto *status = new QWidget(this);
    status->setFixedWidth(statusIconSize);
    auto *statusStack = new QVBoxLayout(status);
    statusStack->setContentsMargins(0, 0, 0, 0);
    statusStack->addWidget(m_spinner);
    statusStack->addWidget(m_icon);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(m_heading);
    text->addWidget(m_message);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(12);
    layout->addWidget(status, 0, Qt::AlignVCenter);
    layout->addLayout(text, 1);
    setEntry(entry);
}

void WebCheckRow::setEntry(const WebSlideChecker::Entry &entry)
{
    m_entry = entry;
    setToolTip(tr("Go to slide %1").arg(entry.index + 1));
    // The symbol stays empty while there is no outcome, which is what shows the spinner instead of
    // the icon.
    m_symbol.clear();
    QColor color;
    if (entry.outcome) {
        switch (entry.outcome->kind) {
        case WebCheckOutcome::Kind::ok:
            m_symbol = QStringLiteral("checkmark.circle.fill");
            color = successColor().resolved(this);
            break;
        case WebCheckOutcome::Kind::redirected:
            m_symbol = QStringLiteral("exclamationmark.circle.fill");
            color = timerWarningColor().resolved(this);
            break;
        case WebCheckOutcome::Kind::failed:
            m_symbol = QStringLiteral("xmark.circle.fill");
            color = timerOvertimeColor().resolved(this);
            break;
        }
    }
    m_spinner->setVisible(m_symbol.isEmpty());
    m_icon->setVisible(!m_symbol.isEmpty());
    if (!m_symbol.isEmpty())
        m_icon->setPixmap(actionSymbolIcon(m_symbol, color, statusIconSize)
                              .pixmap(statusIconSize, statusIconSize));
    m_message->setText(webCheckRowMessage(entry, m_packagePlace));
    // The heading is recomputed because the entry's title may have changed.
    updateHeading();
}

void WebCheckRow::paintEvent(QPaintEvent *)
{
    // No chrome: the card behind the row is its background.
}

void WebCheckRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Each change of width elides the heading again to fit the new space.
    updateHeading();
}

void WebCheckRow::updateHeading()
{
    // One line: a long title is cut, not wrapped.
    const QString full = webCheckRowHeading(m_entry);
    // The width is held to at least 1 for the case where the label has not yet been laid out.
    m_heading->setText(
        m_heading->fontMetrics().elidedText(full, Qt::ElideRight, qMax(m_heading->width(), 1)));
}

WebCheckSheet::WebCheckSheet(DeckDocument &document, PresentationState &state,
                             WebProfileStore &store, QWidget *parent)
    : QDialog(parent), m_document(&document), m_state(&state), m_checker(store),
      m_card(new ActionFormCard), m_listContent(new QWidget), m_list(new QScrollArea(this)),
      m_summary(plainLabel(captionFont(), secondaryTextColor(), this)),
      m_checkAgain(new QPushButton(tr("Check Again"), this)),
      m_done(new QPushButton(tr("Done"), this))
{
    setWindowTitle(tr("Check Web Slides"));
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, surfaceColor().resolved(this));
    setPalette(surface);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 20, 16);
    headerRow->setSpacing(12);
    headerRow->addWidget(new SymbolTile(QStringLiteral("checklist"), 30, header));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *title = plainLabel(headingFont(), primaryTextColor(), header);
    title->setText(tr("Check Web Slides"));
    QLabel *subtitle = plainLabel(captionFont(), secondaryTextColor(), header);
    subtitle->setText(tr("Loads each page off-screen in the slide\u2019s own browser profile."));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    headerRow->addLayout(titles);
    headerRow->addStretch();

    auto *contentLayout = new QVBoxLayout(m_listContent);
    contentLayout->setContentsMargins(20, 20, 20, 20);
    contentLayout->addWidget(m_card);
    // The content follows the viewport's width and horizontal scrolling is off, so rows never
    // scroll sideways within the fixed sheetWidth.
    m_list->setWidget(m_listContent);
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFixedWidth(sheetWidth);
    m_list->viewport()->setAutoFillBackground(false);
    showFocusRingAround(m_list);
    m_listContent->setAutoFillBackground(false);

    auto *footer = new QWidget(this);
    footer->setAutoFillBackground(true);
    QPalette sunken = footer->palette();
    sunken.setColor(QPalette::Window, subtleFillColor().resolved(this));
    footer->setPalette(sunken);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 12, 20, 12);
    footerRow->setSpacing(12);
    footerRow->addWidget(m_summary);
    footerRow->addStretch();
    footerRow->addWidget(m_checkAgain);
    footerRow->addWidget(m_done);
    SecondaryButtonStyle::apply(m_checkAgain);
    PrimaryButtonStyle::apply(m_done);
    m_checkAgain->setAutoDefault(false);
    m_done->setDefault(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // SetFixedSize makes the dialog take its layout's size hint, so the list height set in
    // updateListHeight() decides how tall the dialog is.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(header);
    column->addWidget(hairline(this));
    column->addWidget(m_list);
    column->addWidget(hairline(this));
    column->addWidget(footer);

    // The list gives up height where the screen is short, so that the foot
    // with its buttons stays in reach.
    keepFramedInsideScreen(this, [this] {
        updateListHeight();
        // Activating the layout at once resizes the dialog to the new list height.
        layout()->activate();
    });

    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    // The button runs over the current slides; updateFooter() keeps it disabled while a run is
    // going.
    connect(m_checkAgain, &QPushButton::clicked, this, [this] {
        if (m_document)
            m_checker.run(m_document->deck().slides);
    });
    connect(&m_checker, &WebSlideChecker::entriesChanged, this, &WebCheckSheet::rebuildRows);
    connect(&m_checker, &WebSlideChecker::entryChanged, this, &WebCheckSheet::updateRow);
    connect(&m_checker, &WebSlideChecker::isRunningChanged, this, &WebCheckSheet::updateFooter);
    rebuildRows();
}

void WebCheckSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_started makes the automatic run happen only on the first show.
    if (m_started || !m_document)
        return;
    m_started = true;
    m_checker.run(m_document->deck().slides);
    // Placed again now that it holds a row for each web slide: placed as it
    // was while empty, it would grow past the foot of the screen.
    layout()->activate();
    // Centres the dialog again over its parent at its new size.
    adjustPosition(parentWidget());
}

void WebCheckSheet::hideEvent(QHideEvent *event)
{
    // Every way out ends here: Done, Escape, a row click, the window closing.
    m_checker.cancel();
    QDialog::hideEvent(event);
}

void WebCheckSheet::rebuildRows()
{
    // Deletes every direct child widget of the card, both rows and dividers, and empties m_rows so
    // no deleted row is left in the list.
    qDeleteAll(m_card->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    m_rows.clear();
    // The rows name the package's pages as the slides do.
    const QString packagePlace = m_document && !m_document->path().isEmpty()
                                     ? canonicalPlace(m_document->path())
                                     : QString();
    for (const WebSlideChecker::Entry &entry : m_checker.entries()) {
        // Dividers go only between rows, so n rows get n - 1 dividers.
        if (!m_rows.isEmpty()) {
            auto *divider = new ActionFormDivider(m_card);
            m_card->addWidget(divider);
            divider->show();
        }
        auto *row = new WebCheckRow(entry, packagePlace, m_card);
        // The row's entry is read when it is clicked, so a later setEntry() is taken into account.
        connect(row, &QAbstractButton::clicked, this, [this, row] { goToSlide(row->entry()); });
        m_card->addWidget(row);
        // Shown now, so that the list is measured with it at once.
        row->show();
        m_rows.append(row);
    }
    updateFooter();
    updateListHeight();
}

void WebCheckSheet::updateRow(qsizetype row)
{
    // The index refers to the checker's entries, which match m_rows because rebuildRows() creates
    // one row per entry in the same order.
    m_rows.at(row)->setEntry(m_checker.entries().at(row));
    updateFooter();
    updateListHeight();
}

void WebCheckSheet::updateFooter()
{
    m_summary->setText(webCheckSummary(m_checker.entries(), m_checker.isRunning()));
    m_checkAgain->setEnabled(!m_checker.isRunning());
}

void WebCheckSheet::updateListHeight()
{
    // The layout is activated before its hint is read, so rows that were just added or changed are
    // counted.
    m_listContent->layout()->activate();
    const int contentHeight = m_listContent->layout()->sizeHint().height();
    // Example: with content of 300 and a limit of 500, the list is 300 high with no scroll bar.
    // With content of 700, it is 500 high and the vertical scroll bar is always shown.
    const int limit =
        std::clamp(roomForScrollingPart(this, m_list->height()), smallestListHeight, maxListHeight);
    m_list->setFixedHeight(qMin(contentHeight, limit));
    m_list->setVerticalScrollBarPolicy(contentHeight > limit ? Qt::ScrollBarAlwaysOn
                                                             : Qt::ScrollBarAlwaysOff);
}

void WebCheckSheet::goToSlide(const WebSlideChecker::Entry &entry)
{
    if (m_document && m_state) {
        const QList<Slide> &slides = m_document->deck().slides;
        // The slide may have moved since the run began; gone, its old
        // position is kept within the deck.
        const auto found =
            std::find_if(slides.cbegin(), slides.cend(),
                         [&entry](const Slide &slide) { return slide.id == entry.id; });
        // Example: entry index 7, whose slide is gone, in a deck now holding 5 slides gives target
        // 4; an empty deck gives 0.
        const qint64 target =
            found != slides.cend()
                ? qint64(found - slides.cbegin())
                : std::clamp<qint64>(entry.index, 0, std::max<qint64>(slides.size() - 1, 0));
        if (target != m_state->current())
            m_state->goTo(target, false);
    }
    // The dialog is accepted even without a document or state, and hideEvent() then cancels the
    // run.
    accept();
}

} // namespace kestova
