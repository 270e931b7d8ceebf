#pragma once

#include "model/deck.h"

#include <QMessageBox>
#include <QString>

class QWidget;

namespace kestova::testing {

// A deck of `count` slides titled "Slide 1", "Slide 2", …
Deck numberedDeck(int count);
// Writes `deck` as the package `name`.kestova in `folder`; its path.
QString writeDeckPackage(const QString &folder, const QString &name, const Deck &deck);
// The message box open on `parent` (or anywhere, for none), once it shows.
QMessageBox *waitForAlert(QWidget *parent = nullptr);
// Clicks the button of `box` with that text.
void clickButton(QMessageBox *box, const QString &text);
// Saves a picture of `widget` into `folder` of the test output folder.
void saveForReview(QWidget &widget, const QString &name,
                   const QString &folder = QStringLiteral("app"));

} // namespace kestova::testing
