#pragma once

#include "FichierIni.h"

#include <QString>

#include <cstdint>
#include <span>

// The kiosk drivers' settings in "Quillon_Borne.ini", section "BORNE PRIX".
//
// A driver lists its keys once, in file order, as a table of
// TParametreBorne: the key, the field of the driver that holds its value and
// its default. The same three loops below set the defaults, read the file and
// write it, for every driver.
namespace ParametresBorne
{
// The section shared by the core's keys and every driver's.
inline const QString Section = QStringLiteral("BORNE PRIX");

// The settings file `Fichier` read whole. Throws EErreur when no file is
// given (the caller must say where the settings live: there is no fallback
// to the working folder) and when the file exists but cannot be read. A
// missing file reads as empty, every key then taking its default.
TFichierIni Ouvre(const QString &Fichier);

// One key: an integer or a text. `Entier` or `Texte` (exactly one of them)
// reaches the field in a driver.
template <class TPilote>
struct TParametre {
    QString Cle;
    std::int32_t &(*Entier)(TPilote &) = nullptr;
    QString &(*Texte)(TPilote &) = nullptr;
    std::int32_t DefautEntier = 0;
    QString DefautTexte;
};

// The field at the end of `Chemin`, a chain of members from the driver: one
// member (&TBorne::PortEcoute) or a member and one of its own
// (&TBorneGEMPSY::Prix, &TElementGEMPSY::Police).
template <class TPilote, auto... Chemin>
auto &Champ(TPilote &Pilote)
{
    return (Pilote.*....*Chemin);
}

// An integer key and a text key of the table.
template <class TPilote, auto... Chemin>
TParametre<TPilote> Entier(QString Cle, std::int32_t Defaut)
{
    return {std::move(Cle), &Champ<TPilote, Chemin...>, nullptr, Defaut, {}};
}

template <class TPilote, auto... Chemin>
TParametre<TPilote> Texte(QString Cle, QString Defaut = {})
{
    return {std::move(Cle), nullptr, &Champ<TPilote, Chemin...>, 0, std::move(Defaut)};
}

template <class TPilote>
void MetDefauts(std::span<const TParametre<TPilote>> Table, TPilote &Pilote)
{
    for (const TParametre<TPilote> &p : Table) {
        if (p.Entier != nullptr)
            p.Entier(Pilote) = p.DefautEntier;
        else
            p.Texte(Pilote) = p.DefautTexte;
    }
}

// The keys of a table, in its order.
template <class TPilote>
QStringList Cles(std::span<const TParametre<TPilote>> Table)
{
    QStringList cles;
    for (const TParametre<TPilote> &p : Table)
        cles << p.Cle;
    return cles;
}

// Every key in table order; a missing key gives the default. Throws EErreur
// naming the key, the file, the line and the value when an integer does not
// parse: a hand edit that is a little wrong must not become the default.
template <class TPilote>
void Lit(const TFichierIni &Ini, std::span<const TParametre<TPilote>> Table, TPilote &Pilote)
{
    for (const TParametre<TPilote> &p : Table) {
        if (p.Entier != nullptr)
            p.Entier(Pilote) = Ini.LitEntierStrict(Section, p.Cle, p.DefautEntier);
        else
            p.Texte(Pilote) = Ini.LitTexte(Section, p.Cle, p.DefautTexte);
    }
}

// Every key in table order, integers in decimal and texts as they are; a key
// the file does not hold yet goes at the end of the section.
template <class TPilote>
void Ecrit(TFichierIni &Ini, std::span<const TParametre<TPilote>> Table, TPilote &Pilote)
{
    for (const TParametre<TPilote> &p : Table) {
        if (p.Entier != nullptr)
            Ini.EcritEntier(Section, p.Cle, p.Entier(Pilote));
        else
            Ini.EcritTexte(Section, p.Cle, p.Texte(Pilote));
    }
}
} // namespace ParametresBorne
