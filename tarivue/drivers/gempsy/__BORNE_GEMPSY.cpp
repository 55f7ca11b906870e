#include "gempsy/__BORNE_GEMPSY.h"

#include "Erreur.h"
#include "ContexteRecherche.h"
#include "FichierIni.h"
#include "Nombres.h"
#include "ProgrammeReponse.h"
#include "TexteBorne.h"
#include "TextesBornes.h"

#include <array>
#include <vector>

namespace
{
using B = TBorneGEMPSY;
using E = TElementGEMPSY;
using ParametresBorne::Entier;
using ParametresBorne::Texte;

// Font byte, lines byte, width byte, characters per line, row step. The
// 12 x 32 font's byte is 0x37: the kiosk has no font 4.
constexpr std::array<TPoliceGEMPSY, 4> Polices{{
    {u'\x31', u'\x38', u'\x44', 20, 2}, // 6 x 8
    {u'\x32', u'\x35', u'\x3F', 15, 3}, // 8 x 12
    {u'\x33', u'\x34', u'\x3A', 10, 4}, // 12 x 16
    {u'\x37', u'\x32', u'\x3A', 10, 8}, // 12 x 32
}};

TElementGEMPSY Element(std::int32_t Actif, std::int32_t TypeTexte, std::int32_t Police, std::int32_t PositionV,
                       const char *Prefixe = "", const char *Suffixe = "")
{
    return TElementGEMPSY{.Actif = Actif,
                          .TypeTexte = TypeTexte,
                          .Police = Police,
                          .PositionH = 1,
                          .PositionV = PositionV,
                          .Prefixe = QString::fromLatin1(Prefixe),
                          .Suffixe = QString::fromLatin1(Suffixe)};
}

QString Cle(const char *Mot, const char *Attribut)
{
    return QString::fromLatin1(Mot) + QLatin1Char(' ') + QString::fromLatin1(Attribut) + QStringLiteral(" GEMPSY");
}

// The seven keys of the element `Champ`, named after its key word `Mot`, with
// the element's factory layout as defaults.
template <TElementGEMPSY TBorneGEMPSY::*Champ>
void AjouteElement(std::vector<ParametresBorne::TParametre<B>> &Table, const char *Mot, const TElementGEMPSY &Defaut)
{
    Table.push_back(Entier<B, Champ, &E::Actif>(Cle(Mot, "ACTIF"), Defaut.Actif));
    Table.push_back(Entier<B, Champ, &E::TypeTexte>(Cle(Mot, "TYPE TEXT"), Defaut.TypeTexte));
    Table.push_back(Entier<B, Champ, &E::Police>(Cle(Mot, "POLICE"), Defaut.Police));
    Table.push_back(Entier<B, Champ, &E::PositionV>(Cle(Mot, "POSITION VERTICAL"), Defaut.PositionV));
    Table.push_back(Entier<B, Champ, &E::PositionH>(Cle(Mot, "POSITION HORIZONTAL"), Defaut.PositionH));
    Table.push_back(Texte<B, Champ, &E::Prefixe>(Cle(Mot, "PREFIXE"), Defaut.Prefixe));
    Table.push_back(Texte<B, Champ, &E::Suffixe>(Cle(Mot, "SUFFIXE"), Defaut.Suffixe));
}
} // namespace

