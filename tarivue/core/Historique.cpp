#include "Historique.h"

#include "DateHeure.h"

void THistorique::Ajoute(const QString &Texte) noexcept
{
    try {
        Ajoute(Texte, Journal::PrioriteDuTexte(Texte));
    } catch (...) {
    }
}

void THistorique::Ajoute(const QString &Texte, TPriorite Priorite) noexcept
{
    try {
        const QString ligne = QLatin1Char('[') + Horloge::Maintenant().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QLatin1String("]\t") + Texte;
        if (FVersErreurStandard)
            Journal::EcritErreurStandard(Priorite, ligne);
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
