#pragma once

#include "ConfigurationTarivue.h"
#include "Metriques.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

class TBorne;
class TDM;

// What runs, as the logs tell it (the start's line, a reload's changes,
// `tarivued --controle`): named values in a fixed order.
using TElementsEnService = std::vector<std::pair<QString, QString>>;

// The dossier, the model, the search mode, the ports, the base and its
// articles, the figures, the silence delay and the preferences.
TElementsEnService ElementsEnService(const TConfigurationTarivue &Configuration, TDM &Dm, const TBorne *Borne, quint16 Port,
                                     const std::optional<TPointEcoute> &Metriques);
// "dossier 001, modèle SCANTECH, …".
QString ResumeElements(const TElementsEnService &Elements);
// "modèle GEMPSY -> SCANTECH, …", or "rien n'a changé".
QString ChangementsElements(const TElementsEnService &Avant, const TElementsEnService &Apres);
