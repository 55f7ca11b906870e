#pragma once

// Readable failure messages: texts and journal events printed as text rather
// than as bytes of their storage.

#include "FicheFactice.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString &Texte, std::ostream *Flux)
{
    *Flux << '"' << Texte.toStdString() << '"';
}

inline void PrintTo(const TFicheFactice::Evenement &Evenement, std::ostream *Flux)
{
    if (Evenement.Type == TFicheFactice::Evenement::Trame)
        *Flux << "trame \"" << Evenement.Texte.toStdString() << '"';
    else
        *Flux << "pause " << Evenement.Millisecondes << " ms";
}
