#include "ApplicationTarivue.h"

#include "Erreur.h"
#include "Messages.h"
#include "ServiceSysteme.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace
{
// The self-pipe of the signals, one for the process (a handler cannot reach
// an object). Both ends are non-blocking: a handler never waits for the loop,
// and a burst that fills the pipe loses nothing, since what the loop acts on
// is the flags, the bytes only wake it. Signals of one kind coalesce.
int TubeSignaux[2] = {-1, -1};
volatile std::sig_atomic_t ArretSignale = 0; // the stop signal's number

volatile std::sig_atomic_t RechargementSignale = 0;

void SurSignalSysteme(int Signal)
{
    const int erreur = errno;
    if (Signal == SIGHUP)
        RechargementSignale = 1;
    else
        ArretSignale = Signal;
    const char octet = 0;
    [[maybe_unused]] const auto n = ::write(TubeSignaux[1], &octet, 1); // EAGAIN: the loop is already woken
    errno = erreur;
}
} // namespace

TApplicationTarivue::TApplicationTarivue(TModelesBornes Modeles, ISourceTemps &Temps)
    : FTemps(Temps), FControleur(std::make_unique<TControleurBorne>(FDM, std::move(Modeles), Temps)),
      FService(std::make_unique<TServiceSysteme>(*FControleur))
{
    connect(FControleur.get(), &TControleurBorne::ChampsVisuModifies, this, [this](const TChampsVisu &Champs) { FChampsAffiches.Applique(Champs); });
}

TApplicationTarivue::~TApplicationTarivue()
{
    // The notifier goes before the controller it stops; the pipe stays open
    // for the process (a late signal must not write to a reused descriptor).
    FNotificateur.reset();
}

bool TApplicationTarivue::InitialisationOK(const QStringList &Arguments, const QString &DossierProgramme)
{
    return FControleur->InitialisationOK(Arguments, DossierProgramme);
}

void TApplicationTarivue::Demarre()
{
    if (FControleur->Configuration().DemarrerBornePrixAuto)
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
    if (TubeSignaux[0] < 0 && ::pipe2(TubeSignaux, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = SurSignalSysteme;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    FNotificateur = std::make_unique<QSocketNotifier>(TubeSignaux[0], QSocketNotifier::Read);
    connect(FNotificateur.get(), &QSocketNotifier::activated, this, &TApplicationTarivue::SurSignal);
}

void TApplicationTarivue::SurSignal()
{
    // The whole pipe at each wake-up: a burst of a thousand signals costs one
    // turn of the loop, not a thousand.
    char octets[256];
    while (::read(TubeSignaux[0], octets, sizeof octets) > 0) {
    }
    // A stop wins over a reload that came with it.
    if (ArretSignale != 0) {
        const QString cause = ArretSignale == SIGINT ? QStringLiteral("signal SIGINT") : QStringLiteral("signal SIGTERM");
        ArretSignale = 0;
        RechargementSignale = 0;
        FService->AnnonceArret();
        // Told before the window closes, which would tell its own cause.
        FControleur->Quitte(cause);
        Q_EMIT ArretDemande();
        QCoreApplication::quit();
        return;
    }
    if (RechargementSignale != 0) {
        RechargementSignale = 0;
        FService->RechargeParametres();
    }
}

QStringList ArgumentsProgramme(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

int ExecuteTarivue(TModelesBornes Modeles, const std::function<int(TApplicationTarivue &Tarivue)> &Suite, const QString &LigneEchec)
{
    TApplicationTarivue tarivue(std::move(Modeles));
    tarivue.CopieHistoriqueVersErreurStandard();
    tarivue.EcouteSignaux();
    try {
        if (!tarivue.InitialisationOK(QCoreApplication::arguments().mid(1), QCoreApplication::applicationDirPath()))
            return 1;
        return Suite(tarivue);
    } catch (const std::exception &e) {
        Boites::Avertissement(QStringLiteral("Impossible d'initialiser le contrôleur de prix -> ") + MessageDe(e));
        if (!LigneEchec.isEmpty())
            tarivue.Historique().Ajoute(LigneEchec);
        return 1;
    }
}
