#include "ParametrageGEMPSY.h"

#include <array>

namespace ParametrageGEMPSY
{
namespace
{
const std::array<TElementGEMPSY TBorneGEMPSY::*, 10> ElementsDesLignes{
    &TBorneGEMPSY::Libelle,
    &TBorneGEMPSY::Prix,
    &TBorneGEMPSY::PrixPromo,
    &TBorneGEMPSY::Invite,
    &TBorneGEMPSY::Inconnu,
    &TBorneGEMPSY::Texte1,
    &TBorneGEMPSY::Texte2,
    &TBorneGEMPSY::Texte3,
    &TBorneGEMPSY::Texte4,
    &TBorneGEMPSY::Copyright,
};
} // namespace

const QStringList &Champs()
{
    static const QStringList champs = {QStringLiteral("Libellé"), QStringLiteral("Prix"), QStringLiteral("Prix Promo"),
                                       QStringLiteral("Message Invite"), QStringLiteral("Article inconnu"),
                                       QStringLiteral("Texte 1"), QStringLiteral("Texte 2"), QStringLiteral("Texte 3"),
                                       QStringLiteral("Texte 4"), QStringLiteral("Copyright")};
    return champs;
}

const QStringList &Actifs()
{
    static const QStringList actifs = {QStringLiteral("Désactivé"), QStringLiteral("Actif sur tous"),
                                       QStringLiteral("Actif sur prix normal"), QStringLiteral("Actif sur prix promo")};
    return actifs;
}

const QStringList &Polices()
{
    static const QStringList polices = {
        QStringLiteral("6X8      20 caractères 8 lignes"), QStringLiteral("8X12    15 caractères 5 lignes"),
        QStringLiteral("12X16  10 caractères 4 lignes"), QStringLiteral("12X32  10 caractères 2 lignes")};
    return polices;
}

const QStringList &TypesAffichage()
{
    static const QStringList types = {QStringLiteral("Texte normal"), QStringLiteral("Texte clignotant"),
                                      QStringLiteral("Texte en inverse vidéo")};
    return types;
}

TElementGEMPSY *Element(TBorneGEMPSY &Borne, int Ligne)
{
    if (Ligne < 0 || Ligne >= static_cast<int>(ElementsDesLignes.size()))
        return nullptr;
    return &(Borne.*ElementsDesLignes[static_cast<std::size_t>(Ligne)]);
}

TLibelles Libelles(int Ligne)
{
    if (Ligne == 3 || Ligne == 4)
        return {QStringLiteral("Ligne 1 :"), QStringLiteral("Ligne 2 :"), true};
    if (Ligne >= 5 && Ligne <= 9)
        return {QStringLiteral("Texte :"), QStringLiteral("Suffixe :"), false};
    return {QStringLiteral("Prefixe :"), QStringLiteral("Suffixe :"), true};
}

int EntreeDeValeur(std::int32_t Valeur, const QStringList &Entrees)
{
    return Valeur >= 0 && Valeur < Entrees.size() ? Valeur : -1;
}
} // namespace ParametrageGEMPSY
