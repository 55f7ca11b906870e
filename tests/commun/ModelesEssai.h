#pragma once

#include "Borne.h"
#include "Modeles.h"

#include <cstdint>
#include <functional>
#include <memory>

// The table of models, each model's driver made by `Fabrique` from its value
// instead (a test's drivers; null for a model without driver).
inline TModelesBornes ModelesAvec(const std::function<std::unique_ptr<TBorne>(std::uint8_t)> &Fabrique)
{
    TModelesBornes modeles = ModelesBornes();
    for (TModeleBorne &modele : modeles)
        modele.CreeBorne = [Fabrique, valeur = modele.Valeur] { return Fabrique(valeur); };
    return modeles;
}
