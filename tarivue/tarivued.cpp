// tarivued: the controller as a service, without any window system. Same
// command line and same files as tarivue; "-A" is implied, "-E" and "-I" are
// accepted and change nothing. Links neither Qt Widgets nor Qt Gui.
#include "ApplicationTarivue.h"
#include "Erreur.h"
#include "Modeles.h"
#include "Journal.h"
#include "LigneDeCommande.h"
#include "Messages.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    const QStringList arguments = ArgumentsProgramme(argc, argv);
    if (const std::optional<QString> reponse = ReponseImmediate(arguments, TProgrammeTarivue::Service)) {
        std::fputs(reponse->toLocal8Bit().constData(), stdout);
        return 0;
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

    return ExecuteTarivue(
        ModelesBornes(),
        [](TApplicationTarivue &Tarivue) {
            Tarivue.Controleur().Configuration().DemarrerBornePrixAuto = true;
            Tarivue.Demarre();
            // Nobody could start it by hand: a controller that did not start
            // and waits for no retry (a locked database) ends the program.
            const bool enAttente = Tarivue.Controleur().EstActif() || Tarivue.Controleur().ReessaiEnCours();
            const int code = Tarivue.DemarrageEchoue() || !enAttente ? 1 : QCoreApplication::exec();
            if (code != 0)
                Tarivue.Controleur().AlimenteHistorique(
                    QStringLiteral("Arrêt du programme : le contrôleur n'a pas pu démarrer (la raison est ci-dessus), code de sortie %1").arg(code));
            return code;
        },
        QStringLiteral("Arrêt du programme : initialisation impossible, code de sortie 1"));
}
