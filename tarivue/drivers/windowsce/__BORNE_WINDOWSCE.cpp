#include "__BORNE_WINDOWSCE.h"

#include "CodePage.h"
#include "Erreur.h"
#include "FicheBorne.h"
#include "FichierIni.h"
#include "Nombres.h"
#include "TexteBorne.h"
#include "UDataModule.h"
#include "_Chaines.h"

#include <QFile>

namespace
{
using B = TBorneWINDOWSCE;

const QString SectionBornePrix = QStringLiteral("BORNE PRIX");

constexpr TParametreWINDOWSCE Entier(const char *Cle, std::int32_t B::*Champ, std::int32_t Defaut)
{
    return {Cle, Champ, nullptr, Defaut};
}

constexpr TParametreWINDOWSCE Texte(const char *Cle, QString B::*Champ)
{
    return {Cle, nullptr, Champ, 0};
}

constexpr std::int32_t Noir = 0;
constexpr std::int32_t Blanc = 16777215;
constexpr std::int32_t Arial = 0;
constexpr std::int32_t Centre = 1;

// The kiosk needs this long to clear its screen before it draws again.
constexpr int PauseEffacement = 400;
} // namespace

constinit const std::array<TElementWINDOWSCE, 6> ElementsWINDOWSCE = {{
    {TrameWINDOWSCE::CommandeLibelle, "Libelle", "LIBELLE", &B::LibellePolice, &B::LibelleTaille,
     &B::LibelleCouleur, &B::LibelleCouleurFond, &B::LibelleAlignement, nullptr},
    {TrameWINDOWSCE::CommandePrix, "Prix", "PRIX", &B::PrixPolice, &B::PrixTaille, &B::PrixCouleur,
     &B::PrixCouleurFond, &B::PrixAlignement, &B::PrixTexte},
    {TrameWINDOWSCE::CommandePrixPromo, "PrixPromo", "PRIX PROMO", &B::PrixPromoPolice, &B::PrixPromoTaille,
     &B::PrixPromoCouleur, &B::PrixPromoCouleurFond, &B::PrixPromoAlignement, &B::PrixPromoTexte},
    {TrameWINDOWSCE::CommandeInconnu, "Inconnu", "INCONNU", &B::InconnuPolice, &B::InconnuTaille,
     &B::InconnuCouleur, &B::InconnuCouleurFond, &B::InconnuAlignement, &B::InconnuTexte},
    {TrameWINDOWSCE::CommandeCopyright, "Copyright", "COPYRIGHT", &B::CopyrightPolice, &B::CopyrightTaille,
     &B::CopyrightCouleur, &B::CopyrightCouleurFond, &B::CopyrightAlignement, &B::CopyrightTexte},
    {TrameWINDOWSCE::CommandeInvite, "Invite", "INVITE", &B::InvitePolice, &B::InviteTaille, &B::InviteCouleur,
     &B::InviteCouleurFond, &B::InviteAlignement, &B::InviteTexte},
}};

