#include "Commutateurs.h"

#include "CodePage.h"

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

TDemande Demande(const QByteArrayList &parametres)
{
    for (const QByteArray &parametre : parametres) {
        if (parametre == "--version")
            return TDemande::Version;
        const QByteArray commutateur = Commutateur(parametre);
        if (parametre == "--aide" || parametre == "--help" || commutateur == "-H" || commutateur == "-?")
            return TDemande::Aide;
    }
    return parametres.contains("--retour") ? TDemande::Retour : TDemande::Conversion;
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

namespace
{
// The long switch a parameter with one dash means ("-lot=oui", "-Verifie"),
// if it looks like one.
std::optional<QByteArray> LongVoulu(const QByteArray &parametre)
{
    if (parametre.size() < 3 || parametre[0] != '-' || parametre[1] == '-')
        return std::nullopt;
    const QByteArray voulu = '-' + parametre.toLower();
    for (const char *nom : {"--verifie", "--instantane", "--slev", "--aide", "--help", "--version", "--retour", "--rejets", "--csv"})
        if (voulu == nom)
            return voulu;
    if (voulu == "--lot=oui" || voulu == "--lot=non")
        return voulu;
    if (voulu.startsWith("--lot"))
        return QByteArray("--lot=oui » ou « --lot=non");
    return std::nullopt;
}
} // namespace

TLecture Lit(const QByteArrayList &ligne, TParametres &p)
{
    // Numbers: the conversions of this program always read and write "."
    // whatever the locale, so there is no process-wide format to set.
    p = TParametres();
    if (ligne.isEmpty())
        return {TRefus::Vide, QString()};
    std::optional<QByteArray> versionFausse;
    std::optional<QByteArray> adresseFausse;
    std::optional<QByteArray> lotFaux;
    std::optional<QByteArray> inconnu;
    std::optional<QByteArray> voulu;
    for (const QByteArray &parametre : ligne) {
        const QByteArray commutateur = Commutateur(parametre);
        // A switch without a value is its two characters alone: "-Force"
        // or "-lot=oui" are no "-F" nor "-L".
        const bool sansValeur = commutateur == "-D" || commutateur == "-L" || commutateur == "-F" || commutateur == "-B";
        const std::optional<QByteArray> commeLong = LongVoulu(parametre);
        if ((sansValeur && parametre.size() > 2) || commeLong) {
            if (!inconnu) {
                inconnu = parametre;
                voulu = commeLong;
            }
        } else if (parametre == "--verifie") {
            p.Verification = true;
        } else if (parametre == "--instantane") {
            p.Instantane = true;
        } else if (parametre == "--slev") {
            p.Slev = true;
        } else if (parametre.startsWith("--lot")) {
            if (parametre == "--lot=oui" || parametre == "--lot=non") {
                p.Lot = parametre == "--lot=oui";
                lotFaux.reset();
            } else {
                lotFaux = parametre;
            }
        } else if (commutateur == "-D") {
            p.Mode_Dialogue = true;
        } else if (commutateur == "-S") {
            if (parametre.size() > 2)
                p.FichierSource = parametre.mid(2);
        } else if (commutateur == "-C") {
            if (parametre.size() > 2)
                p.FichierCible = parametre.mid(2);
        } else if (commutateur == "-V") {
            const QByteArray valeur = parametre.mid(2);
            if (valeur == "2009" || valeur == "2019") {
                p.Version = valeur.toInt();
                versionFausse.reset();
            } else {
                versionFausse = parametre;
            }
        } else if (commutateur == "-L") {
            p.Translitteration = true;
        } else if (commutateur == "-F") {
            p.Forcer = true;
        } else if (commutateur == "-B") {
            p.B2B = true;
        } else if (commutateur == "-A") {
            // The address is 8-bit text in the system code page, as the source's values.
            const QByteArray valeur = CodePage::Encode(QString::fromLocal8Bit(parametre.mid(2)));
            if (const auto adresse = Adresse(valeur)) {
                p.Adresse = *adresse;
                adresseFausse.reset();
            } else {
                adresseFausse = parametre;
            }
        } else if (!inconnu) {
            // "-INST", a typo, a name without its switch: nothing the
            // run would do as asked.
            inconnu = parametre;
        }
    }
    if (p.Verification)
        p.Mode_Dialogue = false; // the summary goes to standard output
    if (inconnu) {
        QString message = QStringLiteral("Commutateur inconnu : « %1 » ; rien n'est fait").arg(TelQueTape(*inconnu));
        if (voulu)
            message += QStringLiteral(" (vouliez-vous dire « %1 » ?)").arg(TelQueTape(*voulu));
        return {TRefus::Inconnu, message};
    }
    if (versionFausse)
        return {TRefus::Faux, QStringLiteral("Version SEPA inconnue : « %1 »\r-V2009 (pain.001.001.03, pain.008.001.02) ou -V2019 (pain.001.001.09, pain.008.001.08)").arg(TelQueTape(*versionFausse))};
    if (adresseFausse)
        return {TRefus::Faux, QStringLiteral("Adresse de plus de quatre parties : « %1 »\r-Apays|code postal|ville|adresse").arg(TelQueTape(*adresseFausse))};
    if (lotFaux)
        return {TRefus::Faux, QStringLiteral("Comptabilisation par lot inconnue : « %1 »\r--lot=oui (une écriture pour le bloc) ou --lot=non (une par transaction)").arg(TelQueTape(*lotFaux))};
    if (p.FichierSource.isEmpty())
        return {TRefus::Manquant, QStringLiteral("Le fichier source n'est pas renseigné !\r-SFichierSource")};
    if (p.FichierCible.isEmpty() && !p.Verification)
        return {TRefus::Manquant, QStringLiteral("Le fichier cible n'est pas renseigné !\r-CFichierCible")};
    return {};
}

std::optional<QString> Inapplicable(const TParametres &p, bool virement)
{
    if (p.B2B && virement)
        return QStringLiteral("-B (prélèvement interentreprises B2B) ne vaut que pour un prélèvement, et ce fichier est un virement");
    if (p.Instantane && !virement)
        return QStringLiteral("--instantane (virements instantanés) ne vaut que pour un virement, et ce fichier est un prélèvement");
    return std::nullopt;
}

namespace
{
// A switch of the conversion, left over from its command line: ignored by
// a report read back.
bool ParametreDeConversion(const QByteArray &p)
{
    if (p == "--instantane" || p == "--slev" || p == "--lot=oui" || p == "--lot=non" || p == "--verifie")
        return true;
    if (p.size() < 2 || p[0] != '-' || p[1] == '-')
        return false;
    const char lettre = p[1];
    const bool avecValeur = QByteArray("CcVvAa").contains(lettre);
    return avecValeur || (p.size() == 2 && QByteArray("DdLlFfBb").contains(lettre));
}
} // namespace

std::optional<QString> LitRetour(const QByteArrayList &ligne, TParametresRetour &p)
{
    p = TParametresRetour();
    for (qsizetype i = 0; i < ligne.size(); ++i) {
        const QByteArray &parametre = ligne[i];
        if (parametre == "--retour" || parametre == "--rejets") {
            if (i + 1 >= ligne.size() || ligne[i + 1].isEmpty())
                return QStringLiteral("%1 demande un nom de fichier après lui").arg(QString::fromLatin1(parametre));
            (parametre == "--retour" ? p.FichierRapport : p.FichierRejets) = ligne[++i];
        } else if (parametre == "--csv") {
            p.Csv = true;
        } else if (parametre.size() > 2 && (parametre.startsWith("-S") || parametre.startsWith("-s"))) {
            p.FichierSource = parametre.mid(2);
        } else if (!ParametreDeConversion(parametre)) {
            // "--rejet a-renvoyer.txt", "--CSV": what was asked would not be done.
            return QStringLiteral("Commutateur inconnu : « %1 » ; rien n'est fait "
                                  "(sepafil --retour RAPPORT.xml -Ssource [--csv] [--rejets FICHIER.txt])")
                .arg(TelQueTape(parametre));
        }
    }
    if (p.FichierSource.isEmpty())
        return QStringLiteral("Le fichier source n'est pas renseigné ! (-SFichierSource : le fichier converti pour la banque)");
    return std::nullopt;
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
        "Codes de sortie : 0 rien de rejeté, 1 au moins un rejet (RJCT, CANC, BLCK) ou une transaction\n"
        "dont le rapport ne dit pas le sort, 2 rapport ou source illisible, statut inconnu, ou rapport\n"
        "et source sans rapport l'un avec l'autre.\n");
}
} // namespace Commutateurs
