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

#include <memory>
#include <utility>

class TFilControleur final : public QThread
{
public:
    explicit TFilControleur(QString Dossier)
        : FDossier(std::move(Dossier))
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
        TControleurBorne controleur(dm, ModelesBornes());
        controleur.TypeDeBorne = BorneSCANTECH;
        controleur.Preferences = BaseArticles::Preferences();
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
};
