#include "ApplicationTarivue.h"

#include "ServiceSysteme.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// SIGTERM and SIGINT write one byte here, SIGHUP another. One pair for the
// process: the handlers cannot reach an object.
int PaireSignaux[2] = {-1, -1};
constexpr char OctetRechargement = 'H';
constexpr char OctetArret = 'T';

void SurSignalSysteme(int Signal)
{
    const char octet = Signal == SIGHUP ? OctetRechargement : OctetArret;
    [[maybe_unused]] const auto n = ::write(PaireSignaux[0], &octet, 1);
}
} // namespace

TApplicationTarivue::TApplicationTarivue(TControleurBorne::TFabriqueBorne Fabrique)
    : FControleur(std::make_unique<TControleurBorne>(FDM, std::move(Fabrique))),
      FService(std::make_unique<TServiceSysteme>(*FControleur))
{
}

TApplicationTarivue::~TApplicationTarivue()
{
    // The notifier goes before the controller it stops; the pair stays open
    // for the process (a late signal must not write to a reused descriptor).
    FNotificateur.reset();
}

bool TApplicationTarivue::InitialisationOK(const QStringList &Arguments, const QString &DossierProgramme)
{
    return FControleur->InitialisationOK(Arguments, DossierProgramme);
}

void TApplicationTarivue::Demarre()
{
    if (FControleur->DemarrerBornePrixAuto)
        FControleur->DemarrageAutomatique();
}

bool TApplicationTarivue::DemarrageEchoue() const
{
    return FService->DemarrageEchoue();
}

void TApplicationTarivue::CopieHistoriqueVersErreurStandard()
{
    if (FVersErreurStandard)
        return;
    FVersErreurStandard = true;
    ::CopieVersErreurStandard(FControleur->Historique());
}

void TApplicationTarivue::EcouteSignaux()
{
    if (FNotificateur)
        return;
    if (PaireSignaux[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, PaireSignaux) != 0)
        return;
    std::signal(SIGTERM, SurSignalSysteme);
    std::signal(SIGINT, SurSignalSysteme);
    std::signal(SIGHUP, SurSignalSysteme);
    FNotificateur = std::make_unique<QSocketNotifier>(PaireSignaux[1], QSocketNotifier::Read);
    connect(FNotificateur.get(), &QSocketNotifier::activated, this, &TApplicationTarivue::SurSignal);
}

void TApplicationTarivue::SurSignal()
{
    char octet = 0;
    if (::read(PaireSignaux[1], &octet, 1) != 1)
        return;
    if (octet == OctetRechargement) {
        FService->RechargeParametres();
        return;
    }
    FService->AnnonceArret();
    Q_EMIT ArretDemande();
    FControleur->Quitte();
    QCoreApplication::quit();
}
