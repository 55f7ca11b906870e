#include "BoitesQt.h"
#include "Erreur.h"
#include "FabriqueBorne.h"
#include "Messages.h"
#include "UDataModule.h"
#include "UFicheBorne.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// SIGTERM and SIGINT write one byte here; the event loop reads it and closes
// the window as a confirmed close would.
int PaireSignaux[2] = {-1, -1};

void SurSignal(int)
{
    const char octet = 1;
    [[maybe_unused]] const auto n = ::write(PaireSignaux[0], &octet, 1);
}

bool AffichageDisponible()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
} // namespace

int main(int argc, char *argv[])
{
    if (!AffichageDisponible()) {
        std::fprintf(stderr, "Aucun affichage disponible : le contrôleur tourne sans fenêtre visible, "
                             "son historique sur la sortie d'erreur (Ctrl+C pour l'arrêter).\n");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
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
    }

    TDM dm;
    int code = 0;
    {
        TFicheBorne fiche(dm, CreeBorne);
        fiche.Controleur().Historique().CopieVersErreurStandard(true);
        QSocketNotifier notificateur(PaireSignaux[1], QSocketNotifier::Read);
        QObject::connect(&notificateur, &QSocketNotifier::activated, &fiche, [&] {
            char octet;
            [[maybe_unused]] const auto n = ::read(PaireSignaux[1], &octet, 1);
            fiche.FermeSansQuestion();
            QApplication::quit();
        });

        const QStringList arguments = QApplication::arguments().mid(1);
        try {
            if (fiche.InitialisationOK(arguments, QApplication::applicationDirPath())) {
                fiche.Affiche();
                code = QApplication::exec();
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
