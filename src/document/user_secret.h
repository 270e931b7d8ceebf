#pragma once

#include <QByteArray>
#include <QString>

namespace kestova {

// This user's Kestova: the programs of this user that share the folder
// "Kestova" of the user's configuration. What they keep there, a secret
// and their locks, is the user's alone: another user, or a program with
// another configuration folder, can neither read nor make it.

// "Kestova" in the user's configuration folder; empty when there is no
// such folder.
QString userConfigFolder();

// Where the secret is kept: "snapshot-key" in userConfigFolder(), 32 bytes
// that the user alone may read, made on first use; empty when there is no
// configuration folder.
QString userSecretPath();

// The secret that keys the checks only this user's Kestova can make (of
// the snapshots, of the names of a save's work). Read once; with nowhere to
// keep it, the process keeps one of its own, so that nothing it proves is
// taken for proven by a later program.
const QByteArray &userSecret();

} // namespace kestova
