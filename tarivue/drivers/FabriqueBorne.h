#pragma once

#include "Borne.h"

#include <memory>

class QWidget;
class TFicheParametrage;

// A new driver of the kiosk type (GEMPSY, SCANTECH, Windows CE), or null for
// any other value.
std::unique_ptr<TBorne> CreeBorne(std::uint8_t TypeDeBorne);

// The settings dialog of the kiosk type, owned by `Parent`, or null for a type
// without settings (SCANTECH and unknown types).
std::unique_ptr<TFicheParametrage> CreeFicheParametrage(std::uint8_t TypeDeBorne, QWidget *Parent);
