#pragma once

#include "Borne.h"

#include <memory>

// A new driver of the kiosk type (GEMPSY, SCANTECH, Windows CE), or null for
// any other value.
std::unique_ptr<TBorne> CreeBorne(std::uint8_t TypeDeBorne);
