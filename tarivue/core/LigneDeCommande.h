#pragma once

#include "ControleurBorne.h"

#include <QString>
#include <QStringList>

#include <optional>

// The two controller programs: `tarivue` with its window, `tarivued` the
// service without any window system. They take the same command line.
enum class TProgrammeTarivue {
    Fenetre,
    Service,
};

// The command-line requests that both programs answer at once on standard
// output, with exit code 0, before any window system starts: "--aide",
// "--help" or "-h" (the usage), "--version". Nothing for any other command
// line.
std::optional<QString> ReponseImmediate(const QStringList &Arguments, TProgrammeTarivue Programme = TProgrammeTarivue::Fenetre);

QString AideTarivue(TProgrammeTarivue Programme = TProgrammeTarivue::Fenetre);

// The first switch `Programme` does not know (or a word that is no switch),
// as the one-line message and the hint line it prints before it exits with
// code 2; nothing when every switch is known. Known: "-D", "-A", "-E", "-T",
// "-I" on their first two characters, "-h", "--metriques" and its
// value, "--aide", "--help", "--version", and for the service "--controle".
std::optional<QString> OptionInconnue(const QStringList &Arguments, TProgrammeTarivue Programme);

// "--controle" stands on the command line.
bool DemandeControle(const QStringList &Arguments);

// "--controle": reads the settings files the running controller of this
// command line reads (same program folder, same dossier), and checks them as
// a reload would before taking them (see TControleurBorne::RechargeParametres),
// without touching the running controller: 0 and a one-line summary on
// standard output (model, ports, base and its articles, figures) when a
// reload would take them (a database locked by another program included,
// which a reload waits for), 1 with the reason on standard error when it
// would refuse them or when the section "BORNE PRIX" holds a key no one
// reads (a typo, which a reload only warns about). The unit's
// reload runs it before it signals the controller.
int ControleParametres(const QStringList &Arguments, const QString &DossierProgramme, TModelesBornes Modeles);