std::span<const ParametresBorne::TParametre<TBorneGEMPSY>> ParametresGEMPSY()
{
    static const std::vector<ParametresBorne::TParametre<B>> table = [] {
        std::vector<ParametresBorne::TParametre<B>> t;
        t.reserve(73);
        t.push_back(Entier<B, &B::PortEcoute>(QStringLiteral("PORT ECOUTE GEMPSY"), B::PortEcouteDefaut));
        t.push_back(Entier<B, &B::PortEmission>(QStringLiteral("PORT EMISSION GEMPSY"), B::PortEmissionDefaut));
        t.push_back(Texte<B, &B::AdresseIP>(QStringLiteral("ADRESSE IP GEMPSY"), QStringLiteral("192.168.0.2")));
        // The ten elements in file order, each with its key word and factory layout.
        AjouteElement<&B::Libelle>(t, "LIBELLE", Element(1, 0, 0, 1));
        AjouteElement<&B::Prix>(t, "PRIX", Element(2, 0, 1, 7, "", "Eur"));
        AjouteElement<&B::PrixPromo>(t, "PRIX PROMO", Element(3, 1, 1, 7, "Promo:", "Eur"));
        AjouteElement<&B::Invite>(t, "MESSAGE INVITE", Element(1, 0, 0, 7, "***BORNE  DE PRIX***", "****CODE  BARRE*****"));
        AjouteElement<&B::Inconnu>(t, "ARTICLE INCONNU", Element(1, 0, 0, 7, "*  ARTICLE INCONNU *", "********************"));
        AjouteElement<&B::Texte1>(t, "TEXTE 1", Element(3, 1, 0, 6, "********************"));
        AjouteElement<&B::Texte2>(t, "TEXTE 2", Element(3, 1, 0, 11, "********************"));
        AjouteElement<&B::Texte3>(t, "TEXTE 3", Element(2, 0, 0, 5, "____________________"));
        AjouteElement<&B::Texte4>(t, "TEXTE 4", Element(2, 0, 0, 10, "____________________"));
        AjouteElement<&B::Copyright>(t, "COPYRIGHT", Element(1, 0, 0, 15, "ZEPHIR LAB 2008"));
        return t;
    }();
    return table;
}

namespace TrameGEMPSY
{
QString EffaceEcran()
{
    return QString(QChar(u'\x1F'));
}

TPoliceGEMPSY Police(std::int32_t Police)
{
    return Police >= 0 && Police < static_cast<std::int32_t>(Polices.size()) ? Polices[static_cast<std::size_t>(Police)] : Polices[0];
}

char16_t OctetMode(std::int32_t TypeTexte)
{
    switch (TypeTexte) {
    case 1:
        return u'\x20';
    case 2:
        return u'\x21';
    default:
        return u'\x1B';
    }
}

QStringList LignesTexte(const QString &Chaine, const TElementGEMPSY &Configuration)
{
    // Folded before it is cut: one character per screen cell, none of them a
    // command.
    const QString texte = TexteBorne::Plie(Chaine);
    const TPoliceGEMPSY police = Police(Configuration.Police);
    QStringList trames;
    if (Configuration.PositionH < 1 || Configuration.PositionH > police.CaracteresParLigne)
        return trames;
    const qsizetype place = police.CaracteresParLigne - (Configuration.PositionH - 1);
    const QChar colonne(char16_t(0x30 + Configuration.PositionH - 1));
    const QChar mode(OctetMode(Configuration.TypeTexte));
    // The row byte is not bounded: the lines of a text longer than the screen
    // go on below its last row (0x3F).
    std::int64_t rangee = 0x30 + static_cast<std::int64_t>(Configuration.PositionV) - 1;
    for (qsizetype debut = 0; debut < texte.size(); debut += place, rangee += police.PasDeRangee) {
        QString trame;
        trame.reserve(6 + place);
        trame += mode;
        trame += QChar(police.Octet);
        // A row byte outside 16 bits would not even be a character: it leaves
        // as "?" like any other character above 127.
        trame += QChar(rangee >= 0 && rangee <= 0xFFFF ? char16_t(rangee) : u'?');
        trame += colonne;
        trame += QChar(police.Lignes);
        trame += QChar(police.Largeur);
        trame += QStringView(texte).mid(debut, place);
        trames << trame;
    }
    return trames;
}
} // namespace TrameGEMPSY

bool ElementActif(std::int32_t Actif, bool EnPromo)
{
    return Actif == 1 || (Actif == 2 && !EnPromo) || (Actif == 3 && EnPromo);
}

TBorneGEMPSY::TBorneGEMPSY()
{
    ParametresBorne::MetDefauts(ParametresGEMPSY(), *this);
    MotDePasseTelnet = QString::fromLatin1(CleGEMPSY::MotDePasseTelnetDefaut);
}

bool TBorneGEMPSY::InitialisationOK(const QString &FichierParametres, QStringList &Historique)
{
    try {
        ChargeParametre(FichierParametres);
        return true;
    } catch (const std::exception &e) {
        Historique << TextesBornes::EchecInitialisationGEMPSY + MessageDe(e);
        return false;
    }
}

