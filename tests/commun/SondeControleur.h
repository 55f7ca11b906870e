#pragma once

// What the tests look at inside a running controller and the program never
// asks: the driver of the start, whether an answer to a kiosk is still being
// paced, the kiosk service, the figures, and a datagram handed to the service as the UDP
// server would hand it.

#include "ControleurBorne.h"

#include <QByteArray>
#include <QString>

struct TSondeControleur {
    static TBorne *Borne(const TControleurBorne &Controleur) { return Controleur.FTraitement ? Controleur.FTraitement->Borne() : nullptr; }
    static bool ReponseEnCours(const TControleurBorne &Controleur, const QString &Adresse) { return Controleur.FService.ReponseEnCours(Adresse); }
    static const TServiceBornes &Service(const TControleurBorne &Controleur) { return Controleur.FService; }
    static TMetriques &Metriques(TControleurBorne &Controleur) { return Controleur.FMetriques; }
    static void ReceptionTrame(TControleurBorne &Controleur, const QByteArray &Octets, const QString &Emetteur, quint16 PortEmetteur = 0)
    {
        Controleur.FService.ReceptionTrame(Octets, Emetteur, PortEmetteur);
    }
};
