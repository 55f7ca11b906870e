#include "FabriqueFiches.h"

#include "Borne.h"
#include "FicheParametrage.h"
#include "gempsy/UFicheParametrageGEMPSY.h"
#include "windowsce/UFicheParametrageWINDOWSCE.h"

std::unique_ptr<TFicheParametrage> CreeFicheParametrage(std::uint8_t TypeDeBorne, const QString &FichierParametres,
                                                        QWidget *Parent)
{
    switch (TypeDeBorne) {
    case BorneGEMPSY:
        return std::make_unique<TFicheParametrageGEMPSY>(FichierParametres, Parent);
    case BorneWINDOWSCE:
        return std::make_unique<TFicheParametrageWINDOWSCE>(FichierParametres, Parent);
    default:
        return nullptr;
    }
}
