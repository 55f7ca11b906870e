#include "LigneDeCommande.h"

#include "Erreur.h"
#include "Journal.h"
#include "ServeurUDP.h"
#include "ServiceSysteme.h"
#include "UDataModule.h"
#include "Version.h"

#include <cstdio>

namespace
{
QString Nom(TProgrammeTarivue Programme)
{
    return Programme == TProgrammeTarivue::Service ? QStringLiteral("tarivued") : QStringLiteral("tarivue");
}
} // namespace

std::optional<QString> ReponseImmediate(const QStringList &Arguments, TProgrammeTarivue Programme)
{
    for (const QString &argument : Arguments) {
        if (argument == QLatin1String("--aide") || argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return AideTarivue(Programme);
        if (argument == QLatin1String("--version"))
            return QStringLiteral("%1 %2\n").arg(Nom(Programme), QLatin1String(VersionQuillon));
    }
    return std::nullopt;
}

QString AideTarivue(TProgrammeTarivue Programme)
{
    const bool service = Programme == TProgrammeTarivue::Service;
    QString aide = QStringLiteral("Usage : %1 -DCODE_DOSSIER [-A] [-E] [-T] [-I] [--metriques ADRESSE:PORT]\n").arg(Nom(Programme));
    aide += service ? QStringLiteral("Contrôleur de borne de prix sans fenêtre (service) : répond aux bornes GEMPSY,\n"
                                     "SCANTECH et Windows CE du magasin par UDP avec le libellé et le prix de chaque\n"
                                     "article scanné. Le contrôleur démarre dès le lancement.\n")
                    : QStringLiteral("Contrôleur de borne de prix : répond aux bornes GEMPSY, SCANTECH et Windows CE\n"
                                     "du magasin par UDP avec le libellé et le prix de chaque article scanné.\n");
    aide += QStringLiteral("\n"
                           "  -DCODE   code du dossier (obligatoire) : le dossier $CODE du dossier de base\n");
    aide += service ? QStringLiteral("  -A       accepté ; le contrôleur démarre toujours dès le lancement\n"
                                     "  -E, -I   acceptés, sans effet (il n'y a pas de fenêtre)\n"
                                     "  -T       mode trace : chaque trame reçue et émise va dans l'historique\n")
                    : QStringLiteral("  -A       démarre le contrôleur de prix dès le lancement\n"
                                     "  -E       mode expert : la configuration est affichée\n"
                                     "  -T       mode trace : chaque trame reçue et émise va dans l'historique\n"
                                     "  -I       sans fenêtre visible\n");
    aide += QStringLiteral("  --metriques ADRESSE:PORT\n"
                           "           sert les chiffres du contrôleur en HTTP sur /metrics, au format\n"
                           "           texte de Prometheus, à cette adresse IPv4 seulement (par exemple\n"
                           "           127.0.0.1:9120 ; 0.0.0.0 pour toutes les adresses) ; l'emporte sur\n"
                           "           la clé METRIQUES de [BORNE PRIX] dans Quillon_Borne.ini. Sans l'une\n"
                           "           ni l'autre, rien n'est servi.\n");
    if (service)
        aide += QStringLiteral("  --controle           vérifie les paramètres comme un rechargement (SIGHUP) les\n"
                               "                       vérifierait, sans toucher au contrôleur en service : code 0\n"
                               "                       et un résumé (modèle, ports, base, articles, métriques)\n"
                               "                       s'il les prendrait, 1 et la raison sur la sortie d'erreur\n"
                               "                       s'il les refuserait ou si [BORNE PRIX] a une clé inconnue ;\n"
                               "                       lancé par le rechargement du service, il refuse un port\n"
                               "                       d'écoute autre que celui de la prise tarivue@CODE.socket\n"
                               "  --prise-exclusive UNITE\n"
                               "                       lancé par systemd (ExecStartPost de tarivue@.socket, en\n"
                               "                       root) : rend le port de la prise UNITE exclusif (sans\n"
                               "                       SO_REUSEADDR), pour qu'aucun autre programme ne le prenne\n");
    aide += QStringLiteral(
        "  --aide, --help, -h   cette aide\n"
        "  --version            la version\n"
        "\n"
        "Les options sont reconnues à leurs deux premiers caractères, majuscules ou\n"
        "minuscules. Le dossier de base est CHEMIN_SERVEUR de la section [COMMUN] de\n"
        "QUILLON.INI, dans le dossier du programme (à défaut, ce dossier même) ; il\n"
        "contient Quillon_Borne.ini. Chaque ligne de l'historique va aussi sur la\n"
        "sortie d'erreur. SIGTERM et SIGINT arrêtent le contrôleur et terminent le\n"
        "programme (code 0) ; SIGHUP relit les paramètres et les vérifie tous avant de\n"
        "redémarrer le contrôleur sans terminer le programme : refusés, le contrôleur\n"
        "continue avec les paramètres en service et l'historique dit pourquoi ; une\n"
        "base verrouillée par un autre programme est réessayée toutes les 5 secondes,\n"
        "tout comme, avec -A, un port d'écoute tenu par un autre programme (nommé).\n");
    if (service)
        aide += QStringLiteral("Sous systemd, le port d'écoute est celui de la prise tarivue@CODE.socket,\n"
                               "que systemd tient dès le démarrage de la machine et passe au programme\n"
                               "(LISTEN_FDS) : aucun autre programme ne peut le prendre, même contrôleur\n"
                               "arrêté. Les paramètres doivent donner ce port ; pour un autre, systemctl\n"
                               "edit tarivue@CODE.socket puis systemctl restart tarivue@CODE.socket.\n");
    aide += service ? QStringLiteral("Code de sortie : 0 arrêt normal, 1 code du dossier absent, dossier\n"
                                     "inutilisable ou contrôleur impossible à démarrer, 2 option inconnue.\n")
                    : QStringLiteral("Code de sortie : 0 arrêt normal, 1 code du dossier absent ou dossier\n"
                                     "inutilisable.\n");
    return aide;
}

std::optional<QString> OptionInconnue(const QStringList &Arguments, TProgrammeTarivue Programme)
{
    QString codeDossier; // the first -DCODE given
    for (qsizetype i = 0; i < Arguments.size(); ++i) {
        const QString &argument = Arguments[i];
        const QString cle = argument.left(2).toUpper();
        if (argument == QLatin1String("--metriques")) {
            // Its value, checked with the settings; a switch that follows is
            // not one.
            if (i + 1 < Arguments.size() && !Arguments[i + 1].startsWith(QLatin1Char('-')))
                ++i;
            continue;
        }
        if (argument.startsWith(QLatin1String("--metriques=")) || argument == QLatin1String("--aide") || argument == QLatin1String("--help")
            || argument == QLatin1String("-h")
            || argument == QLatin1String("--version") || (Programme == TProgrammeTarivue::Service && argument == QLatin1String("--controle")))
            continue;
        // Two dossiers named: the service would silently serve the last one.
        if (Programme == TProgrammeTarivue::Service && cle == QLatin1String("-D") && argument.size() > 2) {
            if (!codeDossier.isEmpty() && argument.mid(2) != codeDossier)
                return QStringLiteral("%1 : deux codes de dossier, \"%2\" et \"%3\" : n'en donnez qu'un\nPour la liste des options : %1 --aide\n")
                    .arg(Nom(Programme), codeDossier, argument.mid(2));
            codeDossier = argument.mid(2);
            continue;
        }
        if (!argument.startsWith(QLatin1String("--"))
            && (cle == QLatin1String("-D") || cle == QLatin1String("-A") || cle == QLatin1String("-E") || cle == QLatin1String("-T")
                || cle == QLatin1String("-I")))
            continue;
        const QString quoi = argument.startsWith(QLatin1Char('-')) ? QStringLiteral("option inconnue") : QStringLiteral("argument inattendu");
        return QStringLiteral("%1 : %2 \"%3\"\nPour la liste des options : %1 --aide\n").arg(Nom(Programme), quoi, argument);
    }
    return std::nullopt;
}

bool DemandeControle(const QStringList &Arguments)
{
    return Arguments.contains(QLatin1String("--controle"));
}

int ControleParametres(const QStringList &Arguments, const QString &DossierProgramme, TModelesBornes Modeles)
{
    TDM dm;
    TControleurBorne controleur(dm, std::move(Modeles));
    // What the drivers write while reading their settings.
    CopieVersErreurStandard(controleur.Historique());
    std::optional<QString> refus;
    QString resume;
    QStringList avertissements;
    try {
        if (!controleur.InitialisationOK(Arguments, DossierProgramme))
            return 1;
        // Run by the service's reload: the port of the socket that the
        // manager holds for the service is the only one a reload can take.
        if (const auto prise = ServiceSysteme::PortPriseDuService())
            TServeurUDP::ImposePort(prise->first, prise->second);
        refus = controleur.ControleRechargement(&resume, &avertissements);
    } catch (const std::exception &e) {
        refus = MessageDe(e);
    }
    if (refus) {
        Journal::EcritErreurStandard(TPriorite::Erreur, QStringLiteral("Paramètres refusés -> %1").arg(*refus));
        return 1;
    }
    // An unknown key (a typo) changes nothing in what runs, which is why it
    // must not pass unseen: the unit's reload fails on it.
    for (const QString &avertissement : avertissements)
        Journal::EcritErreurStandard(TPriorite::Erreur, avertissement);
    if (!avertissements.isEmpty()) {
        Journal::EcritErreurStandard(TPriorite::Erreur,
                                     QStringLiteral("Paramètres refusés -> corrigez ou retirez la clé signalée ci-dessus : elle est sans effet, et la valeur "
                                                    "en service n'est pas celle qu'elle écrit"));
        return 1;
    }
    std::fputs(QStringLiteral("Paramètres corrects : %1\n").arg(resume).toLocal8Bit().constData(), stdout);
    return 0;
}
