#include "ServiceSysteme.h"

#include "ControleurBorne.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ServiceSysteme
{
bool SousGestionnaire()
{
    return !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET");
}

bool Notifie(const QByteArray &Etat)
{
    const QByteArray chemin = qgetenv("NOTIFY_SOCKET");
    if (chemin.isEmpty())
        return true;
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    if ((chemin[0] != '/' && chemin[0] != '@') || static_cast<std::size_t>(chemin.size()) > sizeof(adresse.sun_path))
        return false;
    std::memcpy(adresse.sun_path, chemin.constData(), static_cast<std::size_t>(chemin.size()));
    if (chemin[0] == '@')
        adresse.sun_path[0] = '\0'; // abstract namespace
    socklen_t taille = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<std::size_t>(chemin.size()));
    if (chemin[0] == '/')
        ++taille; // the terminating zero of a path

    // Non-blocking: a manager that does not read its socket (full queue) costs
    // this notification, never the event loop.
    const int prise = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (prise < 0)
        return false;
    ssize_t envoye;
    do {
        envoye = ::sendto(prise, Etat.constData(), static_cast<std::size_t>(Etat.size()), MSG_NOSIGNAL | MSG_DONTWAIT,
                          reinterpret_cast<const sockaddr *>(&adresse), taille);
    } while (envoye < 0 && errno == EINTR);
    ::close(prise);
    return envoye == Etat.size();
}
} // namespace ServiceSysteme

TServiceSysteme::TServiceSysteme(TControleurBorne &Controleur)
    : FControleur(Controleur)
{
    connect(&FControleur, &TControleurBorne::EtatModifie, this, &TServiceSysteme::SurEtatModifie);
}

void TServiceSysteme::SurEtatModifie()
{
    const bool actif = FControleur.EstActif();
    // A reload taken after it waited for a locked base switches a running
    // controller, perhaps to another port: its status follows.
    const quint16 port = FControleur.PortEcouteActif();
    if (!actif && !FRechargement && FControleur.ReessaiEnCours() && !FAttenteAnnoncee) {
        // The program is up and tries the locked base again by itself: the
        // manager must neither give up its start nor restart it.
        FAttenteAnnoncee = true;
        ServiceSysteme::Notifie(QByteArray("READY=1\nSTATUS=Base des articles verrouillée : nouvel essai toutes les ")
                                + QByteArray::number(TControleurBorne::DelaiReessaiMs / 1000) + " secondes");
    }
    if ((actif == FActif && port == FPort) || FRechargement)
        return;
    FAttenteAnnoncee = false;
    FActif = actif;
    FPort = port;
    if (actif)
        ServiceSysteme::Notifie("READY=1\nSTATUS=Activation UDP OK Port ecoute = " + QByteArray::number(FControleur.PortEcouteActif()));
    else
        ServiceSysteme::Notifie("STATUS=Contrôleur de prix arrêté");
}

bool TServiceSysteme::DemarrageEchoue() const
{
    // A start that waits for a locked base is tried again, not given up.
    return ServiceSysteme::SousGestionnaire() && FControleur.Configuration().DemarrerBornePrixAuto && !FControleur.EstActif() && !FControleur.ReessaiEnCours();
}

void TServiceSysteme::RechargeParametres()
{
    ServiceSysteme::Notifie("RELOADING=1\nSTATUS=Rechargement des paramètres");
    FRechargement = true;
    FControleur.RechargeParametres();
    FRechargement = false;
    FActif = FControleur.EstActif();
    FPort = FControleur.PortEcouteActif();
    ServiceSysteme::Notifie(FActif ? "READY=1\nSTATUS=Activation UDP OK Port ecoute = " + QByteArray::number(FControleur.PortEcouteActif())
                                   : QByteArray("READY=1\nSTATUS=Contrôleur de prix arrêté"));
    if (DemarrageEchoue())
        QCoreApplication::exit(1);
}

void TServiceSysteme::AnnonceArret()
{
    ServiceSysteme::Notifie("STOPPING=1");
}