constinit const std::array<TParametreWINDOWSCE, 37> ParametresWINDOWSCE = {{
    Entier("PORT ECOUTE WINDOWSCE", &B::PortEcoute, 1234),
    Entier("PORT EMISSION WINDOWSCE", &B::PortEmission, 1235),
    Entier("LIBELLE POLICE WINDOWSCE", &B::LibellePolice, Arial),
    Entier("LIBELLE TAILLE POLICE WINDOWSCE", &B::LibelleTaille, TailleParDefautWINDOWSCE),
    Entier("LIBELLE COULEUR WINDOWSCE", &B::LibelleCouleur, Noir),
    Entier("LIBELLE COULEUR FOND WINDOWSCE", &B::LibelleCouleurFond, Blanc),
    Entier("LIBELLE ALIGNEMENT WINDOWSCE", &B::LibelleAlignement, Centre),
    Entier("PRIX POLICE WINDOWSCE", &B::PrixPolice, Arial),
    Entier("PRIX TAILLE POLICE WINDOWSCE", &B::PrixTaille, TailleParDefautWINDOWSCE),
    Entier("PRIX COULEUR WINDOWSCE", &B::PrixCouleur, Noir),
    Entier("PRIX COULEUR FOND WINDOWSCE", &B::PrixCouleurFond, Blanc),
    Entier("PRIX ALIGNEMENT WINDOWSCE", &B::PrixAlignement, Centre),
    Texte("PRIX TEXTE WINDOWSCE", &B::PrixTexte),
    Entier("PRIX PROMO POLICE WINDOWSCE", &B::PrixPromoPolice, Arial),
    Entier("PRIX PROMO TAILLE POLICE WINDOWSCE", &B::PrixPromoTaille, TailleParDefautWINDOWSCE),
    Entier("PRIX PROMO COULEUR WINDOWSCE", &B::PrixPromoCouleur, Noir),
    Entier("PRIX PROMO COULEUR FOND WINDOWSCE", &B::PrixPromoCouleurFond, Blanc),
    Entier("PRIX PROMO ALIGNEMENT WINDOWSCE", &B::PrixPromoAlignement, Centre),
    Texte("PRIX PROMO TEXTE WINDOWSCE", &B::PrixPromoTexte),
    Entier("INCONNU POLICE WINDOWSCE", &B::InconnuPolice, Arial),
    Entier("INCONNU TAILLE POLICE WINDOWSCE", &B::InconnuTaille, TailleParDefautWINDOWSCE),
    Entier("INCONNU COULEUR WINDOWSCE", &B::InconnuCouleur, Noir),
    Entier("INCONNU COULEUR FOND WINDOWSCE", &B::InconnuCouleurFond, Blanc),
    Entier("INCONNU ALIGNEMENT WINDOWSCE", &B::InconnuAlignement, Centre),
    Texte("INCONNU TEXTE WINDOWSCE", &B::InconnuTexte),
    Entier("COPYRIGHT POLICE WINDOWSCE", &B::CopyrightPolice, Arial),
    Entier("COPYRIGHT TAILLE POLICE WINDOWSCE", &B::CopyrightTaille, TailleParDefautWINDOWSCE),
    Entier("COPYRIGHT COULEUR WINDOWSCE", &B::CopyrightCouleur, Noir),
    Entier("COPYRIGHT COULEUR FOND WINDOWSCE", &B::CopyrightCouleurFond, Blanc),
    Entier("COPYRIGHT ALIGNEMENT WINDOWSCE", &B::CopyrightAlignement, Centre),
    Texte("COPYRIGHT TEXTE WINDOWSCE", &B::CopyrightTexte),
    Entier("INVITE POLICE WINDOWSCE", &B::InvitePolice, Arial),
    Entier("INVITE TAILLE POLICE WINDOWSCE", &B::InviteTaille, TailleParDefautWINDOWSCE),
    Entier("INVITE COULEUR WINDOWSCE", &B::InviteCouleur, Noir),
    Entier("INVITE COULEUR FOND WINDOWSCE", &B::InviteCouleurFond, Blanc),
    Entier("INVITE ALIGNEMENT WINDOWSCE", &B::InviteAlignement, Centre),
    Texte("INVITE TEXTE WINDOWSCE", &B::InviteTexte),
}};

namespace TrameWINDOWSCE
{
QString EffaceEcran()
{
    return QStringLiteral("1");
}

QString TailleEnPoints(std::int32_t Taille)
{
    if (Taille < 0 || Taille >= TaillesPolice.size())
        Taille = TailleParDefautWINDOWSCE;
    return TaillesPolice.at(Taille);
}

QString Affichage(int Commande, const TAttributsWINDOWSCE &Attributs, const QString &Texte)
{
    const QChar separateur = QLatin1Char(';');
    return QString::number(Commande) + separateur + QString::number(Attributs.Police) + separateur
           + TailleEnPoints(Attributs.Taille) + separateur + QString::number(Attributs.Couleur) + separateur
           + QString::number(Attributs.CouleurFond) + separateur + QString::number(Attributs.Alignement)
           + separateur + TexteBorne::Plie(Texte);
}

QString TextePrix(const QString &Prefixe, double Prix)
{
    const QString prix = Nombres::FormatDiese00(Prix);
    return Prefixe.isEmpty() ? prix : Prefixe + QLatin1Char(' ') + prix;
}
} // namespace TrameWINDOWSCE

TBorneWINDOWSCE::TBorneWINDOWSCE()
{
    for (const TParametreWINDOWSCE &p : ParametresWINDOWSCE) {
        if (p.Entier != nullptr)
            this->*p.Entier = p.Defaut;
        else
            (this->*p.Texte).clear();
    }
}

bool TBorneWINDOWSCE::InitialisationOK(IFicheBorne *LFichePrincipale)
{
    FichePrincipale = LFichePrincipale;
    try {
        ChargeParametre();
    } catch (const std::exception &e) {
        if (FichePrincipale != nullptr)
            FichePrincipale->AlimenteHistorique(
                QStringLiteral("Une exception est survenue lors de l'initilisation de l'objet BORNE_WINDOWSCE -> ")
                + MessageDe(e));
        return false;
    }
    // A size the kiosk does not know is replaced in the frames; say so once,
    // so that the operator learns which key of the file to correct.
    if (FichePrincipale != nullptr) {
        for (const TElementWINDOWSCE &element : ElementsWINDOWSCE) {
            const std::int32_t taille = this->*element.Taille;
            if (taille < 0 || taille >= TaillesPolice.size())
                FichePrincipale->AlimenteHistorique(
                    QStringLiteral("Taille de police inconnue (%1) pour \"%2 TAILLE POLICE WINDOWSCE\" : la borne "
                                   "recevra la taille %3")
                        .arg(taille)
                        .arg(QLatin1String(element.Cle), TrameWINDOWSCE::TailleEnPoints(taille)));
        }
    }
    return true;
}

