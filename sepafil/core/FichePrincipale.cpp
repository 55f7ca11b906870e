#include "FichePrincipale.h"

#include "Affichage.h"
#include "CodePage.h"
#include "ControlesISO.h"
#include "Erreur.h"
#include "JeuSEPA.h"
#include "Montants.h"
#include "Octets.h"
#include "RapprochementRetour.h"
#include "_SEPA.h"

#include <QFile>

#include <array>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#ifndef SEPAFIL_VERSION
#define SEPAFIL_VERSION "1.0"
#endif

namespace
{
using ControlesISO::TGenre;

// One value of the source file: what it is called in messages and what the
// schema demands of it.
struct TChampSource {
    const char *Libelle;
    TGenre Genre;
};

// Text fields: those the SEPA Latin set applies to, and -L transliterates.
bool EstTexte(TGenre genre)
{
    return genre == TGenre::Texte35 || genre == TGenre::Texte140;
}

// A failure at a place of the source file: "ligne 12, montant".
class EErreurSource : public EErreur
{
public:
    EErreurSource(const QString &position, const QString &motif)
        : EErreur(position + QStringLiteral(" : ") + motif), Position(position), Motif(motif)
    {
    }

    const QString Position;
    const QString Motif;
};

QString Position(qsizetype ligne, const TChampSource &champ)
{
    return QStringLiteral("ligne %1, %2").arg(ligne).arg(QString::fromUtf8(champ.Libelle));
}

QString Texte(std::string_view octets8)
{
    return CodePage::Decode(QByteArrayView(octets8.data(), static_cast<qsizetype>(octets8.size())));
}

// A value as messages quote it: at most 80 characters, "…" for the rest.
QString Extrait(std::string_view octets8)
{
    constexpr std::size_t Maximum = 80;
    if (octets8.size() <= Maximum)
        return Texte(octets8);
    return Texte(octets8.substr(0, Maximum)) + QStringLiteral("… (%1 caractères)").arg(octets8.size());
}

// The first pass: every value of the source checked as it is read. A control
// character that XML 1.0 forbids, a missing field or an amount that is no
// number fails the conversion, naming its line and field; what a bank's
// schema check would refuse gives a warning line on standard error and is
// written all the same. The warnings of a line are written once the whole
// line has been read, so a line that fails gives its failure alone.
class TControle
{
public:
    TControle(IAffichage &affichage, bool translitteration)
        : Affichage(affichage), Translitteration(translitteration)
    {
    }

    // A header value (line `ligne`) or the field `champ` (from 1) of a
    // transaction line; `champ` 0 for a header line.
    void Valeur(std::string_view valeur, qsizetype ligne, std::size_t champ, const TChampSource &source, std::string &translitteree)
    {
        const std::size_t controle = Octets::PremierControle(valeur);
        if (controle != std::string_view::npos)
            throw EErreurSource(Position(ligne, source), QStringLiteral("caractère de contrôle (code %1) interdit dans un fichier XML").arg(static_cast<unsigned char>(valeur[controle])));
        std::string_view ecrite = valeur;
        if (EstTexte(source.Genre)) {
            const std::size_t premier = JeuSEPA::PremierHorsJeu(valeur);
            if (premier != std::string_view::npos) {
                if (Translitteration) {
                    translitteree.clear();
                    JeuSEPA::Translitere(valeur, translitteree);
                    ecrite = translitteree;
                } else {
                    if (HorsJeu == 0) {
                        PremierHorsJeu = QStringLiteral("%1 (%2) : « %3 »").arg(Lieu(ligne, champ), QString::fromUtf8(source.Libelle), Extrait(valeur));
                    }
                    HorsJeu += JeuSEPA::HorsJeu(valeur);
                }
            }
        }
        Avertit(ecrite, ligne, champ, source);
    }

    void FinDeLigne()
    {
        for (const QString &avertissement : EnAttente)
            Affichage.EcritSortieErreur(avertissement);
        EnAttente.clear();
    }

