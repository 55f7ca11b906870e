#include "TraitementBorne.h"

#include "CodePage.h"
#include "Erreur.h"
#include "Metriques.h"
#include "ServeurUDP.h"
#include "UDataModule.h"
#include "MotsEtNombres.h"

#include <QDir>

TRechercheBorne::TRechercheBorne(TDM &Magasin, const TConfigurationTarivue &Configuration, THistorique &Historique, TMetriques &Metriques,
                                 TErreursSignalees &Signalees, std::unique_ptr<TCodesInconnus> CodesInconnus)
    : FMagasin(Magasin), FConfiguration(Configuration), FHistorique(Historique), FMetriques(Metriques), FSignalees(Signalees),
      FCodesInconnus(std::move(CodesInconnus))
{
}

std::optional<TFicheArticle> TRechercheBorne::RechercheArticle(const QString &Code)
{
    try {
        TResultatRecherche resultat = FMagasin.RechercheArticle(FConfiguration.TypeDeRecherche, FConfiguration.Preferences, Code, FHistorique, FSignalees);
        if (!resultat.Article) {
            if (FCodesInconnus)
                FCodesInconnus->Enregistre(resultat.CodeNormalise.isEmpty() ? Code : resultat.CodeNormalise);
            FMetriques.CodeInconnu();
        }
        return std::move(resultat.Article);
    } catch (const std::exception &) {
        FMetriques.ErreurBase();
        throw;
    }
}

void TRechercheBorne::EanCalculeDernierDigit(QString &Code) const
{
    ::EanCalculeDernierDigit(Code, FConfiguration.Preferences);
}

TTraitementBorne::TTraitementBorne(std::unique_ptr<TBorne> Borne, bool InviteAuRepos, bool ModeDebug, THistorique &Historique,
                                   TRechercheBorne &&Recherche)
    : FBorne(std::move(Borne)), FInviteAuRepos(InviteAuRepos), FModeDebug(ModeDebug), FHistorique(Historique), FRecherche(std::move(Recherche))
{
}

void TTraitementBorne::Traite(const QString & /*Adresse*/, const QByteArray &Octets, TProgrammeReponse &Reponse)
{
    try {
        if (Octets.isEmpty()) {
            if (FBorne && FInviteAuRepos)
                FBorne->AfficheInvite(Reponse);
        } else {
            const QString texte = CodePage::DepuisOctetsBruts(Octets);
            if (FModeDebug)
                FHistorique.Ajoute(QStringLiteral("Trame recu -> ") + TexteLisible(texte));
            if (FBorne)
                FBorne->AnalyseTrame(texte, FRecherche, Reponse);
        }
    } catch (...) {
        // The kiosk gets no more of this answer; its next datagram is handled.
    }
    Q_EMIT ChampsVisuModifies(Reponse.Champs);
}

TEmissionUDP::TEmissionUDP(TServeurUDP &Serveur, THistorique &Historique, std::optional<quint16> PortBornes, bool ModeDebug)
    : FServeur(Serveur), FHistorique(Historique), FPortBornes(PortBornes), FModeDebug(ModeDebug)
{
}

void TEmissionUDP::Emet(const QString &Adresse, const QString &Trame)
{
    try {
        if (!FPortBornes)
            throw EErreur(QStringLiteral("Aucun pilote de borne actif"));
        FServeur.Envoie(CodePage::VersAscii7(Trame), Adresse, *FPortBornes);
        if (FModeDebug)
            FHistorique.Ajoute(QStringLiteral("Emission trame à la borne de prix -> ") + TexteLisible(Trame));
    } catch (const std::exception &e) {
        FHistorique.Ajoute(QStringLiteral("Une exception lors emission trame à la borne de prix -> ") + MessageDe(e));
    }
}

std::unique_ptr<TTraitementBorne> CreeTraitement(std::unique_ptr<TBorne> Borne, const TConfigurationTarivue &Configuration, TDM &Magasin,
                                                 THistorique &Historique, TMetriques &Metriques, TErreursSignalees &Signalees, ISourceTemps &Temps)
{
    const TModeleBorne *modele = ModeleDeValeur(Configuration.Modeles, Configuration.TypeDeBorne);
    auto codesInconnus = std::make_unique<TCodesInconnus>(
        CheminCodesInconnus(QDir(Magasin.Chemin_Fichiers).filePath(QString::fromLatin1(TDM::FichierBase))),
        [&Historique](const QString &Texte) { Historique.Ajoute(Texte); }, Temps);
    return std::make_unique<TTraitementBorne>(std::move(Borne), modele != nullptr && modele->InviteAuRepos, Configuration.ModeDebug, Historique,
                                              TRechercheBorne(Magasin, Configuration, Historique, Metriques, Signalees, std::move(codesInconnus)));
}
