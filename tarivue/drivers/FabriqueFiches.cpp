#include "FabriqueBorne.h"

#include "FicheParametrage.h"

std::unique_ptr<TFicheParametrage> CreeFicheParametrage(std::uint8_t TypeDeBorne, QWidget *Parent)
{
    switch (TypeDeBorne) {
    default:
        (void)Parent;
        return nullptr;
    }
}
