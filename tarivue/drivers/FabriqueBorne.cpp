#include "FabriqueBorne.h"

#include "scantech/__BORNE_SCANTECH.h"

std::unique_ptr<TBorne> CreeBorne(std::uint8_t TypeDeBorne)
{
    switch (TypeDeBorne) {
    case BorneSCANTECH:
        return std::make_unique<TBorneSCANTECH>();
    default:
        return nullptr;
    }
}
