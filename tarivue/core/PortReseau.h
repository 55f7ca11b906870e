#pragma once

#include <QString>

#include <cstdint>

// UDP and TCP ports as the operator types them in the settings dialogs and
// the Telnet page, and as the settings file holds them: a whole number from 1
// to 65535. Nothing is cut to 16 bits, and 0 (a port the system would choose,
// where no kiosk could find the controller) is refused.
namespace Ports
{
inline constexpr std::int32_t Minimum = 1;
inline constexpr std::int32_t Maximum = 65535;

bool EstValide(std::int64_t Port);

// A port field's text. Throws EErreur with the reason: not a whole number,
// or outside 1 to 65535.
std::uint16_t LitPort(const QString &Texte);

// A port read from the settings key `Cle` of the file `Fichier`. Throws
// EErreur naming the key, the value and the file when it is outside 1 to
// 65535.
std::uint16_t PortParametre(const QString &Cle, std::int64_t Valeur, const QString &Fichier);
} // namespace Ports
