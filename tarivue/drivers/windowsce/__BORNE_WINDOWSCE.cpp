#include "windowsce/__BORNE_WINDOWSCE.h"

#include "Erreur.h"
#include "ContexteRecherche.h"
#include "FichierIni.h"
#include "Nombres.h"
#include "ProgrammeReponse.h"
#include "TexteBorne.h"
#include "TextesBornes.h"

namespace
{
using B = TBorneWINDOWSCE;
using ParametresBorne::Entier;
using ParametresBorne::Texte;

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

std::span<const ParametresBorne::TParametre<TBorneWINDOWSCE>> ParametresWINDOWSCE()
{
    static const std::array<ParametresBorne::TParametre<B>, 37> table = {{
        Entier<B, &B::PortEcoute>(QStringLiteral("PORT ECOUTE WINDOWSCE"), B::PortEcouteDefaut),
        Entier<B, &B::PortEmission>(QStringLiteral("PORT EMISSION WINDOWSCE"), B::PortEmissionDefaut),
        Entier<B, &B::LibellePolice>(QStringLiteral("LIBELLE POLICE WINDOWSCE"), Arial),
        Entier<B, &B::LibelleTaille>(QStringLiteral("LIBELLE TAILLE POLICE WINDOWSCE"), TailleParDefautWINDOWSCE),
        Entier<B, &B::LibelleCouleur>(QStringLiteral("LIBELLE COULEUR WINDOWSCE"), Noir),
        Entier<B, &B::LibelleCouleurFond>(QStringLiteral("LIBELLE COULEUR FOND WINDOWSCE"), Blanc),
        Entier<B, &B::LibelleAlignement>(QStringLiteral("LIBELLE ALIGNEMENT WINDOWSCE"), Centre),
        Entier<B, &B::PrixPolice>(QStringLiteral("PRIX POLICE WINDOWSCE"), Arial),
        Entier<B, &B::PrixTaille>(QStringLiteral("PRIX TAILLE POLICE WINDOWSCE"), TailleParDefautWINDOWSCE),
        Entier<B, &B::PrixCouleur>(QStringLiteral("PRIX COULEUR WINDOWSCE"), Noir),
        Entier<B, &B::PrixCouleurFond>(QStringLiteral("PRIX COULEUR FOND WINDOWSCE"), Blanc),
        Entier<B, &B::PrixAlignement>(QStringLiteral("PRIX ALIGNEMENT WINDOWSCE"), Centre),
        Texte<B, &B::PrixTexte>(QStringLiteral("PRIX TEXTE WINDOWSCE")),
        Entier<B, &B::PrixPromoPolice>(QStringLiteral("PRIX PROMO POLICE WINDOWSCE"), Arial),
        Entier<B, &B::PrixPromoTaille>(QStringLiteral("PRIX PROMO TAILLE POLICE WINDOWSCE"), TailleParDefautWINDOWSCE),
        Entier<B, &B::PrixPromoCouleur>(QStringLiteral("PRIX PROMO COULEUR WINDOWSCE"), Noir),
        Entier<B, &B::PrixPromoCouleurFond>(QStringLiteral("PRIX PROMO COULEUR FOND WINDOWSCE"), Blanc),
        Entier<B, &B::PrixPromoAlignement>(QStringLiteral("PRIX PROMO ALIGNEMENT WINDOWSCE"), Centre),
        Texte<B, &B::PrixPromoTexte>(QStringLiteral("PRIX PROMO TEXTE WINDOWSCE")),
        Entier<B, &B::InconnuPolice>(QStringLiteral("INCONNU POLICE WINDOWSCE"), Arial),
        Entier<B, &B::InconnuTaille>(QStringLiteral("INCONNU TAILLE POLICE WINDOWSCE"), TailleParDefautWINDOWSCE),
        Entier<B, &B::InconnuCouleur>(QStringLiteral("INCONNU COULEUR WINDOWSCE"), Noir),
        Entier<B, &B::InconnuCouleurFond>(QStringLiteral("INCONNU COULEUR FOND WINDOWSCE"), Blanc),
        Entier<B, &B::InconnuAlignement>(QStringLiteral("INCONNU ALIGNEMENT WINDOWSCE"), Centre),
        Texte<B, &B::InconnuTexte>(QStringLiteral("INCONNU TEXTE WINDOWSCE")),
        Entier<B, &B::CopyrightPolice>(QStringLiteral("COPYRIGHT POLICE WINDOWSCE"), Arial),
        Entier<B, &B::CopyrightTaille>(QStringLiteral("COPYRIGHT TAILLE POLICE WINDOWSCE"), TailleParDefautWINDOWSCE),
        Entier<B, &B::CopyrightCouleur>(QStringLiteral("COPYRIGHT COULEUR WINDOWSCE"), Noir),
        Entier<B, &B::CopyrightCouleurFond>(QStringLiteral("COPYRIGHT COULEUR FOND WINDOWSCE"), Blanc),
        Entier<B, &B::CopyrightAlignement>(QStringLiteral("COPYRIGHT ALIGNEMENT WINDOWSCE"), Centre),
        Texte<B, &B::CopyrightTexte>(QStringLiteral("COPYRIGHT TEXTE WINDOWSCE")),
        Entier<B, &B::InvitePolice>(QStringLiteral("INVITE POLICE WINDOWSCE"), Arial),
        Entier<B, &B::InviteTaille>(QStringLiteral("INVITE TAILLE POLICE WINDOWSCE"), TailleParDefautWINDOWSCE),
        Entier<B, &B::InviteCouleur>(QStringLiteral("INVITE COULEUR WINDOWSCE"), Noir),
        Entier<B, &B::InviteCouleurFond>(QStringLiteral("INVITE COULEUR FOND WINDOWSCE"), Blanc),
        Entier<B, &B::InviteAlignement>(QStringLiteral("INVITE ALIGNEMENT WINDOWSCE"), Centre),
        Texte<B, &B::InviteTexte>(QStringLiteral("INVITE TEXTE WINDOWSCE")),
    }};
    return table;
}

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
    ParametresBorne::MetDefauts(ParametresWINDOWSCE(), *this);
}

