#pragma once

#include <QString>

#include <memory>

class QWidget;
class TFicheParametrage;
struct TModeleBorne;

// The settings dialog of the kiosk model, owned by `Parent`, editing
// `FichierParametres`; null for a model without settings (SCANTECH, a
// model outside the table). The windowed library's side of the table of
// models (Modeles.h): each dialog is registered here under its model's entry.
std::unique_ptr<TFicheParametrage> CreeFicheParametrage(const TModeleBorne *Modele, const QString &FichierParametres,
                                                        QWidget *Parent);
