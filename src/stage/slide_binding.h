#pragma once

#include "document/deck_document.h"

#include <QPointer>

namespace kestova {

// In-place editing of one slide, addressed by its identifier: a write made
// after slides moved, came or went still lands on this slide, and a write for
// a slide that is gone changes nothing.
class SlideBinding
{
public:
    SlideBinding(DeckDocument *document, const QUuid &slideId)
        : m_document(document), m_slideId(slideId)
    {}

    const QUuid &slideId() const { return m_slideId; }
    DeckDocument *document() const { return m_document; }

    // The slide as the document holds it now; nothing once it is gone.
    std::optional<Slide> slide() const
    {
        if (m_document) {
            for (const Slide &slide : m_document->deck().slides) {
                if (slide.id == m_slideId)
                    return slide;
            }
        }
        return std::nullopt;
    }

    // One undo step named `actionName`, merged with nothing.
    bool edit(const QString &actionName, const std::function<void(Slide &)> &change) const
    {
        return m_document && m_document->editSlide(m_slideId, change, actionName);
    }

    // One undo step named "Typing"; successive writes of one field of the
    // slide merge into it until another edit comes between.
    bool writeField(const QString &field, const std::function<void(Slide &)> &change) const
    {
        return write(change, QObject::tr("Typing"), fieldKey(field));
    }

    // One undo step named `actionName`, merging with the writes before it
    // that had the same non-empty `mergeKey`.
    bool write(const std::function<void(Slide &)> &change, const QString &actionName,
               const QString &mergeKey = QString()) const
    {
        if (!m_document)
            return false;
        return m_document->editSlide(m_slideId, change, actionName, mergeKey);
    }

    // The merge key of typing into `field` of this slide.
    QString fieldKey(const QString &field) const
    {
        return m_slideId.toString(QUuid::WithoutBraces) + QLatin1Char('/') + field;
    }

    bool operator==(const SlideBinding &) const = default;

private:
    QPointer<DeckDocument> m_document;
    QUuid m_slideId;
};

} // namespace kestova
