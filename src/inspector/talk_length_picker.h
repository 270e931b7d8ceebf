#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace kestova {

class DeckDocument;
class InspectorMenuRow;
class InspectorOptionRow;

// "No target", or the number of minutes followed by " minutes" (also for 1).
QString talkLengthLabel(std::optional<qint64> minutes);
// The preset lengths, with the deck's own length at its place when it is not
// one of them.
QList<qint64> talkLengthOptions(std::optional<qint64> target);

// The Talk Length section: a picker row that opens a list of lengths.
class TalkLengthPicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr int popoverWidth = 180;

    explicit TalkLengthPicker(DeckDocument *document, QWidget *parent = nullptr);

    InspectorMenuRow *button() const { return m_button; }
    // Shown while the popover is open.
    QFrame *popover() const { return m_popover; }
    bool isPickerOpen() const;
    void openPicker();
    // The popover's options, "No target" first.
    QList<InspectorOptionRow *> options() const;
    // Writes the length and closes the popover.
    void setTargetMinutes(std::optional<qint64> minutes);

    void refresh();

private:
    DeckDocument *m_document;
    InspectorMenuRow *m_button;
    QPointer<QFrame> m_popover;
};

} // namespace kestova
