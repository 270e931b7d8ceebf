#pragma once

#include "lite_deck.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace kestova {

// The most image bytes one preview page embeds; slides past it show their
// placeholder, which keeps the page and the program's memory in bounds.
constexpr qint64 maximumPageImageBytes = 32LL * 1024 * 1024;

// Answers a preview request: the package's own PDF of all slides when it has
// one, else a page built from deck.json and written to a new temporary folder.
QuickLookResult<QUrl> providePreview(const QUrl &package);

// Writes the whole preview page of a deck to `page`, in UTF-8. The page of a
// deck of photos runs to tens of megabytes: it goes out piece by piece as it
// is made, once, and is never held whole. Each part below writes itself.
void previewHTML(QIODevice &page, const LiteDeck &deck);

// One slide's card; index counts from 0.
void slideSectionHTML(QIODevice &page, qsizetype index, const LiteSlide &slide,
                      const LiteDeck &deck);

// The image or web address block of image and web slides, else nothing.
void mediaBlockHTML(QIODevice &page, const LiteSlide &slide);

void subtitleParagraphHTML(QIODevice &page, const QString &text);

void htmlEscaped(QIODevice &page, QStringView text);

// Where the preview folders go: "kestova-quicklook" in the user's run-time
// folder, which ends with the session, or else in the user's cache folder.
QString previewFoldersPath();

// A file of that name inside a new folder of previewFoldersPath(),
// "KestovaQuickLook-" and a new UUID, readable by the user alone. A folder that
// cannot be made is not reported here: writing the file then fails.
QUrl temporaryOutputURL(const QString &fileName);

// Removes the preview folders last changed more than a day before `now`: a
// file manager reads a page right after asking for it, and nothing else
// removes them.
void removeOldPreviewFolders(const QDateTime &now);

// Writes the file aside and moves it into place, so no reader sees half of it;
// a symbolic link at that location is replaced, never written through.
std::optional<QuickLookError> writeAtomically(const QUrl &file, const QByteArray &bytes);
// The same, with the file's contents written by `write` as they are made.
std::optional<QuickLookError> writeAtomically(const QUrl &file,
                                              const std::function<void(QIODevice &)> &write);

} // namespace kestova
