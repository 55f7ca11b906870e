#include "FabriqueBorne.h"

#include "gempsy/__BORNE_GEMPSY.h"
#include "scantech/__BORNE_SCANTECH.h"
#include "windowsce/__BORNE_WINDOWSCE.h"

std::unique_ptr<TBorne> CreeBorne(std::uint8_t TypeDeBorne)
{
    switch (TypeDeBorne) {
    case BorneGEMPSY:
        return std::make_unique<TBorneGEMPSY>();
    case BorneSCANTECH:
        return std::make_unique<TBorneSCANTECH>();
    case BorneWINDOWSCE:
        return std::make_unique<TBorneWINDOWSCE>();
    default:
        return nullptr;
    }
}
