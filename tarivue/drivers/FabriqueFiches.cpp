#include "FabriqueBorne.h"

#include "FicheParametrage.h"
#include "gempsy/UFicheParametrageGEMPSY.h"
#include "windowsce/UFicheParametrageWINDOWSCE.h"

std::unique_ptr<TFicheParametrage> CreeFicheParametrage(std::uint8_t TypeDeBorne, QWidget *Parent)
{
    switch (TypeDeBorne) {
    case BorneGEMPSY:
        return std::make_unique<TFicheParametrageGEMPSY>(Parent);
    case BorneWINDOWSCE:
        return std::make_unique<TFicheParametrageWINDOWSCE>(Parent);
    default:
        (void)Parent;
        return nullptr;
    }
}
