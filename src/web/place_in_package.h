#pragma once

#include <QString>

#include <optional>

class QUrl;

namespace kestova {

// Whether the engine may be given `url` to load. A page of a deck's package
// whose file was not there when the deck was read keeps the address its
// deck writes, relative to the package, which names no place of the
// package for the engine: it would take it for one below the root folder.
bool isLoadableAddress(const QUrl &url);

// Where the page at a local address lies in a deck's package: the nearest
// folder above it that holds a deck file, by its canonical path, and the
// names from there on as the address gives them, ending in '/' for a
// folder's index page. The site of the package serves only what those
// names reach without following a link.
struct PlaceInPackage
{
    QString folder;
    QString path;
};

// Nothing for an address that is no local page of a deck's package.
std::optional<PlaceInPackage> placeInPackage(const QUrl &address);

} // namespace kestova
