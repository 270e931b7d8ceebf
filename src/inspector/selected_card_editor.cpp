/*
 * Builds the editor for one selected card on a slide: an accent row with a reset chip and a colour
 * well, a fill switch, and a remove button. setCard keeps a copy of the slide and the card's
 * identifier, and the controls are filled from that copy. Every write goes through editCard or
 * removeCard. Each hands the document a change that looks the card up by identifier inside the
 * slide as the document holds it. Signals from the switch and the well put their writes off by one
 * event-loop turn and take the identifier at signal time, so a later setCard cannot send them to
 * another card.
 */
#include "selected_card_editor.h"

#include "document/deck_document.h"
#include "inspector/color_well.h"
#include "ui/inspector_rows.h"
#include "model/colors.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kestova {

namespace {

// "Reset": a small capsule chip.
class ResetChip : public QAbstractButton
{
public:
    ResetChip()
    {
        setText(SelectedCardEditor::tr("Reset"));
        setCursor(Qt::PointingHandCursor);
        setFont(systemFont(11));
    }

    // Pads the text by 8 on each side and by 4 above and below; text 30 pixels wide gives a chip
    // 46 wide.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(subtleFillColor().resolved(this));
        // A corner radius of half the height turns the rectangle into a capsule with round ends.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(primaryTextColor().resolved(this));
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (showsFocusRing(this))
            paintFocusRing(painter, this, rect(), 5);
    }
};

class RemoveCardButton : public QAbstractButton
{
public:
    RemoveCardButton()
        : m_label(new InspectorIconLabel(QStringLiteral("trash"),
                                         SelectedCardEditor::tr("Remove card"), this))
    {
        setText(SelectedCardEditor::tr("Remove card"));
        setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(m_label);
        line->addStretch();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The label's colour is resolved from the token on each paint, so a change in the token's
        // resolved colour reaches the label at the next repaint.
        m_label->setColor(tertiaryTextColor().resolved(this));
        if (showsFocusRing(this)) {
            QPainter painter(this);
            paintFocusRing(painter, this, rect(), 5);
        }
    }

private:
    InspectorIconLabel *m_label;
};

} // namespace

SelectedCardEditor::SelectedCardEditor(DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document), m_reset(new ResetChip), m_well(new ColorWell),
      m_fill(new InspectorToggleRow(tr("Fill card"))), m_remove(new RemoveCardButton)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *colourRow = new QWidget;
    colourRow->setMinimumHeight(24);
    auto *colourLine = new QHBoxLayout(colourRow);
    colourLine->setContentsMargins(0, 4, 0, 4);
    auto *accent = new QLabel(tr("Accent"));
    accent->setFont(systemFont(12));
    colourLine->addWidget(accent);
    colourLine->addStretch();
    colourLine->addWidget(m_reset);
    m_well->setFixedSize(28, 17);
    colourLine->addWidget(m_well);
    column->addWidget(colourRow);

    m_fill->setContentsMargins(0, 4, 0, 4);
    m_fill->setMinimumHeight(24);
    column->addWidget(m_fill);
    column->addWidget(new InspectorDivider(0));
    column->addWidget(m_remove);

    // Reset writes no colour at all, so wellColor falls back to the deck's accent; it writes at
    // once, for the card shown at click time.
    connect(m_reset, &QAbstractButton::clicked, this, [this] { setCardFill(std::nullopt); });
    connect(m_fill, &InspectorToggleRow::toggled, this, [this](bool on) {
        // The write runs on the next turn, still for the card shown now.
        const QUuid cardId = m_cardId;
        QTimer::singleShot(0, this, [this, cardId, on] { writeFilled(cardId, on); });
    });
    connect(m_well, &ColorWell::colorPicked, this, [this](const QString &hex) {
        // The write runs on the next turn, still for the card picked for.
        const QUuid cardId = m_cardId;
        // The well's opening key goes in as the merge key, so colours picked under one opening key
        // merge into a single undo step.
        QTimer::singleShot(0, this, [this, cardId, hex, opening = m_well->openingKey()] {
            writeFill(cardId, hex, opening);
        });
    });
    connect(m_remove, &QAbstractButton::clicked, this, &SelectedCardEditor::removeCard);
}

