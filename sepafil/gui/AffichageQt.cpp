#include "AffichageQt.h"

#include "FicheErreur.h"
#include "FichePrincipaleVue.h"
#include "SystemeFenetres.h"

#include <QApplication>

#include <cstdio>

namespace
{
// QApplication keeps references to these for its whole life. The program's
// own parameters are never handed to it: Qt would take some of them
// ("-style", "-session", ...) for its own.
int NombreArguments = 1;
char NomProgramme[] = "sepafil";
char *Arguments[] = {NomProgramme, nullptr};
} // namespace

TAffichageQt::TAffichageQt() = default;

TAffichageQt::~TAffichageQt() = default;

bool TAffichageQt::AffichagePossible()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    if (QCoreApplication::instance())
        return false; // an application without widgets cannot grow them
    return SystemeFenetres::AffichageVisible();
}

bool TAffichageQt::FenetresPretes()
{
    if (!AffichagePossible())
        return false;
    if (!QCoreApplication::instance())
        Application = std::make_unique<QApplication>(NombreArguments, Arguments);
    return true;
}

void TAffichageQt::EcritLignes(const QString &texte)
{
    for (const QString &ligne : texte.split(QLatin1Char('\r')))
        EcritSortieErreur(ligne);
}

void TAffichageQt::AfficheErreur(const QString &texte)
{
    if (FenetresPretes())
        ::AfficheErreur(texte);
    else
        EcritLignes(texte);
}

void TAffichageQt::AfficheInformation(const QString &texte)
{
    if (FenetresPretes())
        ::AfficheInformation(texte);
    else
        EcritLignes(texte);
}

void TAffichageQt::MontreFichePrincipale(TConvertisseur &convertisseur)
{
    if (!FenetresPretes()) {
        EcritSortieErreur(QStringLiteral("Le mode dialogue (-D) demande un affichage graphique visible, et aucun n'est disponible."));
        return;
    }
    TFFichePrincipaleVue fenetre(convertisseur);
    fenetre.exec();
}

void TAffichageQt::EcritSortieErreur(const QString &ligne)
{
    const QByteArray octets = ligne.toUtf8() + '\n';
    std::fwrite(octets.constData(), 1, static_cast<std::size_t>(octets.size()), stderr);
}

void TAffichageQt::EcritSortie(const QString &texte)
{
    const QByteArray octets = texte.toUtf8();
    std::fwrite(octets.constData(), 1, static_cast<std::size_t>(octets.size()), stdout);
    std::fflush(stdout);
}
