#include "Historique.h"

#include "DateHeure.h"

#include <cstdio>

void THistorique::Ajoute(const QString &Texte) noexcept
{
    try {
        const QString ligne = QLatin1Char('[') + Horloge::Maintenant().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QLatin1String("]\t") + Texte;
        if (FVersErreurStandard) {
            std::fprintf(stderr, "%s\n", ligne.toUtf8().constData());
            std::fflush(stderr);
        }
        ++FNombreLignes;
        if (FNombreLignes > LignesMax) {
            FNombreLignes = 0;
            Q_EMIT Videe();
        } else {
            Q_EMIT LigneAjoutee(ligne);
        }
    } catch (...) {
        // The history never reports its own failures.
    }
}
