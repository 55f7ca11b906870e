#include "FabriqueFiches.h"

#include "FicheParametrage.h"
#include "Modeles.h"
#include "UFicheParametrageGEMPSY.h"
#include "UFicheParametrageWINDOWSCE.h"

#include <array>

namespace
{
template <typename TFiche>
std::unique_ptr<TFicheParametrage> Cree(const QString &FichierParametres, QWidget *Parent)
{
    return std::make_unique<TFiche>(FichierParametres, Parent);
}

// The models with a settings dialog, by their entry in the table of models.
struct TFicheDuModele {
    TypeBorne Valeur;
    std::unique_ptr<TFicheParametrage> (*Cree)(const QString &, QWidget *);
};
constexpr std::array<TFicheDuModele, 2> FichesDesModeles{{
    {BorneGEMPSY, Cree<TFicheParametrageGEMPSY>},
    {BorneWINDOWSCE, Cree<TFicheParametrageWINDOWSCE>},
}};
} // namespace

std::unique_ptr<TFicheParametrage> CreeFicheParametrage(const TModeleBorne *Modele, const QString &FichierParametres,
                                                        QWidget *Parent)
{
    if (Modele == nullptr)
        return nullptr;
    for (const TFicheDuModele &fiche : FichesDesModeles)
        if (fiche.Valeur == Modele->Valeur)
            return fiche.Cree(FichierParametres, Parent);
    return nullptr;
}
