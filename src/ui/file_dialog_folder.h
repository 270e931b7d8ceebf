#pragma once

#include <QString>

class QFileDialog;

namespace kestova {

// The folder a file dialog opens in: the one holding the deck package at
// `deckPath` when the deck has been saved there, else the folder the user
// last chose a file or package in while the program runs, else the home
// folder. Never the program's working folder.
QString fileDialogFolder(const QString &deckPath);

// Keeps the folder holding `chosenPath`, a file or package the user chose in
// a file dialog, as the user's last folder.
void rememberChosenPath(const QString &chosenPath);

// Opens `dialog` in fileDialogFolder(deckPath) and keeps the folder of the
// file chosen in it.
void openDialogInDeckFolder(QFileDialog *dialog, const QString &deckPath);

} // namespace kestova
