#pragma once

#include <QString>

#include <cstdint>

// Why a datagram was dropped before any driver saw it.
enum class TRaisonRejet {
    DuControleur,  // it came from the controller's own listening socket
    AttentePleine, // its kiosk's queue was full: the oldest waiting one
    TropLong,      // over the largest datagram read
};

// What the kiosk service tells as it goes (the figures for a monitoring
// server listen): called on the service's thread, in the middle of its
// handling, so each call must be quick and must not call the service back.
class IObservateurBornes
{
public:
    virtual ~IObservateurBornes() = default;

    // Every datagram handed to the service, dropped or not.
    virtual void TrameRecue() = 0;
    virtual void TrameRejetee(TRaisonRejet Raison) = 0;
    // A datagram from this kiosk, at this wall-clock time: told from its
    // first scan answered on (the datagram of that scan included), never
    // for a sender whose scans were never answered.
    virtual void BorneEntendue(const QString &Adresse, std::int64_t MillisecondesEpoque) = 0;
    // The last frame of an answer to this kiosk left `DureeNs` after the
    // datagram it answers arrived.
    virtual void ReponseTerminee(const QString &Adresse, std::int64_t DureeNs) = 0;
    // The service no longer tracks this kiosk.
    virtual void BorneOubliee(const QString &Adresse) = 0;
};
