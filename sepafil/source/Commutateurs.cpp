#include "Commutateurs.h"

#include "CodePage.h"

#include <QByteArrayList>
#include <QStringDecoder>

#ifndef SEPAFIL_VERSION
#define SEPAFIL_VERSION "1.0"
#endif

namespace Commutateurs
{
QByteArray Commutateur(const QByteArray &parametre)
{
    QByteArray tete = parametre.left(2);
    for (char &c : tete)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return tete;
}

std::optional<std::array<QByteArray, 4>> Adresse(const QByteArray &valeur)
{
    const QByteArrayList parties = valeur.split('|');
    if (parties.size() > 4)
        return std::nullopt;
    std::array<QByteArray, 4> adresse;
    for (qsizetype k = 0; k < parties.size(); ++k)
        adresse[static_cast<std::size_t>(k)] = parties[k];
    return adresse;
}

QString TelQueTape(const QByteArray &parametre)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texte = utf8(parametre);
    if (utf8.hasError())
        texte = CodePage::Decode(parametre);
    constexpr qsizetype Maximum = 80;
    if (texte.size() <= Maximum)
        return texte;
    return texte.left(Maximum) + QStringLiteral("… (%1 caractères)").arg(texte.size());
}

QString TexteVersion()
{
    return QStringLiteral("sepafil " SEPAFIL_VERSION "\n");
}

QString TexteAide()
{
    return QStringLiteral(
        "Usage : sepafil [-D] [-V2009|-V2019] [-L] [-F] [-B] [-Aadresse] -Ssource -Ccible\n"
        "        sepafil --verifie [-V2009|-V2019] [-L] [-F] [-B] [-Aadresse] -Ssource\n"
        "        (avec, à volonté, --instantane, --slev, --lot=oui|non)\n"
        "Convertit un fichier de paiements (une valeur par ligne, puis une transaction par ligne,\n"
        "champs séparés par « | ») en fichier SEPA ISO 20022 : virements si la première ligne est VIR,\n"
        "prélèvements sinon. Toute valeur que le schéma ou les banques refusent est une erreur :\n"
        "elles sont toutes listées sur la sortie d'erreur et aucun fichier n'est écrit.\n"
        "\n"
        "  -Ssource     fichier source (le nom suit le commutateur, sans blanc)\n"
        "  -Ccible      fichier XML à écrire ; il n'apparaît que complet\n"
        "  -D           mode dialogue : fenêtre principale et messages en fenêtres\n"
        "  -V2009       pain.001.001.03 / pain.008.001.02 (par défaut)\n"
        "  -V2019       pain.001.001.09 / pain.008.001.08\n"
        "  -L           ramène les textes au jeu de caractères latin SEPA (accents, « & », « ß »...)\n"
        "  -F           écrit le fichier malgré les erreurs de règles bancaires (jamais de schéma),\n"
        "               dites alors en avertissements\n"
        "  -B           prélèvement interentreprises (B2B) au lieu du prélèvement de base (CORE)\n"
        "  -Apays|code postal|ville|adresse\n"
        "               adresse de l'émetteur (débiteur d'un virement, créancier d'un prélèvement)\n"
        "  --instantane virements instantanés (INST) ; refusé pour un prélèvement\n"
        "  --slev       frais selon les règles du schéma (SLEV) dans chaque bloc\n"
        "  --lot=oui|non  comptabilisation par lot (une écriture par bloc) ou par transaction\n"
        "  --verifie    tous les contrôles, rien n'est écrit ; le bilan sur la sortie standard\n"

        "  -H, -?, --aide, --help   cette aide\n"
        "  --version    la version\n"
        "\n"
        "Après les champs d'une transaction (dès le 11e d'un virement, le 14e d'un prélèvement), des champs\n"
        "nommés CLÉ=valeur : DATE=AAAA-MM-JJ (un bloc par date), RF=référence ISO 11649, ULTIME=nom,\n"
        "OBJET=CODE, CATEGORIE=CODE (un bloc par catégorie) ; prélèvements : ANCIEN_MANDAT=, ANCIEN_ICS=,\n"
        "ANCIEN_IBAN=, ANCIENNE_BANQUE=SMNDA (mandat modifié).\n"
        "\n"
        "Codes de sortie :\n"
        "  0  fichier cible écrit (ou, avec --verifie, il le serait ; aide, version)\n"
        "  1  tout autre cas : paramètre manquant ou faux, source absente ou vide, erreur dans la\n"
        "     source, cible impossible à écrire, et toujours en mode dialogue\n"
        "\n"
        "Usage : sepafil --retour RAPPORT.xml -Ssource [--csv] [--rejets FICHIER.txt]\n"
        "Lit le rapport d'état de la banque (pain.002) et le rapproche du fichier source converti :\n"
        "statut du fichier et des lots, transactions rejetées ou en attente avec leur ligne et leur motif.\n"
        "  --csv        le tableau en CSV (UTF-8, séparateur « ; »)\n"
        "  --rejets F   écrit F : l'en-tête du fichier source et ses seules lignes rejetées\n"
        "Codes de sortie : 0 rien de rejeté, 1 au moins un rejet, 2 rapport ou source illisible\n"
        "ou sans rapport l'un avec l'autre.\n");
}
} // namespace Commutateurs