void TBorneGEMPSY::ChargeParametre(const QString &FichierParametres)
{
    const TFichierIni ini = ParametresBorne::Ouvre(FichierParametres);
    ParametresBorne::Lit(ini, ParametresGEMPSY(), *this);
    MotDePasseTelnet = ini.LitTexte(ParametresBorne::Section, QString::fromLatin1(CleGEMPSY::MotDePasseTelnet),
                                    QString::fromLatin1(CleGEMPSY::MotDePasseTelnetDefaut));
}

void TBorneGEMPSY::SauveParametre(const QString &FichierParametres)
{
    TFichierIni ini = ParametresBorne::Ouvre(FichierParametres);
    ParametresBorne::Ecrit(ini, ParametresGEMPSY(), *this);
    ini.Enregistre();
}

QString TBorneGEMPSY::CodeProduit(const QString &TrameRecu, const IContexteRecherche &Contexte) const
{
    return CodePremierMot(TrameRecu, Contexte);
}

void TBorneGEMPSY::DebutReponse(TProgrammeReponse &Reponse)
{
    EffaceEcran(Reponse);
}

void TBorneGEMPSY::EffaceEcran(TProgrammeReponse &Reponse)
{
    Reponse.AjouteTrame(TrameGEMPSY::EffaceEcran());
    // The kiosk ignores frames while it clears its screen.
    Reponse.AjoutePause(PauseEffacement);
}

void TBorneGEMPSY::AfficheTexte(const QString &Chaine, TElementGEMPSY Configuration, TProgrammeReponse &Reponse)
{
    for (const QString &trame : TrameGEMPSY::LignesTexte(Chaine, Configuration)) {
        Reponse.AjouteTrame(trame);
        // The kiosk needs this time to draw a line before it takes the next frame.
        Reponse.AjoutePause(PauseLigne);
    }
}

void TBorneGEMPSY::AfficheArticle(const TFicheArticle &Article, TProgrammeReponse &Reponse)
{
    TChampsVisu &champs = Reponse.Champs;
    const QString libelle = Libelle.Prefixe + Article.Libelle + Libelle.Suffixe;
    const QString prix = Prix.Prefixe + Nombres::Format000(Article.PVTTC) + Prix.Suffixe;
    champs.LibelleProduit = libelle;
    champs.PrixProduit = prix;
    const bool promo = EnPromo(Article);
    // Elements sharing a row go out in this fixed order; an element whose
    // row is outside 1 to 16 never shows.
    for (std::int32_t rangee = 1; rangee <= 16; ++rangee) {
        if (Libelle.PositionV == rangee && ElementActif(Libelle.Actif, promo))
            AfficheTexte(libelle, Libelle, Reponse);
        if (Prix.PositionV == rangee && ElementActif(Prix.Actif, promo))
            AfficheTexte(prix, Prix, Reponse);
        if (PrixPromo.PositionV == rangee) {
            if (promo) {
                const QString prixPromo = PrixPromo.Prefixe + Nombres::FormatDiese00(Article.PromoTTC) + PrixPromo.Suffixe;
                champs.PrixPromo = prixPromo;
                if (ElementActif(PrixPromo.Actif, promo))
                    AfficheTexte(prixPromo, PrixPromo, Reponse);
            } else {
                champs.PrixPromo = QString();
            }
        }
        for (const TElementGEMPSY *texte : {&Texte1, &Texte2, &Texte3, &Texte4})
            if (texte->PositionV == rangee && ElementActif(texte->Actif, promo))
                AfficheTexte(texte->Prefixe, *texte, Reponse);
    }
}

void TBorneGEMPSY::AfficheArticleInconnu(const QString &, TProgrammeReponse &Reponse)
{
    Reponse.Champs.Efface();
    if (Inconnu.Actif == 1)
        AfficheTexte(Inconnu.Prefixe + Inconnu.Suffixe, Inconnu, Reponse);
    Reponse.Champs.LibelleProduit = Inconnu.Prefixe + QLatin1Char(' ') + Inconnu.Suffixe;
}

void TBorneGEMPSY::AfficheInvite(TProgrammeReponse &Reponse)
{
    if (Invite.Actif > 0) {
        EffaceEcran(Reponse);
        AfficheTexte(Invite.Prefixe + Invite.Suffixe, Invite, Reponse);
    }
    FinReponse(Reponse);
}

void TBorneGEMPSY::FinReponse(TProgrammeReponse &Reponse)
{
    if (Copyright.Actif > 0)
        AfficheTexte(Copyright.Prefixe, Copyright, Reponse);
}
