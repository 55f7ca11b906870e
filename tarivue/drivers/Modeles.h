#pragma once

#include "ModeleBorne.h"

#include <cstdint>

// The "TYPE DE BORNE" values of the models.
enum TypeBorne : std::uint8_t {
    BorneGEMPSY = 0,
    BorneSCANTECH = 1,
    BorneWINDOWSCE = 2,
};

// The one table of the kiosk models, by value: each with its name, its
// driver and what the controller needs to know of it. Adding a model is
// adding a row here (see CONTRIBUTING.md); the decoder of its frames is found
// by its code in the screen library (DecodeurDuModele), which the service
// does not link.
const TModelesBornes &ModelesBornes();

// The model of a value, or of a simulator code ("gempsy"); null for none.
const TModeleBorne *ModeleBorne(std::int64_t Valeur);
const TModeleBorne *ModeleBorne(const QString &Code);
