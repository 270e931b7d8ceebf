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

    // One undo step named "Typing"; successive writes of one field of the
    // slide merge into it until another edit comes between.
    bool writeField(const QString &field, const std::function<void(Slide &)> &change) const
    {
        if (!m_document)
            return false;
        return m_document->editSlide(m_slideId, change, QObject::tr("Typing"),
                                     m_slideId.toString(QUuid::WithoutBraces) + QLatin1Char('/') +
                                         field);
    }

    bool operator==(const SlideBinding &) const = default;

private:
    QPointer<DeckDocument> m_document;
    QUuid m_slideId;
};

} // namespace kestova
