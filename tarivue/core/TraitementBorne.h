#pragma once

#include "Borne.h"
#include "CodesInconnus.h"
#include "ConfigurationTarivue.h"
#include "ContexteRecherche.h"
#include "Historique.h"
#include "ProgrammeReponse.h"
#include "Recherche.h"
#include "ServiceBornes.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

class TDM;
struct TErreursSignalees;
class TMetriques;
class TServeurUDP;

// The lookup of one start, handed to its driver with each datagram: the
// article store (TDM, which tells the history of a replaced base and of
// database errors), the search mode and the preferences in force, the
// codes scanned and not found (counted under the code they are filed under,
// so that a price or weight barcode is one code whatever its price), and the
// figures (unknown codes, database errors).
class TRechercheBorne final : public IContexteRecherche
{
public:
    // `Magasin`, `Configuration` (its search mode and preferences, read at
    // each lookup), `Historique`, `Metriques` and `Signalees` (the database
    // errors told, kept from one start to the next) must outlive it;
    // `CodesInconnus` may be null (nothing counted).
    TRechercheBorne(TDM &Magasin, const TConfigurationTarivue &Configuration, THistorique &Historique, TMetriques &Metriques,
                    TErreursSignalees &Signalees, std::unique_ptr<TCodesInconnus> CodesInconnus);

    std::optional<TFicheArticle> RechercheArticle(const QString &Code) override;
    void EanCalculeDernierDigit(QString &Code) const override;

    TCodesInconnus *CodesInconnus() const { return FCodesInconnus.get(); }

private:
    TDM &FMagasin;
    const TConfigurationTarivue &FConfiguration;
    THistorique &FHistorique;
    TMetriques &FMetriques;
    TErreursSignalees &FSignalees;
    std::unique_ptr<TCodesInconnus> FCodesInconnus;
};

// The handler of every kiosk's datagrams for one start (the kiosk service's
// ITraitementBornes): owns the driver of the start and its lookup. Created
// at each start and reload, destroyed at the stop; the controller is never
// called while a datagram is handled.
//
// One scan takes three steps, each named for what its unit does with it:
// the kiosk service receives the datagram (TServiceBornes::ReceptionTrame:
// the sender's state, its queue, its turn), this handler treats one kiosk's
// bytes (Traite: decoded into text, the debug line, the driver and lookup of
// the start), and the driver analyses the text (TBorne::AnalyseTrame: the
// code, the lookup, the answer recorded). None of them sends: the service
// plays the answer out.
class TTraitementBorne final : public QObject, public ITraitementBornes
{
    Q_OBJECT
public:
    // `Borne` may be null (a kiosk type without driver: nothing is
    // answered). `InviteAuRepos`: the model's invitation answers the idle
    // schedule. `ModeDebug`: every text received goes to the history.
    TTraitementBorne(std::unique_ptr<TBorne> Borne, bool InviteAuRepos, bool ModeDebug, THistorique &Historique, TRechercheBorne &&Recherche);

    // One datagram of a kiosk, in its turn, answered into `Reponse`: the
    // frames, the pauses the kiosk needs, the driver's history lines and the
    // window's display fields. A text goes to the driver's scan step with
    // this kiosk's own lookup; an empty datagram comes when the idle schedule
    // says the invitation is due, and is answered with it for a model that
    // has one. A failure the driver did not catch (a database error, which
    // the lookup told the history) is dropped: the answer holds what was
    // recorded before it.
    void Traite(const QString &Adresse, const QByteArray &Octets, TProgrammeReponse &Reponse) override;

    TBorne *Borne() const { return FBorne.get(); }
    TCodesInconnus *CodesInconnus() const { return FRecherche.CodesInconnus(); }

Q_SIGNALS:
    // What one answer shows in the window's four display fields.
    void ChampsVisuModifies(const TChampsVisu &Champs);

private:
    std::unique_ptr<TBorne> FBorne;
    bool FInviteAuRepos;
    bool FModeDebug;
    THistorique &FHistorique;
    TRechercheBorne FRecherche;
};

// The kiosk service's sending over the UDP server, for one start: each frame
// one datagram to the kiosk's address at the driver's sending port, one byte
// per character below 128 and "?" for any other.
class TEmissionUDP final : public IEmissionBornes
{
public:
    // `PortBornes`: the driver's sending port, nothing without a driver.
    TEmissionUDP(TServeurUDP &Serveur, THistorique &Historique, std::optional<quint16> PortBornes, bool ModeDebug);

    // Never throws: a failure goes to the history.
    void Emet(const QString &Adresse, const QString &Trame) override;

private:
    TServeurUDP &FServeur;
    THistorique &FHistorique;
    std::optional<quint16> FPortBornes;
    bool FModeDebug;
};

// The handler of a start on `Borne` (may be null), for the kiosk type and
// settings of `Configuration` (its model's invitation, the debug mode, the
// search mode and preferences read at each lookup); its unknown codes are
// counted beside the article base of `Magasin`, which the controller only
// reads, and told to `Historique`. Every reference must outlive it.
std::unique_ptr<TTraitementBorne> CreeTraitement(std::unique_ptr<TBorne> Borne, const TConfigurationTarivue &Configuration, TDM &Magasin,
                                                 THistorique &Historique, TMetriques &Metriques, TErreursSignalees &Signalees, ISourceTemps &Temps);
