#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace kestova {

class InspectorDivider;
class InspectorSection;

// A page of the inspector: captioned sections stacked without spacing, with a
// divider before every shown section but the first one shown.
class InspectorPage : public QWidget
{
    Q_OBJECT

public:
    explicit InspectorPage(QWidget *parent = nullptr);

    // The captions of the sections shown, top to bottom.
    QStringList shownSections() const;
    // The number of dividers shown.
    int shownDividers() const;

protected:
    InspectorSection *addSection(const QString &caption, int spacing = 8);
    void setSectionShown(InspectorSection *section, bool shown);

private:
    struct Entry
    {
        InspectorDivider *divider;
        InspectorSection *section;
        bool shown = true;
    };
    void placeDividers();

    QVBoxLayout *m_column;
    QList<Entry> m_entries;
};

} // namespace kestova
