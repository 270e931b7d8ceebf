#pragma once

#include "document/package_entry.h"
#include "model/deck.h"

#include <QSize>

namespace kestova {

inline constexpr QSize thumbnailSize{960, 540};
inline constexpr QSize previewPageSize{1440, 810};

// PNG of the first slide at 960 × 540; nothing for a deck without slides.
std::optional<QByteArray> renderThumbnailPNG(const Deck &deck);

// PDF with one 1440 × 810 point page per slide, each the drawn slide image;
// one blank slide for a deck without slides.
std::optional<QByteArray> renderPreviewPDF(const Deck &deck);

// The "QuickLook" folder: "Thumbnail.png" and "Preview.pdf", each present
// only when it could be made. Never fails. Slides whose images neither the
// memory cache nor `previousFolder` (the folder the package held so far, if
// any) holds are drawn. A file the previous folder holds already with the
// same bytes stands for that file, so that a save need not write it again.
PackageEntry makeQuickLookFolder(const Deck &deck, const PackageEntry *previousFolder = nullptr);

} // namespace kestova