    void Bilan(qsizetype transactions)
    {
        if (transactions == 0)
            Affichage.EcritSortieErreur(QStringLiteral("Avertissement : le fichier ne contient aucune transaction, le schéma en exige au moins une"));
        if (HorsJeu > 0)
            Affichage.EcritSortieErreur(QStringLiteral("Avertissement : %1 caractère(s) hors du jeu latin SEPA (a-z A-Z 0-9 / - ? : ( ) . , ' + espace), "
                                                       "que des banques refusent ; le premier : %2 ; -L les remplace")
                                            .arg(HorsJeu)
                                            .arg(PremierHorsJeu));
    }

private:
    IAffichage &Affichage;
    bool Translitteration;
    QStringList EnAttente;
    std::size_t HorsJeu = 0;
    QString PremierHorsJeu;

    static QString Lieu(qsizetype ligne, std::size_t champ)
    {
        return champ == 0 ? QStringLiteral("ligne %1").arg(ligne) : QStringLiteral("ligne %1, champ %2").arg(ligne).arg(champ);
    }

    void Avertit(std::string_view valeur, qsizetype ligne, std::size_t champ, const TChampSource &source)
    {
        const std::optional<QString> probleme = ControlesISO::Probleme(source.Genre, valeur);
        if (!probleme)
            return;
        QString texte = QStringLiteral("Avertissement : %1 (%2) : %3").arg(Lieu(ligne, champ), QString::fromUtf8(source.Libelle), *probleme);
        if (!valeur.empty())
            texte += QStringLiteral(" : « %1 »").arg(Extrait(valeur));
        EnAttente << texte;
    }
};
} // namespace

// What sets the two kinds of file apart; the rest of a conversion is shared.
struct TDescriptionFichier {
    std::int32_t Mode;
    QString Prefixe;                  // of the failure messages
    std::vector<TChampSource> Entete; // lines 2 and on
    std::vector<TChampSource> Champs; // the fields every transaction line has
    TChampSource Remise;              // the optional field after them
    std::size_t IndexMontant;
    // Fills the message and its payment block from the header values.
    void (*RemplitEntete)(TQZR_SEPA &message, TQZR_SEPA_PmtInf &bloc, const std::vector<TTexte8> &valeurs);
    // Writes one transaction from its values (the remittance last, maybe empty).
    void (*EcritTransaction)(TEcritureSEPA &ecriture, const std::vector<TTexte8> &valeurs);
};

