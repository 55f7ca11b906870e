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

QString TexteAide();
QString TexteVersion();
} // namespace Commutateurs
