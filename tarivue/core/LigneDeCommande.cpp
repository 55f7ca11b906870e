#include "LigneDeCommande.h"

#include "Version.h"

std::optional<QString> ReponseImmediate(const QStringList &Arguments)
{
    for (const QString &argument : Arguments) {
        if (argument == QLatin1String("--aide") || argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return AideTarivue();
        if (argument == QLatin1String("--version"))
            return QStringLiteral("tarivue %1\n").arg(QLatin1String(VersionQuillon));
    }
    return std::nullopt;
}

QString AideTarivue()
{
    return QStringLiteral(
        "Usage : tarivue -DCODE_DOSSIER [-A] [-E] [-T] [-I]\n"
        "Contrôleur de borne de prix : répond aux bornes GEMPSY, SCANTECH et Windows CE\n"
        "du magasin par UDP avec le libellé et le prix de chaque article scanné.\n"
        "\n"
        "  -DCODE   code du dossier (obligatoire) : le dossier $CODE du dossier de base\n"
        "  -A       démarre le contrôleur de prix dès le lancement\n"
        "  -E       mode expert : la configuration est affichée\n"
        "  -T       mode trace : chaque trame reçue et émise va dans l'historique\n"
        "  -I       sans fenêtre visible\n"
        "  --aide, --help, -h   cette aide\n"
        "  --version            la version\n"
        "\n"
        "Les options sont reconnues à leurs deux premiers caractères, majuscules ou\n"
        "minuscules. Le dossier de base est CHEMIN_SERVEUR de la section [COMMUN] de\n"
        "QUILLON.INI, dans le dossier du programme (à défaut, ce dossier même) ; il\n"
        "contient Quillon_Borne.ini. Chaque ligne de l'historique va aussi sur la\n"
        "sortie d'erreur. SIGTERM et SIGINT arrêtent le contrôleur et terminent le\n"
        "programme (code 0) ; SIGHUP relit les paramètres et redémarre le contrôleur\n"
        "sans terminer le programme.\n"
        "Code de sortie : 0 arrêt normal, 1 code du dossier absent ou dossier\n"
        "inutilisable.\n");
}