namespace
{
const TChampSource Remise{"information de remise", TGenre::Texte140};

const TDescriptionFichier DescriptionVirement{
    1,
    QStringLiteral("Une exception est survenue dans la fonction [TFFichePrincipale.Virement] ->  "),
    {{"identifiant du message", TGenre::Texte35},
     {"date et heure de création", TGenre::DateHeure},
     {"nom de l'émetteur", TGenre::Texte140},
     {"identifiant du lot", TGenre::Texte35},
     {"date d'exécution demandée", TGenre::Date},
     {"nom du débiteur", TGenre::Texte140},
     {"IBAN du débiteur", TGenre::IBAN},
     {"BIC de la banque du débiteur", TGenre::BIC}},
    {{"référence de bout en bout", TGenre::Texte35},
     {"montant", TGenre::Montant},
     {"BIC de la banque du créancier", TGenre::BIC},
     {"nom du créancier", TGenre::Texte140},
     {"IBAN du créancier", TGenre::IBAN}},
    Remise,
    1,
    [](TQZR_SEPA &message, TQZR_SEPA_PmtInf &bloc, const std::vector<TTexte8> &v) {
        message.GrpHdr.MsgID = v[0];
        message.GrpHdr.CreDtTm = v[1];
        message.GrpHdr.InitgPty.Nm = v[2];
        bloc.PmtInfId = v[3];
        bloc.PmtMtd = "TRF";
        bloc.PmtTpInf.SvcLvl_Cd = "SEPA";
        bloc.ReqdExctnDt = v[4];
        bloc.Dbtr.Nm = v[5];
        bloc.IBAN = v[6];
        bloc.BIC = v[7];
    },
    [](TEcritureSEPA &ecriture, const std::vector<TTexte8> &v) {
        TQZR_SEPA_CdtTrfTxInf t;
        t.EndToEndId = v[0];
        t.InstdAmt = v[1];
        t.BIC = v[2];
        t.Cdtr.Nm = v[3];
        t.IBAN = v[4];
        t.RmtInf_Ustrd = v[5];
        ecriture.Transaction(t);
    },
};

const TDescriptionFichier DescriptionPrelevement{
    0,
    QStringLiteral("Une Exception est survenue dans la fonction [TFFichePrincipale.Prelevement] -> "),
    {{"identifiant du message", TGenre::Texte35},
     {"date et heure de création", TGenre::DateHeure},
     {"nom de l'émetteur", TGenre::Texte140},
     {"identifiant du lot", TGenre::Texte35},
     {"date d'encaissement demandée", TGenre::Date},
     {"nom du créancier", TGenre::Texte140},
     {"IBAN du créancier", TGenre::IBAN},
     {"BIC de la banque du créancier", TGenre::BIC},
     {"identifiant créancier SEPA", TGenre::Texte35}},
    {{"référence de bout en bout", TGenre::Texte35},
     {"montant", TGenre::Montant},
     {"BIC de la banque du débiteur", TGenre::BIC},
     {"nom du débiteur", TGenre::Texte140},
     {"IBAN du débiteur", TGenre::IBAN},
     {"date de signature du mandat", TGenre::Date},
     {"référence unique du mandat", TGenre::Texte35}},
    Remise,
    1,
    [](TQZR_SEPA &message, TQZR_SEPA_PmtInf &bloc, const std::vector<TTexte8> &v) {
        message.GrpHdr.MsgID = v[0];
        message.GrpHdr.CreDtTm = v[1];
        message.GrpHdr.InitgPty.Nm = v[2];
        bloc.PmtInfId = v[3];
        bloc.PmtMtd = "DD";
        bloc.PmtTpInf.SvcLvl_Cd = "SEPA";
        bloc.PmtTpInf.LclInstrm_Cd = "CORE";
        bloc.PmtTpInf.SeqTp = "RCUR";
        bloc.ReqdColltnDt = v[4];
        bloc.Cdtr.Nm = v[5];
        bloc.IBAN = v[6];
        bloc.BIC = v[7];
        bloc.CdtrSchmeId_Id_PrvtId_Othr_Id = v[8];
        bloc.CdtrSchmeId_Id_PrvtId_Othr_SchmeNm_Prtry = "SEPA";
    },
    [](TEcritureSEPA &ecriture, const std::vector<TTexte8> &v) {
        TQZR_SEPA_DrctDbtTxInf t;
        t.EndToEndId = v[0];
        t.InstdAmt = v[1];
        t.MndtRltdInf.AmdmntInd = "false";
        t.BIC = v[2];
        t.Dbtr.Nm = v[3];
        t.IBAN = v[4];
        t.MndtRltdInf.DtOfSgntr = v[5];
        t.MndtRltdInf.MndtId = v[6];
        t.RmtInf_Ustrd = v[7];
        ecriture.Transaction(t);
    },
};

// First two characters upper-cased, ASCII letters only.
QByteArray Commutateur(const QByteArray &parametre)
{
    QByteArray tete = parametre.left(2);
    for (char &c : tete)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return tete;
}

// The first line names a credit transfer: "VIR", blanks around it and case aside.
bool EstVirement(std::string_view premiere)
{
    while (!premiere.empty() && static_cast<unsigned char>(premiere.front()) <= ' ')
        premiere.remove_prefix(1);
    while (!premiere.empty() && static_cast<unsigned char>(premiere.back()) <= ' ')
        premiere.remove_suffix(1);
    if (premiere.size() != 3)
        return false;
    const auto majuscule = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    return majuscule(premiere[0]) == 'V' && majuscule(premiere[1]) == 'I' && majuscule(premiere[2]) == 'R';
}

const QString ChangementSource = QStringLiteral("le fichier source a changé pendant la conversion");
} // namespace

QString TexteVersion()
{
    return QStringLiteral("sepafil " SEPAFIL_VERSION "\n");
}