bool TBorneWINDOWSCE::InitialisationOK(const QString &FichierParametres, QStringList &Historique)
{
    try {
        ChargeParametre(FichierParametres);
    } catch (const std::exception &e) {
        Historique << TextesBornes::EchecInitialisationWINDOWSCE + MessageDe(e);
        return false;
    }
    // A size the kiosk does not know is replaced in the frames; say so once,
    // so that the operator learns which key of the file to correct.
    for (const TElementWINDOWSCE &element : ElementsWINDOWSCE) {
        const std::int32_t taille = this->*element.Taille;
        if (taille < 0 || taille >= TaillesPolice.size())
            Historique << TextesBornes::TailleInconnueWINDOWSCE(taille, QLatin1String(element.Cle) + QStringLiteral(" TAILLE POLICE WINDOWSCE"),
                                                                TrameWINDOWSCE::TailleEnPoints(taille));
    }
    return true;
}

void TBorneWINDOWSCE::ChargeParametre(const QString &FichierParametres)
{
    ParametresBorne::Lit(ParametresBorne::Ouvre(FichierParametres), ParametresWINDOWSCE(), *this);
}

void TBorneWINDOWSCE::SauveParametre(const QString &FichierParametres)
{
    TFichierIni ini = ParametresBorne::Ouvre(FichierParametres);
    ParametresBorne::Ecrit(ini, ParametresWINDOWSCE(), *this);
    ini.Enregistre();
}

QString TBorneWINDOWSCE::Trame(int Commande, const QString &Texte) const
{
    const TElementWINDOWSCE &element = ElementsWINDOWSCE.at(static_cast<std::size_t>(Commande - TrameWINDOWSCE::CommandeLibelle));
    return TrameWINDOWSCE::Affichage(Commande, element.Attributs(*this), Texte);
}

bool TBorneWINDOWSCE::RepondSansRecherche(const QString &TrameRecu, TProgrammeReponse &Reponse)
{
    if (TrameRecu.size() >= 2)
        return false;
    AfficheInvite(Reponse);
    return true;
}

void TBorneWINDOWSCE::DebutReponse(TProgrammeReponse &Reponse)
{
    EffaceEcran(Reponse);
}

QString TBorneWINDOWSCE::CodeProduit(const QString &TrameRecu, const IContexteRecherche &Contexte) const
{
    return CodePremierMot(TrameRecu, Contexte);
}

void TBorneWINDOWSCE::EffaceEcran(TProgrammeReponse &Reponse)
{
    Reponse.AjouteTrame(TrameWINDOWSCE::EffaceEcran());
    // The kiosk ignores frames while it clears its screen.
    Reponse.AjoutePause(PauseEffacement);
}

void TBorneWINDOWSCE::AfficheArticle(const TFicheArticle &Article, TProgrammeReponse &Reponse)
{
    const QString prix = TrameWINDOWSCE::TextePrix(PrixTexte, Article.PVTTC);
    Reponse.Champs.LibelleProduit = Article.Libelle;
    Reponse.Champs.PrixProduit = prix;
    const bool promo = EnPromo(Article);
    Reponse.AjouteTrame(Trame(TrameWINDOWSCE::CommandeLibelle, Article.Libelle));
    if (promo) {
        const QString prixPromo = TrameWINDOWSCE::TextePrix(PrixPromoTexte, Article.PromoTTC);
        Reponse.Champs.PrixPromo = prixPromo;
        Reponse.AjouteTrame(Trame(TrameWINDOWSCE::CommandePrixPromo, prixPromo));
    } else {
        Reponse.AjouteTrame(Trame(TrameWINDOWSCE::CommandePrix, prix));
    }
}

void TBorneWINDOWSCE::AfficheArticleInconnu(const QString &, TProgrammeReponse &Reponse)
{
    Reponse.Champs.Efface();
    Reponse.Champs.LibelleProduit = InconnuTexte;
    Reponse.AjouteTrame(Trame(TrameWINDOWSCE::CommandeInconnu, InconnuTexte));
}

void TBorneWINDOWSCE::FinReponse(TProgrammeReponse &Reponse)
{
    Reponse.AjouteTrame(Trame(TrameWINDOWSCE::CommandeCopyright, CopyrightTexte));
}

void TBorneWINDOWSCE::AfficheInvite(TProgrammeReponse &Reponse)
{
    EffaceEcran(Reponse);
    Reponse.AjouteTrame(Trame(TrameWINDOWSCE::CommandeInvite, InviteTexte));
    FinReponse(Reponse);
}
