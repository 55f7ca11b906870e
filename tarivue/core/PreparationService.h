#pragma once

#include "Borne.h"
#include "ConfigurationTarivue.h"
#include "Historique.h"
#include "Metriques.h"
#include "UDataModule.h"

#include <QString>

#include <memory>
#include <optional>

// What a start puts in service, prepared whole before anything running is
// touched (PrepareService): the configuration, the driver of its kiosk type
// on its settings and ports, and the listening port.
struct TPreparationService {
    TConfigurationTarivue Configuration;
    std::unique_ptr<TBorne> Borne; // null for a kiosk type without driver
    quint16 Port = 0;              // a type without driver keeps the last one
};

// The one preparation of a start, a reload, `--controle` and "Appliquer", on
// `Configuration`: the ranges checked, the article table `Magasin` opened
// (none: "Appliquer", which leaves the database to the start), the driver of
// the kiosk type created on its settings (the driver factory of the models),
// its ports of the settings file checked (never cut to 16 bits, never 0).
// `Port` is the listening port kept for a type without driver. The driver's
// reading lines go to `Historique`. Throws EErreur; EBaseVerrouillee when the
// base is locked.
TPreparationService PrepareService(TConfigurationTarivue Configuration, const QString &FichierParametres, std::optional<IMagasinArticles *> Magasin,
                                   quint16 Port, THistorique &Historique);

// The figures' address of `Configuration` as a start takes it, checked as a
// start checks it, except that a port already held is not refused (for
// `--controle`: the running controller holds its own). Throws EErreur.
std::optional<TPointEcoute> ControlePointMetriques(const TConfigurationTarivue &Configuration, const QString &FichierParametres);
