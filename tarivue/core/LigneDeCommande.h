#pragma once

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
