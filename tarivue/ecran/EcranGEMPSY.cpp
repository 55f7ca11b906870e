#include "EcranGEMPSY.h"

#include <QString>

#include <array>

namespace EcranGEMPSY
{
namespace
{
constexpr std::array<TPolice, 4> Polices{{
    {'1', '8', 'D', "6x8", 6, 8},
    {'2', '5', '?', "8x12", 8, 12},
    {'3', '4', ':', "12x16", 12, 16},
    {'7', '2', ':', "12x32", 12, 32},
}};
} // namespace

const TPolice *PoliceDeOctet(char Octet)
{
    for (const TPolice &police : Polices)
        if (police.Octet == Octet)
            return &police;
    return nullptr;
}

bool LitLigne(const QByteArray &Trame, TLigne &Ligne)
{
    if (Trame.size() < 7)
        return false;
    switch (Trame[0]) {
    case '\x1B':
        Ligne.Mode = TMode::Normal;
        break;
    case '\x20':
        Ligne.Mode = TMode::Clignotant;
        break;
    case '\x21':
        Ligne.Mode = TMode::Inverse;
        break;
    default:
        return false;
    }
    Ligne.Police = PoliceDeOctet(Trame[1]);
    if (Ligne.Police == nullptr)
        return false;
    Ligne.Rangee = static_cast<unsigned char>(Trame[2]) - 0x30;
    Ligne.Colonne = static_cast<unsigned char>(Trame[3]) - 0x30;
    Ligne.Lignes = Trame[4];
    Ligne.Largeur = Trame[5];
    Ligne.Texte.clear();
    for (const char c : Trame.mid(6)) {
        const auto octet = static_cast<unsigned char>(c);
        Ligne.Texte += octet >= 0x20 && octet < 0x7F ? QLatin1Char(c) : QLatin1Char('.');
    }
    return true;
}

bool TEcran::Applique(const QByteArray &Trame)
{
    if (Trame == "\x1F") {
        Efface();
        return true;
    }
    TLigne ligne{};
    if (!LitLigne(Trame, ligne))
        return false;
    for (qsizetype i = 0; i < ligne.Texte.size(); ++i)
        FCases.push_back({ligne.Texte[i], ligne.Mode, ligne.Police, ligne.Rangee, ligne.Colonne + static_cast<int>(i)});
    return true;
}
} // namespace EcranGEMPSY