QString TexteAide()
{
    return QStringLiteral(
        "Usage : sepafil [-D] [-V2009|-V2019] [-L] -Ssource -Ccible\n"
        "Convertit un fichier de paiements (une valeur par ligne, puis une transaction par ligne,\n"
        "champs séparés par « | ») en fichier SEPA ISO 20022 : virements si la première ligne est VIR,\n"
        "prélèvements sinon.\n"
        "\n"
        "  -Ssource     fichier source (le nom suit le commutateur, sans blanc)\n"
        "  -Ccible      fichier XML à écrire ; il n'apparaît que complet\n"
        "  -D           mode dialogue : fenêtre principale et messages en fenêtres\n"
        "  -V2009       pain.001.001.03 / pain.008.001.02 (par défaut)\n"
        "  -V2019       pain.001.001.09 / pain.008.001.08\n"
        "  -L           ramène les textes au jeu de caractères latin SEPA (accents, « & », « ß »...)\n"
        "  -H, -?, --aide, --help   cette aide\n"
        "  --version    la version\n"
        "\n"
        "Codes de sortie :\n"
        "  0  fichier cible écrit (ou aide, version)\n"
        "  1  tout autre cas : paramètre manquant ou faux, source absente ou vide, ligne ou montant\n"
        "     invalide, cible impossible à écrire, et toujours en mode dialogue\n"
        "\n"
        "Usage : sepafil --retour RAPPORT.xml -Ssource [--csv] [--rejets FICHIER.txt]\n"
        "Lit le rapport d'état de la banque (pain.002) et le rapproche du fichier source converti :\n"
        "statut du fichier et des lots, transactions rejetées ou en attente avec leur ligne et leur motif.\n"
        "  --csv        le tableau en CSV (UTF-8, séparateur « ; »)\n"
        "  --rejets F   écrit F : l'en-tête du fichier source et ses seules lignes rejetées\n"
        "Codes de sortie : 0 rien de rejeté, 1 au moins un rejet, 2 rapport ou source illisible\n"
        "ou sans rapport l'un avec l'autre.\n");
}

TFFichePrincipale::TFFichePrincipale(IAffichage &affichage)
    : Affichage(affichage)
{
}

void TFFichePrincipale::SignaleErreur(const QString &texte)
{
    if (Mode_Dialogue) {
        Affichage.AfficheErreur(texte);
        return;
    }
    // A silent run has no window: its script reads the reason here.
    for (const QString &ligne : texte.split(QLatin1Char('\r')))
        Affichage.EcritSortieErreur(ligne);
}

void TFFichePrincipale::SignaleInformation(const QString &texte)
{
    if (Mode_Dialogue) {
        Affichage.AfficheInformation(texte);
        return;
    }
    for (const QString &ligne : texte.split(QLatin1Char('\r')))
        Affichage.EcritSortieErreur(ligne);
}

// A failure with its place in the source: on one line in a silent run
// ("ligne 12, montant : ..."), the place on a line of its own in the window.
void TFFichePrincipale::SignaleEchec(const QString &prefixe, const std::exception &e)
{
    if (const auto *source = dynamic_cast<const EErreurSource *>(&e)) {
        if (Mode_Dialogue)
            Affichage.AfficheErreur(prefixe + source->Motif + QLatin1Char('\r') + source->Position);
        else
            Affichage.EcritSortieErreur(prefixe + source->Message);
        return;
    }
    SignaleErreur(prefixe + MessageDe(e));
}

