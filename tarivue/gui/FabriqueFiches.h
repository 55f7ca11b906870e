#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class QWidget;
class TFicheParametrage;

// The settings dialog of the kiosk type, owned by `Parent`, editing
// `FichierParametres`; null for a type without settings (SCANTECH and
// unknown types). Part of the windowed library, unlike CreeBorne.
std::unique_ptr<TFicheParametrage> CreeFicheParametrage(std::uint8_t TypeDeBorne, const QString &FichierParametres,
                                                        QWidget *Parent);
