#pragma once

#include "Borne.h"
#include "Modeles.h"

#include <cstdint>
#include <functional>
#include <memory>

// The table of models, each model's driver made by `Fabrique` from its value
// instead (a test's drivers; null for a model without driver). `Cles` gives
// the keys of a model's test driver, known beside the real driver's.
inline TModelesBornes ModelesAvec(const std::function<std::unique_ptr<TBorne>(std::uint8_t)> &Fabrique,
                                  const std::function<QStringList(std::uint8_t)> &Cles = {})
{
    TModelesBornes modeles = ModelesBornes();
    for (TModeleBorne &modele : modeles) {
        modele.CreeBorne = [Fabrique, valeur = modele.Valeur] { return Fabrique(valeur); };
        if (Cles)
            modele.Cles = [Cles, valeur = modele.Valeur, reelles = modele.Cles] { return (reelles ? reelles() : QStringList()) << Cles(valeur); };
    }
    return modeles;
}
