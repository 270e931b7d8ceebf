/*
 * Holds the stage's shared display state: theme, deck title, reveal state, deck accent, a jump
 * callback and a link selection pair. Each value setter emits its own change signal only when the
 * value really changes; the two callback setters always emit and substitute do-nothing callbacks
 * for empty ones, so readers can call them without checks.
 */
#include "stage_context.h"

#include "model/colors.h"

namespace kestova {

namespace {

template <typename T>
void assign(StageContext *context, T &field, const T &value, void (StageContext::*changed)())
{
    // Equal values are skipped, so repeated refreshes with the same data emit nothing.
    if (field == value)
        return;
    field = value;
    (context->*changed)();
}

StageContext::LinkSelection noLinkSelection()
{
    // A selection that reads as none and ignores writes.
    return {[] { return std::optional<QUuid>(); }, [](const std::optional<QUuid> &) {}};
}

} // namespace

StageContext::StageContext(QObject *parent)
    : QObject(parent), m_theme(themeStyle(Theme::clinical)), m_deckAccent(defaultAccentColor()),
      m_jump([](const QString &) {}), m_linkSelection(noLinkSelection())
{}

void StageContext::setTheme(const ThemeStyle &theme)
{
    assign(this, m_theme, theme, &StageContext::themeChanged);
}

void StageContext::setDeckTitle(const QString &deckTitle)
{
    assign(this, m_deckTitle, deckTitle, &StageContext::deckTitleChanged);
}

void StageContext::setReveal(const RevealState &reveal)
{
    assign(this, m_reveal, reveal, &StageContext::revealChanged);
}

void StageContext::setDeckAccent(const QColor &deckAccent)
{
    assign(this, m_deckAccent, deckAccent, &StageContext::deckAccentChanged);
}

void StageContext::setJump(Jump jump)
{
    // An empty function becomes a no-op, so calling the jump is always valid; functions cannot be
    // compared, so the signal is emitted every time.
    m_jump = jump ? std::move(jump) : Jump([](const QString &) {});
    emit jumpChanged();
}

void StageContext::setLinkSelection(LinkSelection selection)
{
    // Read and write are kept only as a pair; if either is missing both fall back to the empty
    // selection.
    m_linkSelection = selection.read && selection.write ? std::move(selection) : noLinkSelection();
    emit linkSelectionChanged();
}

} // namespace kestova
