#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The command-line requests that tarivue answers at once on standard output,
// with exit code 0, before any window system starts: "--aide", "--help" or
// "-h" (the usage), "--version". Nothing for any other command line.
std::optional<QString> ReponseImmediate(const QStringList &Arguments);

QString AideTarivue();
