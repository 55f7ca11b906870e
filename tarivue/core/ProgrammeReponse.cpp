#include "ProgrammeReponse.h"

#include <QStringList>

#include <algorithm>

std::int64_t TProgrammeReponse::Joue(std::int64_t Maintenant, const std::function<void(const TEtape &)> &Action,
                                     const std::function<std::int64_t()> &Horloge)
{
    constexpr std::int64_t NsParMs = 1000000;
    if (Maintenant < FEcheance)
        return FEcheance;
    FPauseFinale = false;
    while (!FEtapes.empty()) {
        if (FEtapes.front().Genre == TEtape::Pause) {
            FEcheance = Horloge ? std::max(Maintenant, Horloge()) : Maintenant;
            while (!FEtapes.empty() && FEtapes.front().Genre == TEtape::Pause) {
                FEcheance += FEtapes.front().Millisecondes * NsParMs;
                FEtapes.pop_front();
            }
            // A pause at the very end still holds the kiosk's next answer back.
            FPauseFinale = FEtapes.empty();
            return FEcheance;
        }
        const TEtape etape = std::move(FEtapes.front());
        FEtapes.pop_front();
        Action(etape);
    }
    return -1;
}

QStringList TProgrammeReponse::Abandonne()
{
    QStringList lignes;
    for (const TEtape &e : FEtapes)
        if (e.Genre == TEtape::Ligne)
            lignes << e.Texte;
    FEtapes.clear();
    CodeRecherche.reset();
    FPauseFinale = false;
    FEcheance = 0;
    return lignes;
}
