#include "BoitesQt.h"
#include "Erreur.h"
#include "FabriqueBorne.h"
#include "Journal.h"
#include "LigneDeCommande.h"
#include "Messages.h"
#include "ServiceSysteme.h"
#include "UDataModule.h"
#include "UFicheBorne.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// SIGTERM and SIGINT write one byte here, SIGHUP another; the event loop
// reads it and closes the window as a confirmed close would, or reloads the
// settings.
int PaireSignaux[2] = {-1, -1};
constexpr char OctetRechargement = 'H';

void SurSignal(int Signal)
{
    const char octet = Signal == SIGHUP ? OctetRechargement : 'T';
    [[maybe_unused]] const auto n = ::write(PaireSignaux[0], &octet, 1);
}

const char *const MessageSansAffichage = "Aucun affichage disponible : le contrôleur tourne sans fenêtre visible, "
                                         "son historique sur la sortie d'erreur (Ctrl+C pour l'arrêter).\n";

bool AffichageDisponible()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The window system's own complaints while a display named in the
// environment is tried; the program says it in its own words afterwards.
void FiltreMessagesAffichage(QtMsgType Type, const QMessageLogContext &Contexte, const QString &Message)
{
    if (Contexte.category != nullptr && std::strncmp(Contexte.category, "qt.qpa.", 7) == 0)
        return;
    std::fprintf(stderr, "%s\n", qFormatLogMessage(Type, Contexte, Message).toLocal8Bit().constData());
}
} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<QString> reponse = ReponseImmediate(arguments)) {
        std::fputs(reponse->toLocal8Bit().constData(), stdout);
        return 0;
    }

    Journal::RedirigeMessagesQt();

    // A display named in the environment may be gone (a closed session): the
    // window system is tried first, and offscreen after it instead of an
    // abort.
    const bool platformeImposee = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!AffichageDisponible()) {
        std::fputs(MessageSansAffichage, stderr);
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (!platformeImposee) {
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb;offscreen" : "wayland;xcb;offscreen");
    }
    const QtMessageHandler gestionnaire = platformeImposee ? nullptr : qInstallMessageHandler(FiltreMessagesAffichage);
    QApplication application(argc, argv);
    if (!platformeImposee) {
        qInstallMessageHandler(gestionnaire);
        if (AffichageDisponible() && QApplication::platformName() == QLatin1String("offscreen"))
            std::fputs(MessageSansAffichage, stderr);
    }
    QApplication::setApplicationDisplayName(QStringLiteral("Contrôleur de borne"));
    QApplication::setApplicationName(QStringLiteral("Contrôleur de borne"));

    // Without a real screen nobody could answer a box: texts go to standard
    // error instead.
    TBoitesQt boites;
    if (QApplication::platformName() != QLatin1String("offscreen") && QApplication::platformName() != QLatin1String("minimal"))
        Boites::Installe(&boites);

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, PaireSignaux) == 0) {
        std::signal(SIGTERM, SurSignal);
        std::signal(SIGINT, SurSignal);
        std::signal(SIGHUP, SurSignal);
    }

    TDM dm;
    int code = 0;
    {
        TFicheBorne fiche(dm, CreeBorne);
        fiche.Controleur().Historique().CopieVersErreurStandard(true);
        TServiceSysteme service(fiche.Controleur());
        QSocketNotifier notificateur(PaireSignaux[1], QSocketNotifier::Read);
        QObject::connect(&notificateur, &QSocketNotifier::activated, &fiche, [&] {
            char octet;
            if (::read(PaireSignaux[1], &octet, 1) == 1 && octet == OctetRechargement) {
                service.RechargeParametres();
                return;
            }
            service.AnnonceArret();
            fiche.FermeSansQuestion();
            QApplication::quit();
        });

        try {
            if (fiche.InitialisationOK(QApplication::arguments().mid(1), QApplication::applicationDirPath())) {
                if (service.DemarrageEchoue()) {
                    code = 1;
                } else {
                    fiche.Affiche();
                    code = QApplication::exec();
                }
            } else {
                code = 1;
            }
        } catch (const std::exception &e) {
            Boites::Avertissement(QStringLiteral("Impossible d'initialiser le contrôleur de prix -> ") + MessageDe(e));
            code = 1;
        }
    }
    Boites::Installe(nullptr);
    return code;
}
