#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace kestova {

class DeckDocument;
struct Slide;
class InspectorMenuRow;
class InspectorOptionRow;
class InspectorPopover;

// The Profile section of a web slide's page: which browser session the
// slide's page loads into, and a list to choose another or make a new
// profile. It works on the slide by identifier, read afresh for every look
// and write; a slide that is gone shows the shared session and takes no
// writes.
class SlideProfilePicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr int popoverWidth = 220;

    explicit SlideProfilePicker(DeckDocument *document, QWidget *parent = nullptr);

    void setSlideId(const QUuid &slideId);
    QUuid slideId() const { return m_slideId; }

    InspectorMenuRow *button() const { return m_button; }
    bool isPickerOpen() const;
    void openPicker();
    // The popover's choices: "Shared", then one per profile in deck order.
    QList<InspectorOptionRow *> options() const;
    QWidget *newProfileButton() const;

    std::optional<QUuid> currentBrowserProfileId() const;
    QString choiceTitle() const;
    QString choiceSubtitle() const;

    // Each writes to the slide, then closes the popover.
    void chooseProfile(const std::optional<QUuid> &profileId);
    // Adds a profile and makes the slide use it, as one undo step.
    void createProfileForSlide();

    void refresh();

private:
    const Slide *slide() const;

    DeckDocument *m_document;
    QUuid m_slideId;
    InspectorMenuRow *m_button;
    QPointer<InspectorPopover> m_popover;
    QWidget *m_newProfileButton = nullptr;
};

} // namespace kestova
