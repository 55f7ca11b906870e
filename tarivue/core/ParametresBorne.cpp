#include "ParametresBorne.h"

#include "Erreur.h"
#include "TextesBornes.h"

QString TextesBornes::TailleInconnueWINDOWSCE(std::int32_t Taille, const QString &Cle, const QString &TailleEnvoyee)
{
    return QStringLiteral("Taille de police inconnue (%1) pour \"%2\" : la borne recevra la taille %3")
        .arg(QString::number(Taille), Cle, TailleEnvoyee);
}

QString TextesBornes::FichierParametresNonIndique()
{
    return QStringLiteral("Le fichier de paramètres des bornes \"Quillon_Borne.ini\" n'est pas indiqué");
}

TFichierIni ParametresBorne::Ouvre(const QString &Fichier)
{
    if (Fichier.isEmpty())
        throw EErreur(TextesBornes::FichierParametresNonIndique());
    TFichierIni ini(Fichier);
    ini.VerifieLisible();
    return ini;
}
