#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

// The command line's vocabulary: switches matched on their first two
// characters in any case, the usage of "--aide" and the line of "--version".
namespace Commutateurs
{
// The first two characters upper-cased (ASCII letters only): "-s..." is "-S".
QByteArray Commutateur(const QByteArray &parametre);

// The four parts of "-Apays|code postal|ville|adresse" (what follows "-A"),
// the missing ones empty; nothing when there are more than four.
std::optional<std::array<QByteArray, 4>> Adresse(const QByteArray &valeur);

// A parameter quoted in a message as it was typed: UTF-8 when it is valid
// UTF-8 (a UTF-8 terminal's), Windows-1252 otherwise; the first 80
// characters of a longer one, with its length.
QString TelQueTape(const QByteArray &parametre);

QString TexteAide();
QString TexteVersion();
} // namespace Commutateurs