void SelectedCardEditor::setCard(const Slide &slide, const QUuid &cardId)
{
    m_slide = slide;
    m_cardId = cardId;
    const SlideLink *shown = card();
    // The chip shows only when the card has a colour of its own; a card missing from the slide
    // hides it and turns the switch off.
    m_reset->setVisible(shown && shown->fillHex.has_value());
    m_fill->setOn(shown && shown->filled);
    // Another card or slide takes the colour panel away from the well.
    m_well->setSubject(slide.id.toString() + cardId.toString());
    m_well->setColor(wellColor());
}

const SlideLink *SelectedCardEditor::card() const
{
    // Reads the stored copy, not the document, so it reflects the slide last passed to setCard; it
    // returns the first match, or null when none matches.
    for (const SlideLink &link : m_slide.links) {
        if (link.id == m_cardId)
            return &link;
    }
    return nullptr;
}

QColor SelectedCardEditor::wellColor() const
{
    const SlideLink *shown = card();
    // A stored hex that hexRGBComponents cannot read falls through to the deck accent, the same as
    // no colour at all.
    if (shown && shown->fillHex) {
        if (const auto rgb = hexRGBComponents(*shown->fillHex))
            return QColor::fromRgbF(float(rgb->red), float(rgb->green), float(rgb->blue));
    }
    return accentColor(m_document->deck(), primaryTextColor().resolved(this));
}

bool SelectedCardEditor::editCard(const QUuid &cardId, const QString &actionName,
                                  const std::function<void(SlideLink &)> &change,
                                  const QString &mergeKey)
{
    // Targets the slide last shown; when no link matches the identifier, the change is never
    // called.
    return m_document->editSlide(
        m_slide.id,
        [&](Slide &slide) {
            // The first card with the identifier, wherever it stands now.
            for (SlideLink &link : slide.links) {
                // Only the first link with the identifier is changed; any later duplicates are
                // left alone.
                if (link.id == cardId) {
                    change(link);
                    return;
                }
            }
        },
        actionName, mergeKey);
}

bool SelectedCardEditor::setCardFill(const std::optional<QString> &hex)
{
    // Uses the current card and no merge key, so each call is its own undo step.
    return writeFill(m_cardId, hex);
}

bool SelectedCardEditor::setCardFilled(bool filled)
{
    return writeFilled(m_cardId, filled);
}

bool SelectedCardEditor::writeFill(const QUuid &cardId, const std::optional<QString> &hex,
                                   const QString &mergeKey)
{
    return editCard(
        cardId, tr("Change Card Colour"), [&hex](SlideLink &link) { link.fillHex = hex; },
        mergeKey);
}

bool SelectedCardEditor::writeFilled(const QUuid &cardId, bool filled)
{
    return editCard(cardId, tr("Change Card Fill"),
                    [filled](SlideLink &link) { link.filled = filled; });
}

bool SelectedCardEditor::removeCard()
{
    // Copied before the signal, since a handler of removing may call setCard and change m_cardId;
    // the edit still removes the card that was asked for.
    const QUuid cardId = m_cardId;
    emit removing(cardId);
    return m_document->editSlide(
        m_slide.id,
        [&cardId](Slide &slide) {
            // Walks by index so the first match can be removed by position; a missing card leaves
            // the links unchanged.
            for (qsizetype i = 0; i < slide.links.size(); ++i) {
                if (slide.links.at(i).id == cardId) {
                    slide.links.removeAt(i);
                    return;
                }
            }
        },
        tr("Remove Card"));
}

} // namespace kestova
