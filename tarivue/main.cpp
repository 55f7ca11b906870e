#include "AccesFichiers.h"
#include "ApplicationTarivue.h"
#include "BoitesQt.h"
#include "Erreur.h"
#include "Modeles.h"
#include "Journal.h"
#include "LigneDeCommande.h"
#include "Messages.h"
#include "SystemeFenetres.h"
#include "UFicheBorne.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace
{
const char *const MessageSansAffichage = "Aucun affichage disponible : le contrôleur tourne sans fenêtre visible, "
                                         "son historique sur la sortie d'erreur (Ctrl+C pour l'arrêter).\n";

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
    const QStringList arguments = ArgumentsProgramme(argc, argv);
    if (const std::optional<QString> reponse = ReponseImmediate(arguments)) {
        std::fputs(reponse->toLocal8Bit().constData(), stdout);
        return 0;
    }

    Journal::RedirigeMessagesQt();
    // The members of the group quillon run this window on the dossier the
    // service runs on: what it creates there (the unknown codes, the kiosk
    // settings written anew) stays theirs and the service's.
    AccesFichiers::PartageAvecLeGroupe();

    // A platform given in the environment is taken as it is. Otherwise a
    // display that nobody answers (a closed session) means offscreen; the
    // window system is still tried before offscreen in case it fails all
    // the same, instead of an abort.
    const bool platformeImposee = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    const bool sansAffichage = !platformeImposee && !SystemeFenetres::AffichageVisible();
    if (sansAffichage) {
        std::fputs(MessageSansAffichage, stderr);
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (!platformeImposee) {
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb;offscreen" : "wayland;xcb;offscreen");
    }
    SystemeFenetres::PrepareDossierExecution();
    const QtMessageHandler gestionnaire = platformeImposee ? nullptr : qInstallMessageHandler(FiltreMessagesAffichage);
    QApplication application(argc, argv);
    if (!platformeImposee) {
        qInstallMessageHandler(gestionnaire);
        if (!sansAffichage && !SystemeFenetres::PlateformeVisible(QApplication::platformName().toLatin1()))
            std::fputs(MessageSansAffichage, stderr);
    }
    QApplication::setApplicationDisplayName(QStringLiteral("Contrôleur de borne"));
    QApplication::setApplicationName(QStringLiteral("Contrôleur de borne"));

    // Without a real screen nobody could answer a box: texts go to standard
    // error instead.
    TBoitesQt boites;
    if (SystemeFenetres::PlateformeVisible(QApplication::platformName().toLatin1()))
        Boites::Installe(&boites);

    const int code = ExecuteTarivue(ModelesBornes(), [](TApplicationTarivue &Tarivue) {
        TFicheBorne fiche(Tarivue);
        Tarivue.Demarre();
        if (Tarivue.DemarrageEchoue())
            return 1;
        fiche.Affiche();
        return QApplication::exec();
    });
    Boites::Installe(nullptr);
    return code;
}
