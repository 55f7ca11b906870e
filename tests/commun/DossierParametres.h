#pragma once

// A temporary suite base folder for one test: Fichier() is its
// "Quillon_Borne.ini", the settings file handed to drivers and dialogs.

#include "UDataModule.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TDossierParametres
{
public:
    TDossierParametres()
    {
        Module.Chemin_Application = Dossier.path();
    }
    TDossierParametres(const TDossierParametres &) = delete;
    TDossierParametres &operator=(const TDossierParametres &) = delete;

    bool EstValide() const { return Dossier.isValid(); }
    QString Fichier() const { return Module.FichierParametresBorne(); }

    void Ecrit(const QByteArray &Contenu) const
    {
        QFile fichier(Fichier());
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write(Contenu);
    }

    // The file's bytes, empty when there is none.
    QByteArray Lit() const
    {
        QFile fichier(Fichier());
        return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
    }

    QTemporaryDir Dossier;
    TDM Module;
};
