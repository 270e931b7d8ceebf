/*
 * Shows and changes which browser profile a slide uses. A menu row displays the current choice.
 * Its popover lists "Shared", each of the deck's profiles, and a button that creates a new
 * profile. The slide is looked up in the document by identifier on every read, and the row
 * refreshes whenever the document reports a change, so it follows undo and edits made elsewhere.
 * Creating a profile adds it to the deck and assigns it to the slide inside one undo macro.
 */
#include "slide_profile_picker.h"

#include "document/deck_document.h"
#include "inspector/inspector_popover.h"
#include "ui/inspector_rows.h"
#include "inspector/profile_list.h"
#include "resources/symbol_icons.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"

#include <QPainter>
#include <QUndoStack>
#include <QVBoxLayout>

namespace kestova {

namespace {

const BrowserProfile *profileWithId(const Deck &deck, const std::optional<QUuid> &profileId)
{
    // No profile, or an identifier that matches no profile in the deck, gives null, which the row
    // shows as Shared.
    if (!profileId)
        return nullptr;
    for (const BrowserProfile &profile : deck.browserProfiles) {
        if (profile.id == *profileId)
            return &profile;
    }
    return nullptr;
}

// "New Profile…" under a plus in a circle, in the kit's accent.
class NewProfileButton : public QAbstractButton
{
public:
    explicit NewProfileButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setText(QObject::tr("New Profile\u2026"));
        setFont(systemFont(12));
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        // Width is 8 left, a 16-pixel icon slot, an 8 gap, the text and 8 right, so 80-pixel text
        // gives 120. Height is the taller of icon and text, plus 10.
        return {8 + 16 + 8 + fontMetrics().horizontalAdvance(text()) + 8,
                qMax(16, fontMetrics().height()) + 10};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = accentForegroundColor().resolved(this);
        // The 14-pixel symbol is centred vertically by starting 7 above mid-height.
        paintSymbol(painter, QStringLiteral("plus.circle"), QRectF(8, height() / 2.0 - 7, 14, 14),
                    accent);
        painter.setPen(accent);
        painter.setFont(font());
        // Text starts at 32 = 8 + 16 + 8, and its width leaves out those 32 plus the 8-pixel right
        // margin.
        painter.drawText(QRect(32, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
        if (showsFocusRing(this))
            paintFocusRing(painter, this, rect(), 5);
    }
};

} // namespace

SlideProfilePicker::SlideProfilePicker(DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document),
      m_button(new InspectorMenuRow(QStringLiteral("person.crop.circle"), QString(), QString()))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_button);
    m_button->setToolTip(
        tr("Browser profile \u2014 which browser session this slide's page loads into"));
    m_button->setAccessibleName(tr("Browser Profile"));
    connect(m_button, &QAbstractButton::clicked, this, &SlideProfilePicker::openPicker);
    connect(m_document, &DeckDocument::changed, this, &SlideProfilePicker::refresh);
    // Until setSlideId names a slide found in the deck, the row reads Shared.
    refresh();
}

void SlideProfilePicker::setSlideId(const QUuid &slideId)
{
    m_slideId = slideId;
    refresh();
}

bool SlideProfilePicker::isPickerOpen() const
{
    return m_popover && m_popover->isVisible();
}

const Slide *SlideProfilePicker::slide() const
{
    for (const Slide &slide : m_document->deck().slides) {
        if (slide.id == m_slideId)
            return &slide;
    }
    return nullptr;
}

std::optional<QUuid> SlideProfilePicker::currentBrowserProfileId() const
{
    const Slide *shown = slide();
    // A slide that cannot be found reads as having no profile.
    return shown ? shown->browserProfileId : std::nullopt;
}

QString SlideProfilePicker::choiceTitle() const
{
    const BrowserProfile *profile = profileWithId(m_document->deck(), currentBrowserProfileId());
    return profile ? profileDisplayName(profile->name) : tr("Shared");
}

QString SlideProfilePicker::choiceSubtitle() const
{
    return profileWithId(m_document->deck(), currentBrowserProfileId())
               ? tr("Isolated browser session")
               : tr("Shared browser session");
}

void SlideProfilePicker::openPicker()
{
    // A second click while the popover shows does nothing.
    if (isPickerOpen())
        return;
    const std::optional<QUuid> current = currentBrowserProfileId();
    auto *popover = new InspectorPopover(popoverWidth, this);
    // "Shared" is checked when the slide has no profile; a profile row is checked when its
    // identifier equals the current one.
    InspectorOptionRow *shared = popover->addOption(!current, tr("Shared"));
    connect(shared, &QAbstractButton::clicked, this, [this] { chooseProfile(std::nullopt); });
    for (const BrowserProfile &profile : m_document->deck().browserProfiles) {
        const QUuid id = profile.id;
        InspectorOptionRow *row =
            popover->addOption(current == id, profileDisplayName(profile.name));
        connect(row, &QAbstractButton::clicked, this, [this, id] { chooseProfile(id); });
    }
    popover->addSeparator();
    auto *newProfile = new NewProfileButton;
    connect(newProfile, &QAbstractButton::clicked, this,
            &SlideProfilePicker::createProfileForSlide);
    popover->addWidget(newProfile);
    // Kept for newProfileButton, which returns null once m_popover is gone.
    m_newProfileButton = newProfile;
    m_popover = popover;
    popover->popUp(m_button);
}

QList<InspectorOptionRow *> SlideProfilePicker::options() const
{
    // The options are found as the popover's children, so they exist only while the popover does.
    return m_popover ? m_popover->findChildren<InspectorOptionRow *>()
                     : QList<InspectorOptionRow *>();
}

QWidget *SlideProfilePicker::newProfileButton() const
{
    return m_popover ? m_newProfileButton : nullptr;
}

void SlideProfilePicker::chooseProfile(const std::optional<QUuid> &profileId)
{
    // Writes even when the current choice is picked again; the popover closes afterwards in every
    // case.
    m_document->editSlide(
        m_slideId, [&profileId](Slide &slide) { slide.browserProfileId = profileId; },
        tr("Change Browser Profile"));
    if (m_popover)
        m_popover->close();
}

void SlideProfilePicker::createProfileForSlide()
{
    // The profile and the choice are one undo step.
    if (slide()) {
        // Runs only while the slide can be found. When it is gone nothing is written, though the
        // popover still closes.
        QUndoStack *undo = m_document->undoStack();
        undo->beginMacro(tr("New Profile"));
        BrowserProfile added;
        // The new profile is copied out of the deck edit so the slide edit can take its
        // identifier.
        m_document->editDeck([&added](Deck &deck) { added = appendNewProfile(deck); },
                             tr("New Profile"));
        m_document->editSlide(
            m_slideId, [&added](Slide &slide) { slide.browserProfileId = added.id; },
            tr("New Profile"));
        undo->endMacro();
    }
    if (m_popover)
        m_popover->close();
}

void SlideProfilePicker::refresh()
{
    // Title and subtitle both read the document's current deck, not a stored copy.
    m_button->setTitle(choiceTitle());
    m_button->setSubtitle(choiceSubtitle());
}

} // namespace kestova
