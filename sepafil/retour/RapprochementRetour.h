#pragma once

#include <QByteArrayList>

#include <string>
#include <string_view>

class IAffichage;

// sepafil --retour RAPPORT.xml -Ssource [--csv] [--rejets FICHIER.txt]
//
// A bank's status report read back against the source file the sent file
// was converted from: which message it answers, the status of the file and
// of each payment block, one row per rejected or pending transaction with
// its source line (matched by payment block and end-to-end id, then by amount
// and IBAN where the id repeats or is NOTPROVIDED; an ambiguous match is told,
// never guessed), the totals, and on request a new source file holding the
// header and the rejected lines only. The report is streamed; the memory kept
// grows with the transactions it does not accept, not with its size.

// The whole run, for a command line that asks for a report to be read
// (Commutateurs::Demande). Exit code: 0 nothing rejected, 1 at least one transaction
// or block rejected, 2 the report or the source cannot be read, or they do
// not belong together, or the file of rejected lines cannot be written.
int LanceRetour(const QByteArrayList &parametres, IAffichage &affichage);

// The message identification of a file sent again: "-R1" added, or the
// number of an earlier "-Rn" raised by one; the beginning of the identifier
// is shortened when the whole would pass 35 characters.
std::string IdentifiantRenvoi(std::string_view identifiant);
