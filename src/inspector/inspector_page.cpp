/*
 * Stacks a page's sections in a column with no margins or spacing, each section added together
 * with its own divider just above it. Dividers are re-placed after every addition and every change
 * of a section's shown state, so the first shown section has none and every later shown one has
 * one.
 */
#include "inspector_page.h"

#include "ui/inspector_rows.h"

#include <QVBoxLayout>

namespace kestova {

InspectorPage::InspectorPage(QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

InspectorSection *InspectorPage::addSection(const QString &caption, int spacing)
{
    auto *divider = new InspectorDivider;
    auto *section = new InspectorSection(caption, spacing);
    m_column->addWidget(divider);
    m_column->addWidget(section);
    m_entries.append({divider, section});
    placeDividers();
    return section;
}

void InspectorPage::setSectionShown(InspectorSection *section, bool shown)
{
    for (Entry &entry : m_entries) {
        // A section not added here matches no entry and is ignored, and a call that does not
        // change the shown state skips the re-placing.
        if (entry.section == section && entry.shown != shown) {
            entry.shown = shown;
            section->setVisible(shown);
            placeDividers();
        }
    }
}

void InspectorPage::placeDividers()
{
    // first stays true until the first shown entry is passed: with entries hidden, shown, shown,
    // only the third divider shows.
    bool first = true;
    for (const Entry &entry : std::as_const(m_entries)) {
        entry.divider->setVisible(entry.shown && !first);
        first = first && !entry.shown;
    }
}

QStringList InspectorPage::shownSections() const
{
    QStringList captions;
    for (const Entry &entry : m_entries) {
        if (entry.shown)
            captions.append(entry.section->caption());
    }
    return captions;
}

int InspectorPage::shownDividers() const
{
    int count = 0;
    // isVisibleTo(this) counts dividers set visible even while the page itself is hidden.
    for (const Entry &entry : m_entries)
        count += entry.divider->isVisibleTo(this);
    return count;
}

} // namespace kestova