bool TFFichePrincipale::InitOK(const QByteArrayList &parametres)
{
    try {
        // Numbers: the conversions of this program always read and write "."
        // whatever the locale, so there is no process-wide format to set.
        FichierSource.clear();
        FichierCible.clear();
        Mode_Dialogue = false;
        Version = 2009;
        Translitteration = false;

        if (parametres.isEmpty())
            return false;
        std::optional<QByteArray> versionFausse;
        for (const QByteArray &parametre : parametres) {
            const QByteArray commutateur = Commutateur(parametre);
            if (commutateur == "-D") {
                Mode_Dialogue = true;
            } else if (commutateur == "-S") {
                if (parametre.size() > 2)
                    FichierSource = parametre.mid(2);
            } else if (commutateur == "-C") {
                if (parametre.size() > 2)
                    FichierCible = parametre.mid(2);
            } else if (commutateur == "-V") {
                const QByteArray valeur = parametre.mid(2);
                if (valeur == "2009" || valeur == "2019") {
                    Version = valeur.toInt();
                    versionFausse.reset();
                } else {
                    versionFausse = parametre;
                }
            } else if (commutateur == "-L") {
                Translitteration = true;
            }
        }
        if (versionFausse) {
            const QString texte = QStringLiteral("Version SEPA inconnue : « %1 »\r-V2009 (pain.001.001.03, pain.008.001.02) ou -V2019 (pain.001.001.09, pain.008.001.08)")
                                      .arg(Extrait(std::string_view(versionFausse->constData(), static_cast<std::size_t>(versionFausse->size()))));
            // Told on standard error in every mode, and in the window too in dialog mode.
            for (const QString &ligne : texte.split(QLatin1Char('\r')))
                Affichage.EcritSortieErreur(ligne);
            if (Mode_Dialogue)
                Affichage.AfficheErreur(texte);
            return false;
        }
        if (FichierSource.isEmpty()) {
            SignaleInformation(QStringLiteral("Le fichier source n'est pas renseigné !\r-SFichierSource"));
            return false;
        }
        if (FichierCible.isEmpty()) {
            SignaleInformation(QStringLiteral("Le fichier cible n'est pas renseigné !\r-CFichierCible"));
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        // Shown in a window whatever the mode (the display layer falls back
        // to standard error where no window can appear).
        Affichage.AfficheErreur(QStringLiteral("Une exception est survenue dans la fonction [TFFichePrincipale.IniuOk] -> ") + MessageDe(e));
        return false;
    }
}

bool TFFichePrincipale::Run()
{
    const QString prefixe = QStringLiteral("Une exception est survenue dans la fonction [TFFichePrincipale.Run] -> ");
    bool virement = false;
    try {
        ListeSource.Ouvre(FichierSource);
        struct stat cible {};
        if (::stat(FichierCible.constData(), &cible) == 0 && ListeSource.MemeFichier(cible.st_dev, cible.st_ino))
            throw EErreur(QStringLiteral("Le fichier cible \"%1\" est le fichier source : il serait écrasé").arg(QFile::decodeName(FichierCible)));
        std::string_view premiere;
        if (!ListeSource.Suivante(premiere)) {
            SignaleErreur(QStringLiteral("Le fichier source est vide ou n'existe pas !"));
            return false;
        }
        virement = EstVirement(premiere);
    } catch (const std::exception &e) {
        SignaleEchec(prefixe, e);
        return false;
    }
    const bool resultat = virement ? Virement() : Prelevement();
    if (Mode_Dialogue)
        Affichage.AfficheInformation(QStringLiteral("Traitement terminé."));
    return resultat;
}

bool TFFichePrincipale::Virement()
{
    return Convertit(DescriptionVirement);
}

bool TFFichePrincipale::Prelevement()
{
    return Convertit(DescriptionPrelevement);
}

bool TFFichePrincipale::Convertit(const TDescriptionFichier &d)
{
    try {
        TQZR_SEPA message(d.Mode);
        message.Version = Version;
        TQZR_SEPA_PmtInf bloc;
        TControle controle(Affichage, Translitteration);
        std::string translitteree;

        // The header lines, kept for the whole conversion.
        std::vector<TTexte8> entete;
        std::string_view ligne;
        for (std::size_t i = 0; i < d.Entete.size(); ++i) {
            const qsizetype numero = static_cast<qsizetype>(i) + 2;
            if (!ListeSource.Suivante(ligne))
                throw EErreurSource(Position(numero, d.Entete[i]), QStringLiteral("Index de liste hors limites (%1)").arg(numero - 1));
            controle.Valeur(ligne, numero, 0, d.Entete[i], translitteree);
            const std::string_view valeur = Translitteration && EstTexte(d.Entete[i].Genre) && JeuSEPA::PremierHorsJeu(ligne) != std::string_view::npos
                ? std::string_view(translitteree)
                : ligne;
            entete.push_back(message.Garde(QByteArray(valeur.data(), static_cast<qsizetype>(valeur.size()))));
            controle.FinDeLigne();
        }

        // First pass: every transaction line checked, the amounts summed.
        const std::size_t requis = d.Champs.size();
        TSommeDecimale somme;
        qsizetype nombre = 0;
        std::vector<std::string_view> champs;
        while (ListeSource.Suivante(ligne)) {
            const qsizetype numero = ListeSource.Numero();
            DecoupeChamps(ligne, champs);
            for (std::size_t k = 0; k < requis; ++k) {
                if (k >= champs.size())
                    throw EErreurSource(Position(numero, d.Champs[k]), QStringLiteral("Index de liste hors limites (%1)").arg(k));
                if (k == d.IndexMontant) {
                    try {
                        somme.Ajoute(champs[k]);
                    } catch (const EErreur &e) {
                        throw EErreurSource(Position(numero, d.Champs[k]), e.Message);
                    }
                }
                controle.Valeur(champs[k], numero, k + 1, d.Champs[k], translitteree);
            }
            if (champs.size() > requis && !champs[requis].empty())
                controle.Valeur(champs[requis], numero, requis + 1, d.Remise, translitteree);
            controle.FinDeLigne();
            ++nombre;
        }
        controle.Bilan(nombre);

        d.RemplitEntete(message, bloc, entete);
        bloc.NbOfTxs = message.Garde(QByteArray::number(nombre));
        bloc.CtrlSum = message.Garde(somme.Format000());
        message.GrpHdr.NbOfTxs = bloc.NbOfTxs;
        message.GrpHdr.CtrlSum = bloc.CtrlSum;

        // Second pass: the same lines again, written as they come.
        ListeSource.Rembobine();
        for (std::size_t i = 0; i <= d.Entete.size(); ++i)
            if (!ListeSource.Suivante(ligne))
                throw EErreur(ChangementSource);
        TEcritureSEPA ecriture(message, FichierCible);
        ecriture.Debut();
        ecriture.DebutBloc(bloc);
        std::vector<TTexte8> valeurs(requis + 1);
        std::vector<std::string> translitterees(requis + 1);
        qsizetype ecrites = 0;
        while (ListeSource.Suivante(ligne)) {
            DecoupeChamps(ligne, champs);
            if (champs.size() < requis || ecrites == nombre)
                throw EErreur(ChangementSource);
            for (std::size_t k = 0; k <= requis; ++k) {
                std::string_view v = k < champs.size() ? champs[k] : std::string_view();
                const TChampSource &source = k < requis ? d.Champs[k] : d.Remise;
                if (Translitteration && EstTexte(source.Genre) && JeuSEPA::PremierHorsJeu(v) != std::string_view::npos) {
                    translitterees[k].clear();
                    JeuSEPA::Translitere(v, translitterees[k]);
                    v = translitterees[k];
                }
                valeurs[k] = v;
            }
            d.EcritTransaction(ecriture, valeurs);
            ++ecrites;
        }
        if (ecrites != nombre)
            throw EErreur(ChangementSource);
        ecriture.FinBloc();
        ecriture.Fin();
        return true;
    } catch (const std::exception &e) {
        SignaleEchec(d.Prefixe, e);
        return false;
    }
}

bool LanceTraitement(const QByteArrayList &parametres, IAffichage &affichage, int *codeSortie)
{
    for (const QByteArray &parametre : parametres) {
        if (parametre == "--version") {
            affichage.EcritSortie(TexteVersion());
            return true;
        }
        const QByteArray commutateur = Commutateur(parametre);
        if (parametre == "--aide" || parametre == "--help" || commutateur == "-H" || commutateur == "-?") {
            affichage.EcritSortie(TexteAide());
            return true;
        }
    }
    if (EstRetour(parametres)) {
        const int code = LanceRetour(parametres, affichage);
        if (codeSortie)
            *codeSortie = code;
        return code == 0;
    }
    TFFichePrincipale fiche(affichage);
    if (!fiche.InitOK(parametres))
        return false;
    if (fiche.Mode_Dialogue) {
        // Whatever happens in the window, a dialog run ends with false.
        affichage.MontreFichePrincipale(fiche);
        return false;
    }
    return fiche.Run();
}
