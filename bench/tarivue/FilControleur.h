#pragma once

// The controller with a SCANTECH driver, from its own thread and event loop,
// on a dossier folder holding the benchmark database: the benchmarks' kiosks
// talk to it over loopback while the main thread measures.

#include "BaseArticles.h"
#include "ControleurBorne.h"
#include "Erreur.h"
#include "Modeles.h"
#include "UDataModule.h"
#include "scantech/__BORNE_SCANTECH.h"

#include <QSemaphore>
#include <QString>
#include <QThread>

#include <functional>

#include <memory>
#include <utility>

// The SCANTECH driver answering the kiosk at `PortBorne` instead of port
// 9000: the controller holds 9000 alone on every address, so a kiosk of the
// same machine and network cannot bind it too.
class TBorneSCANTECHBanc final : public TBorneSCANTECH
{
public:
    explicit TBorneSCANTECHBanc(quint16 PortBorne)
        : FPortBorne(PortBorne)
    {
    }
    bool InitialisationOK(const QString &FichierParametres, QStringList &Historique) override
    {
        const bool lu = TBorneSCANTECH::InitialisationOK(FichierParametres, Historique);
        PortEmission = FPortBorne;
        return lu;
    }

private:
    quint16 FPortBorne;
};

// The table of models, its SCANTECH driver answering the kiosk at the port
// `PortBorne` gives when the controller starts.
inline TModelesBornes ModelesBanc(std::function<quint16()> PortBorne)
{
    TModelesBornes modeles = ModelesBornes();
    for (TModeleBorne &modele : modeles)
        if (modele.Valeur == BorneSCANTECH)
            modele.CreeBorne = [PortBorne] { return std::make_unique<TBorneSCANTECHBanc>(PortBorne()); };
    return modeles;
}

class TFilControleur final : public QThread
{
public:
    // `PortBorne`: the port the kiosk listens on.
    TFilControleur(QString Dossier, quint16 PortBorne)
        : FDossier(std::move(Dossier)), FPortBorne(PortBorne)
    {
    }
    QString Erreur;  // why the controller did not start, empty once it runs
    QSemaphore Pret; // released once started (or failed)

protected:
    void run() override
    {
        TDM dm;
        dm.Chemin_Application = FDossier;
        dm.Chemin_Fichiers = FDossier;
        TControleurBorne controleur(dm, ModelesBanc([this] { return FPortBorne; }));
        controleur.Configuration().TypeDeBorne = BorneSCANTECH;
        controleur.Configuration().Preferences = BaseArticles::Preferences();
        try {
            dm.OuvreBase();
            controleur.DemarrerControleur();
        } catch (const EErreur &e) {
            Erreur = e.Message;
        }
        Pret.release();
        if (Erreur.isEmpty())
            exec();
        controleur.ArreterControleur();
    }

private:
    QString FDossier;
    quint16 FPortBorne;
};