void TBorneWINDOWSCE::ChargeParametre()
{
    const QString chemin = ::FichierParametresBorne();
    // The INI layer reads an unreadable file as empty; the defaults would then
    // silently replace the operator's settings.
    QFile fichier(chemin);
    if (fichier.exists() && !fichier.open(QIODevice::ReadOnly))
        throw EErreur(QStringLiteral("Impossible de lire le fichier de paramètres \"%1\"").arg(chemin));
    fichier.close();

    const TFichierIni ini(chemin);
    for (const TParametreWINDOWSCE &p : ParametresWINDOWSCE) {
        const QString cle = QLatin1String(p.Cle);
        if (p.Entier != nullptr)
            this->*p.Entier = ini.LitEntier(SectionBornePrix, cle, p.Defaut);
        else
            this->*p.Texte = ini.LitTexte(SectionBornePrix, cle, QString());
    }
}

void TBorneWINDOWSCE::SauveParametre()
{
    TFichierIni ini(::FichierParametresBorne());
    for (const TParametreWINDOWSCE &p : ParametresWINDOWSCE) {
        const QString cle = QLatin1String(p.Cle);
        if (p.Entier != nullptr)
            ini.EcritEntier(SectionBornePrix, cle, this->*p.Entier);
        else
            ini.EcritTexte(SectionBornePrix, cle, this->*p.Texte);
    }
    ini.Enregistre();
}

QString TBorneWINDOWSCE::Trame(int Commande, const QString &Texte) const
{
    const TElementWINDOWSCE &element = ElementsWINDOWSCE.at(static_cast<std::size_t>(Commande - TrameWINDOWSCE::CommandeLibelle));
    return TrameWINDOWSCE::Affichage(Commande, element.Attributs(*this), Texte);
}

void TBorneWINDOWSCE::RecupereCodeProduit(const QString &TrameRecu, QString &Code) const
{
    Code = CodePremierMot(TrameRecu);
}

void TBorneWINDOWSCE::AnalyseTrame(const QString &TrameRecu)
{
    EffaceEcran();
    if (TrameRecu.size() < 2) {
        AfficheInvite();
    } else {
        QString code;
        RecupereCodeProduit(TrameRecu, code);
        if (FichePrincipale != nullptr) {
            FichePrincipale->ECodeProduit = code;
            if (FichePrincipale->RechercheArticle(code))
                AfficheArticle();
            else
                AfficheArticleInconnu();
        }
    }
    AfficheCopyright();
}

void TBorneWINDOWSCE::EffaceEcran()
{
    EffaceEcranPuisAttend(TrameWINDOWSCE::EffaceEcran(), PauseEffacement);
}

void TBorneWINDOWSCE::AfficheArticle()
{
    if (FichePrincipale == nullptr)
        return;
    IFicheBorne &fiche = *FichePrincipale;
    try {
        fiche.EffaceChampsVisu();
        fiche.ECodeProduit = fiche.Article_Code_Barre_Initial;
        fiche.ELibelleProduit = fiche.Article_Libelle;
        fiche.EPrixProduit = TrameWINDOWSCE::TextePrix(PrixTexte, fiche.Article_PVTTC);
        const bool promo = EnPromo(fiche);
        fiche.EnvoyerTrame(Trame(TrameWINDOWSCE::CommandeLibelle, fiche.ELibelleProduit));
        if (promo) {
            fiche.EPrixPromo = TrameWINDOWSCE::TextePrix(PrixPromoTexte, fiche.Article_Promo_TTC);
            fiche.EnvoyerTrame(Trame(TrameWINDOWSCE::CommandePrixPromo, fiche.EPrixPromo));
        } else {
            fiche.EnvoyerTrame(Trame(TrameWINDOWSCE::CommandePrix, fiche.EPrixProduit));
        }
    } catch (const std::exception &e) {
        fiche.AlimenteHistorique(
            QStringLiteral("Une exception est survenue lors de l'affichage de l'article sur la borne -> ")
            + MessageDe(e));
    }
}

void TBorneWINDOWSCE::AfficheArticleInconnu()
{
    if (FichePrincipale == nullptr)
        return;
    FichePrincipale->EffaceChampsVisu();
    FichePrincipale->ELibelleProduit = InconnuTexte;
    FichePrincipale->EnvoyerTrame(Trame(TrameWINDOWSCE::CommandeInconnu, FichePrincipale->ELibelleProduit));
}

void TBorneWINDOWSCE::AfficheCopyright()
{
    if (FichePrincipale == nullptr)
        return;
    FichePrincipale->EnvoyerTrame(Trame(TrameWINDOWSCE::CommandeCopyright, CopyrightTexte));
}

void TBorneWINDOWSCE::AfficheInvite()
{
    if (FichePrincipale == nullptr)
        return;
    FichePrincipale->EnvoyerTrame(Trame(TrameWINDOWSCE::CommandeInvite, InviteTexte));
}
