/*
 * Lets the deck's target talk length be chosen from a popover list and writes the choice with
 * DeckDocument::editDeck. The button's title and subtitle are rebuilt on every
 * DeckDocument::changed. Each opening of the popover builds a fresh list from the deck's current
 * target and checks the row equal to it.
 */
#include "talk_length_picker.h"

#include "document/deck_document.h"
#include "inspector/inspector_popover.h"
#include "ui/inspector_rows.h"

#include <QVBoxLayout>

#include <algorithm>

namespace kestova {

namespace {

// Preset lengths in minutes, in ascending order, so talkLengthOptions needs only one sort after
// appending a custom length.
const QList<qint64> presetLengths = {5, 10, 15, 20, 25, 30, 45, 60, 90};

QString summarySubtitle(std::optional<qint64> target)
{
    return target ? QObject::tr("Presenter timer counts down")
                  : QObject::tr("Presenter timer counts up");
}

} // namespace

QString talkLengthLabel(std::optional<qint64> minutes)
{
    // Unlike "No target", the minutes label is built with QStringLiteral and does not pass through
    // tr.
    return minutes ? QStringLiteral("%1 minutes").arg(*minutes) : QObject::tr("No target");
}

QList<qint64> talkLengthOptions(std::optional<qint64> target)
{
    QList<qint64> options = presetLengths;
    // With a target of 40, the list becomes 5…30, 40, 45…; when there is no target, or it is
    // already a preset, the presets come back unchanged.
    if (target && !options.contains(*target)) {
        options.append(*target);
        std::sort(options.begin(), options.end());
    }
    return options;
}

TalkLengthPicker::TalkLengthPicker(DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document),
      m_button(new InspectorMenuRow(QStringLiteral("timer"), QString(), QString()))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_button);
    m_button->setAccessibleName(tr("Talk Length"));
    connect(m_button, &QAbstractButton::clicked, this, &TalkLengthPicker::openPicker);
    connect(m_document, &DeckDocument::changed, this, &TalkLengthPicker::refresh);
    refresh();
}

bool TalkLengthPicker::isPickerOpen() const
{
    return m_popover && m_popover->isVisible();
}

void TalkLengthPicker::openPicker()
{
    // A second click while the popover is open does not build another list.
    if (isPickerOpen())
        return;
    const std::optional<qint64> target = m_document->deck().targetMinutes;
    auto *popover = new InspectorPopover(popoverWidth, this);
    const auto addOption = [this, popover, target](std::optional<qint64> value) {
        // A nullopt value equals a nullopt target, so "No target" is the checked row when the deck
        // has none.
        InspectorOptionRow *row = popover->addOption(value == target, talkLengthLabel(value));
        connect(row, &QAbstractButton::clicked, this, [this, value] { setTargetMinutes(value); });
    };
    addOption(std::nullopt);
    popover->addSeparator();
    for (const qint64 minutes : talkLengthOptions(target))
        addOption(minutes);
    // QPointer clears itself when the popover is destroyed, which is why isPickerOpen and options
    // test it first.
    m_popover = popover;
    popover->popUp(m_button);
}

QList<InspectorOptionRow *> TalkLengthPicker::options() const
{
    return m_popover ? m_popover->findChildren<InspectorOptionRow *>()
                     : QList<InspectorOptionRow *>();
}

void TalkLengthPicker::setTargetMinutes(std::optional<qint64> minutes)
{
    m_document->editDeck([minutes](Deck &deck) { deck.targetMinutes = minutes; },
                         tr("Change Talk Length"));
    // Closes whether or not the edit changed anything; the button itself updates through the
    // changed signal.
    if (m_popover)
        m_popover->close();
}

void TalkLengthPicker::refresh()
{
    const std::optional<qint64> target = m_document->deck().targetMinutes;
    m_button->setTitle(talkLengthLabel(target));
    m_button->setSubtitle(summarySubtitle(target));
}

} // namespace kestova
