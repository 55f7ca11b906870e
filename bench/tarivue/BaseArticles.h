#pragma once

#include "Recherche.h"

#include <QString>

// A large article database for the benchmarks, in the same SQLite form as a
// dossier's "QUILLON_FICHIERS.db". Article i (0 <= i < 1,000,000) is, by its
// last decimal digit:
//   7: sold by weight, filed under CodePoids(i / 10) (radical 28);
//   8: sold with a price label, filed under CodePrix(i / 10) (radical 21);
//   anything else: an ordinary article filed under CodeNormal(i).
// Every article has the internal code CodeInterne(i); one in five is on
// promotion from yesterday to tomorrow (dates as text, as the suite writes
// them), so that the date reading is part of every measured lookup.
namespace BaseArticles
{
// EAN-13 codes, check digit included.
QString CodeNormal(int Indice);
QString CodePoids(int Reference);
QString CodePrix(int Reference);
QString CodeInterne(int Indice);

// The barcode a scale prints for `Reference` weighing `Grammes`, and a price
// label of `Centimes` (radical 21: francs, as the preferences below say).
QString EtiquettePoids(int Reference, int Grammes);
QString EtiquettePrix(int Reference, int Centimes);

// Radicals matching the codes above: price 21 and 99, weight 28, both EAN
// norms on.
TPreferences Preferences();

// Writes a new database of `Nombre` articles at `CheminBase` (replaced when
// it exists). Throws EErreur.
void Genere(const QString &CheminBase, int Nombre);

// A database of `Nombre` articles in the temporary folder, generated on the
// first call and reused by later runs. Throws EErreur.
QString EnCache(int Nombre);

// The same for a benchmark program: a failure is written to standard error
// and ends the program with exit code 1.
QString EnCacheOuArret(int Nombre);
} // namespace BaseArticles
