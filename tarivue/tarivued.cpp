// tarivued: the controller as a service, without any window system. Same
// command line and same files as tarivue; "-A" is implied, "-E" and "-I" are
// accepted and change nothing. Links neither Qt Widgets nor Qt Gui.
#include "ApplicationTarivue.h"
#include "Erreur.h"
#include "Modeles.h"
#include "Journal.h"
#include "LigneDeCommande.h"
#include "Messages.h"
#include "ServeurUDP.h"
#include "ServiceSysteme.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/socket.h>

int main(int argc, char *argv[])
{
    const QStringList arguments = ArgumentsProgramme(argc, argv);
    if (const std::optional<QString> reponse = ReponseImmediate(arguments, TProgrammeTarivue::Service)) {
        std::fputs(reponse->toLocal8Bit().constData(), stdout);
        return 0;
    }
    // The socket unit's ExecStartPost (see tarivue@.socket).
    if (!arguments.isEmpty() && arguments[0] == QLatin1String("--prise-exclusive")) {
        // Only a unit of this package's own: the name goes to systemctl.
        const QString unite = arguments.value(1);
        const bool nomDeLUnite = unite.size() <= 200 && unite.startsWith(QLatin1String("tarivue@")) && unite.endsWith(QLatin1String(".socket"))
            && unite.size() > 15 && std::none_of(unite.cbegin(), unite.cend(), [](QChar c) { return c == QLatin1Char('/') || !c.isPrint() || c.isSpace(); });
        if (arguments.size() != 2 || !nomDeLUnite) {
            std::fputs("tarivued : --prise-exclusive attend le nom d'une unité de prise (tarivue@CODE.socket), et lui seul\n", stderr);
            return 2;
        }
        QCoreApplication application(argc, argv);
        return ServiceSysteme::PriseExclusive(arguments[1]);
    }
    if (const std::optional<QString> erreur = OptionInconnue(arguments, TProgrammeTarivue::Service)) {
        std::fputs(erreur->toLocal8Bit().constData(), stderr);
        return 2;
    }

    Journal::RedirigeMessagesQt();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Contrôleur de borne"));
    if (DemandeControle(arguments))
        return ControleParametres(arguments, QCoreApplication::applicationDirPath(), ModelesBornes());

    // Socket activation (tarivue@.socket): the port held by the manager
    // from boot is served on, never bound here.
    std::optional<ServiceSysteme::TPriseHeritee> prise;
    try {
        prise = ServiceSysteme::PrendPriseHeritee();
    } catch (const std::exception &e) {
        Journal::EcritErreurStandard(TPriorite::Erreur, QStringLiteral("Impossible d'initialiser le contrôleur de prix -> ") + MessageDe(e));
        return 1;
    }
    if (prise)
        TServeurUDP::ImposePrise(prise->Prise, prise->Unite);

    const int sortie = ExecuteTarivue(
        ModelesBornes(),
        [](TApplicationTarivue &Tarivue) {
            Tarivue.Controleur().Configuration().DemarrerBornePrixAuto = true;
            Tarivue.Demarre();
            // Nobody could start it by hand: a controller that did not start
            // and waits for no retry (a locked database) ends the program.
            const bool enAttente = Tarivue.Controleur().EstActif() || Tarivue.Controleur().ReessaiEnCours();
            const int code = Tarivue.DemarrageEchoue() || !enAttente ? 1 : QCoreApplication::exec();
            if (code != 0)
                Tarivue.Historique().Ajoute(
                    QStringLiteral("Arrêt du programme : le contrôleur n'a pas pu démarrer (la raison est ci-dessus), code de sortie %1").arg(code));
            return code;
        },
        QStringLiteral("Arrêt du programme : initialisation impossible, code de sortie 1"));
    // What waits in the manager's socket would start the service again at
    // once, past RestartSec: each kiosk's next scan starts it instead.
    if (sortie != 0 && prise) {
        char octet;
        for (int i = 0; i < 100000 && ::recv(prise->Prise, &octet, 1, MSG_DONTWAIT | MSG_TRUNC) >= 0; ++i) {
        }
    }
    return sortie;
}
