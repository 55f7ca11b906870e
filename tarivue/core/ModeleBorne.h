#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class TBorne;

// One kiosk model: everything that differs from one model to another outside
// its driver's own code. The one table of the models is ModelesBornes()
// (tarivue/drivers/Modeles.h); the controller, the window, the settings
// check and the simulator ask it. The windowed library keys its settings
// dialogs by the same entries (FabriqueFiches.cpp), the screen library its
// decoders by the same codes (DecodeurDuModele in tarivue/ecran/Decodage.h).
struct TModeleBorne {
    std::uint8_t Valeur = 0; // "TYPE DE BORNE", and its place in the window's list
    QString Nom;             // "GEMPSY", "SCANTECH", "Windows CE": the window's list, messages
    QString Code;            // "gempsy", "scantech", "windowsce": the simulator's --modele, the decoder's key
    // A new driver of the model; may give null (a test's model without driver).
    std::function<std::unique_ptr<TBorne>()> CreeBorne;
    // The keys its driver reads in "BORNE PRIX" (its settings table): with
    // the controller's own, the keys that section may hold.
    std::function<QStringList()> Cles;
    // The kiosk sends empty datagrams while idle and the controller answers
    // them on its idle schedule with the invitation.
    bool InviteAuRepos = false;
    // The kiosk sends the scanned code as the first TAB-separated word of
    // its datagram (and not alone, behind a prefix).
    bool CodeEnPremierMot = false;
    // The factory ports: where the controller listens, where the kiosk listens.
    quint16 PortEcoute = 0;
    quint16 PortEmission = 0;
};

using TModelesBornes = std::vector<TModeleBorne>;

// The model of a "TYPE DE BORNE" value, or null.
const TModeleBorne *ModeleDeValeur(std::span<const TModeleBorne> Modeles, std::int64_t Valeur);

// "0 (GEMPSY), 1 (SCANTECH) ou 2 (Windows CE)": the values a message offers.
QString ValeursDesModeles(std::span<const TModeleBorne> Modeles);
