#include "PreparationService.h"

#include "Erreur.h"
#include "FichierIni.h"
#include "PortReseau.h"

#include <QStringList>

TPreparationService PrepareService(TConfigurationTarivue Configuration, const QString &FichierParametres, std::optional<IMagasinArticles *> Magasin,
                                   quint16 Port, THistorique &Historique)
{
    Configuration.Verifie(FichierParametres);
    if (Magasin) {
        if (*Magasin == nullptr)
            throw EErreur(QStringLiteral("La base des articles n'est pas ouverte"));
        (*Magasin)->Ouvre();
    }
    // The driver reads its settings from the same file: one that cannot be
    // read must not give it the defaults.
    TFichierIni(FichierParametres).VerifieLisible();
    const TModeleBorne *modele = ModeleDeValeur(Configuration.Modeles, Configuration.TypeDeBorne);
    std::unique_ptr<TBorne> borne = modele != nullptr && modele->CreeBorne ? modele->CreeBorne() : nullptr;
    if (borne) {
        QStringList lignes;
        const bool lu = borne->InitialisationOK(FichierParametres, lignes);
        // The failure's own line (the last) goes into the refusal's message.
        const QString echec = !lu && !lignes.isEmpty() ? lignes.takeLast() : QString();
        for (const QString &ligne : lignes)
            Historique.Ajoute(ligne);
        if (!lu)
            throw EErreur(QStringLiteral("Les paramètres de la borne n'ont pas pu être lus -> ")
                          + (echec.isEmpty() ? QStringLiteral("voir l'historique") : echec));
        // Ports of the settings file: never cut to 16 bits, never 0.
        if (!borne->ClePortEcoute().isEmpty())
            Ports::PortParametre(borne->ClePortEcoute(), borne->PortEcoute, FichierParametres);
        if (!borne->ClePortEmission().isEmpty())
            Ports::PortParametre(borne->ClePortEmission(), borne->PortEmission, FichierParametres);
        Port = static_cast<quint16>(borne->PortEcoute);
    }
    return {std::move(Configuration), std::move(borne), Port};
}

std::optional<TPointEcoute> ControlePointMetriques(const TConfigurationTarivue &Configuration, const QString &FichierParametres)
{
    const std::optional<TPointEcoute> metriques = Configuration.PointEcouteMetriques(FichierParametres);
    if (metriques) {
        const QString raison = RaisonEcouteImpossible(*metriques);
        if (!raison.isEmpty() && raison != RaisonPortPris(metriques->Port))
            throw EErreur(QStringLiteral("Impossible de servir les métriques sur %1 : %2").arg(metriques->Texte(), raison));
    }
    return metriques;
}
