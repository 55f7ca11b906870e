#include "RapprochementRetour.h"

#include "Affichage.h"
#include "ChampsNommes.h"
#include "CodesExternes.h"
#include "CodePage.h"
#include "CodesRaison.h"
#include "Commutateurs.h"
#include "Csv.h"
#include "Erreur.h"
#include "FichierCible.h"
#include "FormatSource.h"
#include "JeuSEPA.h"
#include "ListeSource.h"
#include "Montants.h"
#include "Nombres.h"
#include "Retour.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using CodesRaison::TCategorie;

namespace
{
constexpr int CodeRejet = 1;
constexpr int CodeIncompatible = 2;
constexpr std::size_t CandidatsGardes = 10; // line numbers kept per ambiguous match

// The report cannot be used with this source: exit code 2.
class EIncompatible : public EErreur
{
public:
    using EErreur::EErreur;
};

std::string_view Vue(const std::string &s)
{
    return std::string_view(s);
}

std::string En8Bits(const QString &texte)
{
    return CodePage::Encode(texte).toStdString();
}

QString Texte(std::string_view octets8)
{
    return CodePage::Decode(QByteArrayView(octets8.data(), static_cast<qsizetype>(octets8.size())));
}

// A text as a file converted with -L holds it: brought into the SEPA Latin set.
std::string Translittere(std::string_view texte)
{
    std::string t;
    JeuSEPA::Translitere(texte, t);
    return t;
}

// Two amounts compare by value, "12.5" as "12.50": the significant digits
// and the power of ten of the last one. Nothing for a text that is no number.
std::optional<std::string> MontantCanonique(std::string_view texte)
{
    const std::optional<Nombres::TReelDecoupe> lu = Nombres::DecoupeReel(texte);
    if (!lu)
        return std::nullopt;
    std::string chiffres(lu->Entier);
    chiffres.append(lu->Decimales);
    long long exposant = lu->Exposant - static_cast<long long>(lu->Decimales.size());
    const std::size_t premier = chiffres.find_first_not_of('0');
    if (premier == std::string::npos)
        return std::string("0");
    chiffres.erase(0, premier);
    while (chiffres.back() == '0') {
        chiffres.pop_back();
        ++exposant;
    }
    return (lu->Negatif ? "-" : "") + chiffres + 'e' + std::to_string(exposant);
}

// An IBAN as banks compare them: without blanks, in capitals.
std::string IbanCompact(std::string_view iban)
{
    std::string r;
    for (char c : iban) {
        if (c == ' ')
            continue;
        r.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return r;
}

// The fields of a transaction line that a report is matched on: the same
// places in both kinds of file.
constexpr std::size_t ChampReference = 0;
constexpr std::size_t ChampMontant = TDescriptionFichier::Montant;
constexpr std::size_t ChampNom = TDescriptionFichier::Nom;
constexpr std::size_t ChampIban = TDescriptionFichier::Iban;

std::string_view ChampOuVide(const std::vector<std::string_view> &champs, std::size_t i)
{
    return i < champs.size() ? champs[i] : std::string_view();
}

std::string_view SequenceDeLaLigne(const std::vector<std::string_view> &champs)
{
    // The converter refused any other value, and an empty one is RCUR.
    const std::optional<TSequence> s = Sequence(ChampOuVide(champs, DescriptionPrelevement().TypeSequence));
    return CodeSequence(s.value_or(TSequence::RCUR));
}

// The source lines a payment block of the report stands for. Line 5 names
// the one block of a file; a file comes in one block per requested date
// (DATE=), per category purpose (CATEGORIE=) and, for direct debits, per
// sequence type, named after line 5, then "-AAAAMMJJ" when there are several
// dates, then the type when there are several types, then the category
// ("-SANS" for none) when there are several.
enum class TPortee {
    Fichier,  // the whole file
    Sequence, // the transactions of one date, sequence type or category, or of several of them
    Inconnue, // a block the source does not name
};

struct TLotConnu {
    QString Id;
    TStatutRetour Statut;
    TPortee Portee = TPortee::Inconnue;
    std::string Sequence;                 // empty: any
    std::string Date;                     // AAAA-MM-JJ; empty: any
    std::optional<std::string> Categorie; // nothing: any; empty: the lines without
    QString NbOfTxs;
    QString CtrlSum;
    qsizetype Lignes = 0; // source lines it covers
    TSommeDecimale Somme;
    bool Detaille = false; // the report names transactions of it
};

void DetermineLaPortee(TLotConnu &lot, const std::string &id, std::string_view ligne5, bool virement)
{
    if (id == ligne5) {
        lot.Portee = TPortee::Fichier;
        return;
    }
    lot.Portee = TPortee::Inconnue;
    if (id.size() <= ligne5.size() || Vue(id).substr(0, ligne5.size()) != ligne5)
        return;
    std::string_view reste = Vue(id).substr(ligne5.size());
    if (reste.size() >= 9 && reste[0] == '-' && std::all_of(reste.begin() + 1, reste.begin() + 9, [](char c) { return c >= '0' && c <= '9'; })) {
        lot.Date = std::string(reste.substr(1, 4)) + '-' + std::string(reste.substr(5, 2)) + '-' + std::string(reste.substr(7, 2));
        reste.remove_prefix(9);
    }
    if (!virement && reste.size() >= 5 && reste[0] == '-' && (reste.size() == 5 || reste[5] == '-') && Sequence(reste.substr(1, 4))) {
        lot.Sequence = std::string(reste.substr(1, 4));
        reste.remove_prefix(5);
    }
    if (reste.size() == 5 && reste[0] == '-' && (reste.substr(1) == "SANS" || CodesExternes::EstCategorie(reste.substr(1)))) {
        lot.Categorie = reste.substr(1) == "SANS" ? std::string() : std::string(reste.substr(1));
        reste = {};
    }
    if (reste.empty() && (!lot.Date.empty() || !lot.Sequence.empty() || lot.Categorie)) {
        lot.Portee = TPortee::Sequence;
    } else {
        lot.Date.clear();
        lot.Sequence.clear();
        lot.Categorie.reset();
    }
}

// Line 5 as written, or as -L wrote it.
void DetermineLaPortee(TLotConnu &lot, std::string_view ligne5, bool virement)
{
    const std::string id = En8Bits(lot.Id);
    DetermineLaPortee(lot, id, ligne5, virement);
    if (lot.Portee == TPortee::Inconnue && JeuSEPA::PremierHorsJeu(ligne5) != std::string_view::npos)
        DetermineLaPortee(lot, id, Translittere(ligne5), virement);
}

// `ligne`: the date, the sequence type and the category of a source line.
struct TBlocLigne {
    std::string_view Sequence;
    std::string_view Date;
    std::string_view Categorie;
};

bool Couvre(const TLotConnu &lot, const TBlocLigne &ligne)
{
    return lot.Portee == TPortee::Fichier
        || (lot.Portee == TPortee::Sequence && (lot.Sequence.empty() || lot.Sequence == ligne.Sequence) && (lot.Date.empty() || lot.Date == ligne.Date)
            && (!lot.Categorie || *lot.Categorie == ligne.Categorie));
}

// The source lines of one end-to-end id in one block, counted once for all
// the report's transactions that share them (a million "NOTPROVIDED" are
// one group): the matching stays linear.
struct TGroupe {
    std::uint32_t Lot = 0;
    std::uint32_t NombreCandidats = 0;
    qsizetype PremierCandidat = 0;
    std::vector<qsizetype> AutresCandidats; // from the second on, at most CandidatsGardes in all

    void AjouteCandidat(qsizetype ligne)
    {
        if (NombreCandidats == 0)
            PremierCandidat = ligne;
        else if (AutresCandidats.size() + 1 < CandidatsGardes)
            AutresCandidats.push_back(ligne);
        ++NombreCandidats;
    }
};

// ... and of one amount and IBAN as the report gives them (empty: any).
struct TCible {
    std::uint32_t NombreRetenus = 0;
    qsizetype PremierRetenu = 0;
};

// The end-to-end id's entries in the report's order, and its groups.
struct TChaine {
    std::uint32_t Tete = UINT32_MAX;
    std::uint32_t Queue = UINT32_MAX;
    std::uint32_t Nombre = 0;           // entries
    std::vector<std::uint32_t> Groupes; // of a long chain only
};

// Up to this many entries, an end-to-end id's lines are compared with each
// entry (cheaper for the usual single one); beyond, by groups and keys.
constexpr std::uint32_t ChaineCourte = 8;

// A key of the matching: the block, the amount's value ("" for any, "?" for
// no number), the IBAN ("" for any) and the end-to-end id.
std::string CleCible(std::uint32_t lot, std::string_view montant, std::string_view iban, std::string_view reference)
{
    std::string cle(reinterpret_cast<const char *>(&lot), sizeof lot);
    cle.append(montant).push_back('\0');
    cle.append(iban).push_back('\0');
    cle.append(reference);
    return cle;
}

std::string CleMontant(std::string_view montant)
{
    return MontantCanonique(montant).value_or(std::string("?"));
}

// A transaction of the report kept for matching: those it does not accept,
// and those whose status differs from the one their block or file gives.
// Kept small: a report may reject a million transactions one by one.
struct TEntree {
    std::string Reference;
    std::string Montant; // as the report gives it, empty when it does not
    std::string Iban;    // without blanks, in capitals; empty when not given
    std::uint32_t Lot = 0;
    std::uint32_t Statut = 0;                 // in TRetour::Statuts
    std::uint32_t MemeReference = UINT32_MAX; // the next entry of the same end-to-end id
    std::uint32_t Groupe = UINT32_MAX;        // its end-to-end id and block, in TRetour::Groupes (a long chain only)
    std::uint32_t Cible = 0;                  // ... and its amount and IBAN, in TRetour::Cibles
    std::uint32_t NombreCandidats = 0;        // lines of its block and end-to-end id
    std::uint32_t NombreRetenus = 0;          // ... and of its amount and IBAN
    qsizetype PremierCandidat = 0;
    qsizetype PremierRetenu = 0;
    std::vector<qsizetype> AutresCandidats; // from the second on, at most CandidatsGardes in all
    qsizetype Ligne = 0;                    // the one line it matches, once resolved
    bool Ambigue = false;

    void AjouteCandidat(qsizetype ligne)
    {
        if (NombreCandidats == 0)
            PremierCandidat = ligne;
        else if (AutresCandidats.size() + 1 < CandidatsGardes)
            AutresCandidats.push_back(ligne);
        ++NombreCandidats;
    }
    std::vector<qsizetype> Candidats() const
    {
        std::vector<qsizetype> c{PremierCandidat};
        c.insert(c.end(), AutresCandidats.begin(), AutresCandidats.end());
        return c;
    }
};

QString ListeLignes(const std::vector<qsizetype> &lignes, std::uint32_t nombre)
{
    QStringList l;
    for (qsizetype n : lignes)
        l << QString::number(n);
    QString texte = l.join(QStringLiteral(", "));
    if (nombre > lignes.size())
        texte += QStringLiteral(" et %1 autre(s)").arg(nombre - lignes.size());
    return texte;
}

QString LibelleCategorie(TCategorie categorie)
{
    switch (categorie) {
    case TCategorie::Acceptee:
        return QStringLiteral("acceptée");
    case TCategorie::Rejetee:
        return QStringLiteral("rejetée");
    case TCategorie::EnAttente:
        return QStringLiteral("en attente");
    case TCategorie::Partielle:
        return QStringLiteral("partiellement acceptée");
    case TCategorie::Inconnue:
        break;
    }
    return QStringLiteral("statut inconnu");
}

// "rejeté (RJCT)", or the code alone when the list does not hold it.
QString Statut(const QString &code)
{
    if (code.isEmpty())
        return QStringLiteral("pas de statut donné");
    const QString libelle = CodesRaison::LibelleStatut(code);
    return libelle.isEmpty() ? QStringLiteral("statut « %1 »").arg(code) : QStringLiteral("%1 (%2)").arg(libelle, code);
}

// The reasons of a status: their codes and their wordings.
QStringList Codes(const TStatutRetour &statut)
{
    QStringList codes;
    for (const TRaisonRetour &r : statut.Raisons)
        codes << r.Code;
    return codes;
}

QString Motifs(const TStatutRetour &statut)
{
    QStringList motifs;
    for (const TRaisonRetour &r : statut.Raisons) {
        if (r.Proprietaire) {
            motifs << QStringLiteral("%1 (code propre à la banque)").arg(r.Code);
            continue;
        }
        const QString libelle = CodesRaison::LibelleRaison(r.Code);
        motifs << (libelle.isEmpty() ? r.Code : QStringLiteral("%1 %2").arg(r.Code, libelle));
    }
    if (statut.RaisonsOmises > 0)
        motifs << QStringLiteral("%1 autre(s) raison(s)").arg(statut.RaisonsOmises);
    return motifs.join(QStringLiteral(" ; "));
}

QString Informations(const TStatutRetour &statut)
{
    QStringList textes;
    for (const TRaisonRetour &r : statut.Raisons)
        for (const QString &t : r.Textes)
            textes << t.trimmed();
    textes.removeAll(QString());
    return textes.join(QStringLiteral(" / "));
}

// One row of the table: a transaction the bank did not accept.
struct TRangee {
    QString Ligne;
    QString Reference;
    QString Nom;
    QString Montant;
    QString Iban;
    QString Statut;
    QStringList Codes;
    QString Motifs;
    QString Information;
};

// A text of the report on one line of the terminal: line breaks, tabs and
// the other controls (XML lets some through) as blanks.
QString SurUneLigne(QString texte)
{
    for (QChar &c : texte)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            c = QLatin1Char(' ');
    return texte;
}

// Standard output through a buffer: a row at a time would flush a million times.
class TSortie
{
public:
    explicit TSortie(IAffichage &affichage)
        : Affichage(affichage)
    {
    }
    ~TSortie() { Vide(); }
    TSortie(const TSortie &) = delete;
    TSortie &operator=(const TSortie &) = delete;

    void Ligne(const QString &ligne)
    {
        Tampon += ligne;
        Tampon += QLatin1Char('\n');
        if (Tampon.size() >= 1 << 16)
            Vide();
    }
    void Vide()
    {
        if (!Tampon.isEmpty())
            Affichage.EcritSortie(Tampon);
        Tampon.clear();
    }

private:
    IAffichage &Affichage;
    QString Tampon;
};

struct TCompte {
    qsizetype Nombre = 0;
    TSommeDecimale Somme;
};

// The encoding and the line end of the source, for the file of rejected
// lines: written in the source's own form (a UTF-16 source gives UTF-8).
struct TFormeSource {
    bool Utf8 = false;
    QByteArray FinDeLigne = "\r\n";
};

TFormeSource FormeSource(const QByteArray &nom)
{
    TFormeSource forme;
    const int fd = ::open(nom.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return forme;
    char tampon[1 << 16];
    const ssize_t n = ::read(fd, tampon, sizeof tampon);
    ::close(fd);
    if (n <= 0)
        return forme;
    const std::string_view debut(tampon, static_cast<std::size_t>(n));
    if (debut.substr(0, 3) == "\xEF\xBB\xBF" || debut.substr(0, 2) == "\xFF\xFE" || debut.substr(0, 2) == "\xFE\xFF")
        forme.Utf8 = true;
    const bool utf16 = debut.substr(0, 2) == "\xFF\xFE" || debut.substr(0, 2) == "\xFE\xFF";
    if (!utf16) {
        const std::size_t fin = debut.find_first_of("\r\n");
        if (fin != std::string_view::npos)
            forme.FinDeLigne = debut[fin] == '\n' ? "\n" : (fin + 1 < debut.size() && debut[fin + 1] == '\n' ? "\r\n" : "\r");
    }
    return forme;
}

class TRetour
{
public:
    TRetour(IAffichage &affichage)
        : Affichage(affichage), Sortie(affichage)
    {
    }

    int Lance(const QByteArrayList &parametres);

private:
    IAffichage &Affichage;
    TSortie Sortie;

    QByteArray FichierRapport;
    QByteArray FichierSource;
    QByteArray FichierRejets;
    bool Csv = false;

    // The source.
    TListeSource Source;
    bool Virement = false;
    std::vector<std::string> EnteteSource; // lines 1 to 9 or 10
    TFormeSource Forme;

    // The report.
    TEnteteRetour Entete;
    std::vector<TLotConnu> Lots;
    std::vector<TEntree> Entrees;
    std::unordered_map<std::string, TChaine> ParReference; // the entries and groups of each end-to-end id
    std::vector<TGroupe> Groupes;
    std::vector<TCible> Cibles;
    std::unordered_map<std::string, std::uint32_t> IndexCibles;
    std::string Cle; // the end-to-end id of a source line, looked up
    // The blocks of each end-to-end id that the report names on several
    // lines it cannot tell apart: every such line is "indéterminée", however many.
    std::unordered_map<std::string, std::vector<std::uint32_t>> LotsAmbigus;
    bool Detaille = false; // the report names at least one transaction, or a block of the source not accepted in full
    // The statuses of the kept transactions, each status with its reasons once.
    std::vector<TStatutRetour> Statuts;
    std::unordered_map<QString, std::uint32_t> IndexStatuts;

    // The outcome.
    TCompte Acceptees, Rejetees, EnAttente, Indeterminees, SansStatut, Total;
    qsizetype LignesRejetees = 0;
    bool RejetAmbigu = false;       // a rejected transaction of the report on one of several lines
    bool PartielSansDetail = false; // lines of a partial acceptance that names no transaction

    void LitParametres(const QByteArrayList &parametres);
    void LitEnteteSource();
    void LitRapport();
    TCategorie CategorieParDefaut(std::size_t lot) const;
    TCategorie CategorieDeLaLigne(const TBlocLigne &bloc, const TStatutRetour **statut, QString *origine) const;
    // What places a line cut by DecoupeChamps in its block: its sequence
    // type, its DATE= (else line 6) and its CATEGORIE=.
    TBlocLigne BlocDeLaLigne(const std::vector<std::string_view> &champs) const;
    bool LigneAmbigue(std::string_view reference, const TBlocLigne &bloc);
    void Rapproche();
    void Resout();
    void VerifieTotaux();
    void EcritEntete();
    void EcritRangee(const TRangee &rangee);
    void EcritLignes();
    void EcritBilan();
    void Message(const QString &ligne);
};

void TRetour::Message(const QString &ligne)
{
    // With --csv, standard output is for the spreadsheet only.
    if (Csv)
        Affichage.EcritSortieErreur(SurUneLigne(ligne));
    else
        Sortie.Ligne(SurUneLigne(ligne));
}

void TRetour::LitParametres(const QByteArrayList &parametres)
{
    Commutateurs::TParametresRetour p;
    if (const std::optional<QString> refus = Commutateurs::LitRetour(parametres, p))
        throw EIncompatible(*refus);
    FichierRapport = p.FichierRapport;
    FichierSource = p.FichierSource;
    FichierRejets = p.FichierRejets;
    Csv = p.Csv;
}

void TRetour::LitEnteteSource()
{
    Source.Ouvre(FichierSource);
    std::string_view ligne;
    if (!Source.Suivante(ligne))
        throw EIncompatible(QStringLiteral("Le fichier source est vide ou n'existe pas !"));
    Virement = EstVirement(ligne);
    EnteteSource.emplace_back(ligne);
    const std::size_t lignes = 1 + (Virement ? DescriptionVirement() : DescriptionPrelevement()).Entete.size();
    while (EnteteSource.size() < lignes) {
        if (!Source.Suivante(ligne))
            throw EIncompatible(QStringLiteral("le fichier source s'arrête à la ligne %1, avant la fin de son en-tête").arg(EnteteSource.size()));
        EnteteSource.emplace_back(ligne);
    }
    Forme = FormeSource(FichierSource);
    if (Source.Utf8SansMarque())
        Forme.Utf8 = true; // read as UTF-8: written back as UTF-8, with its mark
}

TCategorie TRetour::CategorieParDefaut(std::size_t lot) const
{
    const TCategorie c = CodesRaison::Categorie(Lots[lot].Statut.Code);
    if (!Lots[lot].Statut.Code.isEmpty())
        return c == TCategorie::Partielle ? TCategorie::Acceptee : c;
    const TCategorie g = CodesRaison::Categorie(Entete.Statut.Code);
    if (Entete.Statut.Code.isEmpty())
        return TCategorie::Inconnue;
    return g == TCategorie::Partielle ? TCategorie::Acceptee : g;
}

void TRetour::LitRapport()
{
    const std::string ligne2 = EnteteSource[1];
    TRecepteurRetour recepteur;
    recepteur.Entete = [&](const TEnteteRetour &entete) {
        Entete = entete;
        const std::string original = En8Bits(entete.OrgnlMsgId);
        if (original != ligne2 && (JeuSEPA::PremierHorsJeu(ligne2) == std::string_view::npos || original != Translittere(ligne2)))
            throw EIncompatible(QStringLiteral("le rapport répond au message « %1 », et la ligne 2 du fichier source est « %2 »").arg(entete.OrgnlMsgId, Texte(ligne2)));
        const QString nom = entete.OrgnlMsgNmId.toLower();
        if ((Virement && nom.startsWith(QLatin1StringView("pain.008"))) || (!Virement && nom.startsWith(QLatin1StringView("pain.001"))))
            throw EIncompatible(QStringLiteral("le rapport répond à un message %1 (%2), et le fichier source est un fichier de %3")
                                    .arg(nom.startsWith(QLatin1StringView("pain.008")) ? QStringLiteral("de prélèvements") : QStringLiteral("de virements"),
                                         entete.OrgnlMsgNmId, Virement ? QStringLiteral("virements") : QStringLiteral("prélèvements")));
    };
    recepteur.Lot = [&](const TLotRetour &lot) {
        TLotConnu l;
        l.Id = lot.OrgnlPmtInfId;
        l.Statut = lot.Statut;
        l.NbOfTxs = lot.OrgnlNbOfTxs;
        l.CtrlSum = lot.OrgnlCtrlSum;
        DetermineLaPortee(l, EnteteSource[4], Virement);
        // A block of the source that is not accepted in full says which part
        // of the file's partial acceptance was refused: the others were not.
        if (l.Portee != TPortee::Inconnue && !l.Statut.Code.isEmpty() && CodesRaison::Categorie(l.Statut.Code) != TCategorie::Acceptee)
            Detaille = true;
        Lots.push_back(std::move(l));
    };
    recepteur.Transaction = [&](const TLotRetour &, const TTransactionRetour &t) {
        const std::size_t lot = Lots.size() - 1;
        Detaille = true;
        Lots[lot].Detaille = true;
        const TCategorie categorie = CodesRaison::Categorie(t.Statut.Code);
        const TCategorie parDefaut = CategorieParDefaut(lot);
        if (categorie == TCategorie::Acceptee && parDefaut == TCategorie::Acceptee)
            return;
        if (Entrees.size() >= UINT32_MAX)
            throw EIncompatible(QStringLiteral("le rapport rejette plus de 4 milliards de transactions"));
        TEntree &e = Entrees.emplace_back();
        e.Reference = En8Bits(t.OrgnlEndToEndId);
        e.Montant = En8Bits(t.Montant);
        e.Iban = IbanCompact(En8Bits(Virement ? t.IbanCreancier : t.IbanDebiteur));
        e.Lot = static_cast<std::uint32_t>(lot);
        QString cle = t.Statut.Code;
        for (const TRaisonRetour &r : t.Statut.Raisons)
            cle += QLatin1Char('\n') + r.Code + (r.Proprietaire ? QStringLiteral("\tP") : QString()) + QLatin1Char('\t') + r.Textes.join(QLatin1Char('\t'));
        cle += QStringLiteral("\n%1").arg(t.Statut.RaisonsOmises);
        const auto statut = IndexStatuts.try_emplace(cle, static_cast<std::uint32_t>(Statuts.size()));
        if (statut.second)
            Statuts.push_back(t.Statut);
        e.Statut = statut.first->second;
        const std::uint32_t index = static_cast<std::uint32_t>(Entrees.size() - 1);
        // Appended at the end of the chain, so that the report's order stays.
        TChaine &chaine = ParReference[e.Reference];
        if (chaine.Tete == UINT32_MAX)
            chaine.Tete = index;
        else
            Entrees[chaine.Queue].MemeReference = index;
        chaine.Queue = index;
        ++chaine.Nombre;
    };
    try {
        Retour::Lit(FichierRapport, recepteur);
    } catch (const EIncompatible &) {
        throw;
    } catch (const EErreur &e) {
        throw EIncompatible(QStringLiteral("Impossible de lire le rapport de la banque « %1 » : %2").arg(QFile::decodeName(FichierRapport), e.Message));
    }
    if (Entete.OrgnlMsgId.isEmpty())
        throw EIncompatible(QStringLiteral("le rapport ne dit pas à quel message il répond (OrgnlMsgId)"));

    // The groups of each end-to-end id, and the amounts and IBANs asked.
    for (auto &[reference, chaine] : ParReference) {
        if (chaine.Nombre <= ChaineCourte)
            continue;
        for (std::uint32_t i = chaine.Tete; i != UINT32_MAX; i = Entrees[i].MemeReference) {
            TEntree &e = Entrees[i];
            const auto groupe = std::find_if(chaine.Groupes.begin(), chaine.Groupes.end(), [&](std::uint32_t g) { return Groupes[g].Lot == e.Lot; });
            if (groupe != chaine.Groupes.end()) {
                e.Groupe = *groupe;
            } else {
                e.Groupe = static_cast<std::uint32_t>(Groupes.size());
                Groupes.emplace_back().Lot = e.Lot;
                chaine.Groupes.push_back(e.Groupe);
            }
            const auto cible = IndexCibles.try_emplace(CleCible(e.Lot, e.Montant.empty() ? std::string() : CleMontant(e.Montant), e.Iban, reference),
                                                       static_cast<std::uint32_t>(Cibles.size()));
            if (cible.second)
                Cibles.emplace_back();
            e.Cible = cible.first->second;
        }
    }
}

// The second reading: every source line, the report's transactions placed on
// the lines they may stand for.
void TRetour::Rapproche()
{
    std::string_view ligne;
    std::vector<std::string_view> champs;
    while (Source.Suivante(ligne)) {
        if (LigneVide(ligne))
            continue;
        const qsizetype numero = Source.Numero();
        DecoupeChamps(ligne, champs);
        const std::string_view montant = ChampOuVide(champs, ChampMontant);
        try {
            Total.Somme.Ajoute(montant);
        } catch (const EErreur &e) {
            throw EIncompatible(QStringLiteral("ligne %1 du fichier source, montant : %2").arg(numero).arg(e.Message));
        }
        ++Total.Nombre;
        const TBlocLigne bloc = BlocDeLaLigne(champs);
        for (TLotConnu &lot : Lots)
            if (Couvre(lot, bloc)) {
                ++lot.Lignes;
                lot.Somme.Ajoute(montant);
            }
        if (ParReference.empty())
            continue;
        const std::string_view reference = ChampOuVide(champs, ChampReference);
        Cle.assign(reference);
        auto trouve = ParReference.find(Cle);
        if (trouve == ParReference.end() && JeuSEPA::PremierHorsJeu(reference) != std::string_view::npos)
            trouve = ParReference.find(Translittere(reference));
        if (trouve == ParReference.end())
            continue;
        // The line's amount and IBAN, read once, when a block of the report
        // may hold the line.
        std::string montantCanonique;
        std::string iban;
        bool lus = false;
        const auto litMontantEtIban = [&] {
            if (lus)
                return;
            montantCanonique = CleMontant(montant);
            iban = IbanCompact(ChampOuVide(champs, ChampIban));
            lus = true;
        };
        const std::string &cleReference = trouve->first;
        if (trouve->second.Nombre <= ChaineCourte) {
            for (std::uint32_t i = trouve->second.Tete; i != UINT32_MAX; i = Entrees[i].MemeReference) {
                TEntree &e = Entrees[i];
                const TLotConnu &lot = Lots[e.Lot];
                if (lot.Portee == TPortee::Sequence && !Couvre(lot, bloc))
                    continue;
                e.AjouteCandidat(numero);
                litMontantEtIban();
                if ((e.Montant.empty() || CleMontant(e.Montant) == montantCanonique) && (e.Iban.empty() || e.Iban == iban)) {
                    if (e.NombreRetenus++ == 0)
                        e.PremierRetenu = numero;
                }
            }
            continue;
        }
        for (std::uint32_t g : trouve->second.Groupes) {
            TGroupe &groupe = Groupes[g];
            const TLotConnu &lot = Lots[groupe.Lot];
            if (lot.Portee == TPortee::Sequence && !Couvre(lot, bloc))
                continue;
            groupe.AjouteCandidat(numero);
            litMontantEtIban();
            // The entries of this amount and IBAN, of any amount, of any IBAN, of any of both.
            const std::string_view montants[] = {montantCanonique, std::string_view()};
            const std::string_view ibans[] = {iban, std::string_view()};
            for (std::size_t m = 0; m < 2; ++m)
                for (std::size_t i = 0; i < (iban.empty() ? 1u : 2u); ++i) {
                    const auto cible = IndexCibles.find(CleCible(groupe.Lot, montants[m], ibans[i], cleReference));
                    if (cible != IndexCibles.end() && Cibles[cible->second].NombreRetenus++ == 0)
                        Cibles[cible->second].PremierRetenu = numero;
                }
        }
    }
}

void TRetour::Resout()
{
    QStringList introuvables;
    for (TEntree &e : Entrees) {
        if (e.Groupe != UINT32_MAX) {
            const TGroupe &groupe = Groupes[e.Groupe];
            e.NombreCandidats = groupe.NombreCandidats;
            e.PremierCandidat = groupe.PremierCandidat;
            e.AutresCandidats = groupe.AutresCandidats;
            e.NombreRetenus = Cibles[e.Cible].NombreRetenus;
            e.PremierRetenu = Cibles[e.Cible].PremierRetenu;
        }
        const bool repetee = e.NombreCandidats > 1 || e.Reference == "NOTPROVIDED";
        if (e.NombreCandidats == 1 && !repetee)
            e.Ligne = e.PremierCandidat;
        else if (e.NombreCandidats > 0 && e.NombreRetenus == 1)
            e.Ligne = e.PremierRetenu;
        else if (e.NombreCandidats > 0) {
            e.Ambigue = true;
            LotsAmbigus[e.Reference].push_back(e.Lot);
        } else
            introuvables << Texte(e.Reference);
    }
    if (!introuvables.isEmpty()) {
        const qsizetype n = introuvables.size();
        if (n > 10) {
            introuvables = introuvables.mid(0, 10);
            introuvables << QStringLiteral("...");
        }
        throw EIncompatible(QStringLiteral("%1 transaction(s) du rapport introuvable(s) dans le fichier source : %2").arg(n).arg(introuvables.join(QStringLiteral(", "))));
    }
    for (const TLotConnu &lot : Lots)
        if (lot.Portee == TPortee::Inconnue && !lot.Statut.Code.isEmpty() && CodesRaison::Categorie(lot.Statut.Code) != TCategorie::Partielle
            && CodesRaison::Categorie(lot.Statut.Code) != TCategorie::Acceptee)
            throw EIncompatible(QStringLiteral("le lot « %1 » du rapport (%2) n'est pas un lot de ce fichier source (ligne 5 : « %3 »)")
                                    .arg(lot.Id, Statut(lot.Statut.Code), Texte(EnteteSource[4])));
}

// What the report says of the whole, checked against the source.
void TRetour::VerifieTotaux()
{
    const auto verifie = [](const QString &quoi, const QString &nombre, const QString &somme, qsizetype lignes, const TSommeDecimale &total) {
        if (!nombre.isEmpty() && nombre.trimmed() != QString::number(lignes))
            throw EIncompatible(QStringLiteral("%1 : le rapport compte %2 transaction(s), le fichier source %3").arg(quoi, nombre).arg(lignes));
        if (!somme.isEmpty() && MontantCanonique(En8Bits(somme)) != MontantCanonique(Vue(total.Format000().toStdString())))
            throw EIncompatible(QStringLiteral("%1 : le rapport totalise %2, le fichier source %3").arg(quoi, somme, QString::fromLatin1(total.Format000())));
    };
    verifie(QStringLiteral("message « %1 »").arg(Entete.OrgnlMsgId), Entete.OrgnlNbOfTxs, Entete.OrgnlCtrlSum, Total.Nombre, Total.Somme);
    for (const TLotConnu &lot : Lots)
        if (lot.Portee != TPortee::Inconnue)
            verifie(QStringLiteral("lot « %1 »").arg(lot.Id), lot.NbOfTxs, lot.CtrlSum, lot.Lignes, lot.Somme);
}

void TRetour::EcritEntete()
{
    Message(QStringLiteral("Rapport de la banque %1 du %2 (%3)").arg(Entete.MsgId, Entete.CreDtTm, Entete.Version));
    QString origine = QStringLiteral("Répond au message %1").arg(Entete.OrgnlMsgId);
    if (!Entete.OrgnlMsgNmId.isEmpty())
        origine += QStringLiteral(" (%1)").arg(Entete.OrgnlMsgNmId);
    if (!Entete.OrgnlCreDtTm.isEmpty())
        origine += QStringLiteral(" du %1").arg(Entete.OrgnlCreDtTm);
    Message(origine + QStringLiteral(", fichier source %1 (%2)").arg(QFile::decodeName(FichierSource), Virement ? QStringLiteral("virements") : QStringLiteral("prélèvements")));
    const auto raisons = [](const TStatutRetour &s) {
        QString t;
        const QString motifs = Motifs(s);
        if (!motifs.isEmpty())
            t += QStringLiteral(" : ") + motifs;
        const QString info = Informations(s);
        if (!info.isEmpty())
            t += QStringLiteral(" « %1 »").arg(info);
        return t;
    };
    Message(QStringLiteral("Fichier : %1%2").arg(Statut(Entete.Statut.Code), raisons(Entete.Statut)));
    for (const TLotConnu &lot : Lots) {
        QString portee;
        if (lot.Portee == TPortee::Sequence && lot.Date.empty() && !lot.Categorie)
            portee = QStringLiteral(" (prélèvements %1)").arg(QString::fromLatin1(lot.Sequence));
        else if (lot.Portee == TPortee::Sequence && lot.Date.empty())
            portee = QStringLiteral(" (%1%2, catégorie %3)")
                         .arg(Virement ? QStringLiteral("virements") : QStringLiteral("prélèvements"))
                         .arg(lot.Sequence.empty() ? QString() : QStringLiteral(" ") + QString::fromLatin1(lot.Sequence))
                         .arg(lot.Categorie->empty() ? QStringLiteral("aucune") : QString::fromLatin1(*lot.Categorie));
        else if (lot.Portee == TPortee::Sequence)
            portee = QStringLiteral(" (%1 du %2%3)")
                         .arg(Virement ? QStringLiteral("virements") : QStringLiteral("prélèvements"), QString::fromLatin1(lot.Date))
                         .arg(lot.Sequence.empty() ? QString() : QStringLiteral(" ") + QString::fromLatin1(lot.Sequence));
        else if (lot.Portee == TPortee::Inconnue)
            portee = QStringLiteral(" (lot que le fichier source ne nomme pas)");
        Message(QStringLiteral("Lot %1%2 : %3%4").arg(lot.Id, portee, Statut(lot.Statut.Code), raisons(lot.Statut)));
    }
    if (Csv) {
        Sortie.Ligne(QStringLiteral("ligne;reference;nom;montant;iban;statut;code;motif;information"));
    } else {
        Sortie.Ligne(QString());
        Sortie.Ligne(QStringLiteral("Transactions rejetées ou en attente :"));
        Sortie.Ligne(QStringLiteral("ligne | référence | nom | montant | IBAN | statut | motif | information de la banque"));
    }
}

void TRetour::EcritRangee(const TRangee &r)
{
    if (Csv) {
        // Every cell, the bank's texts as the source's (a debtor's name comes
        // from a customer's form): none that a spreadsheet would run.
        QStringList champs{r.Ligne, r.Reference, r.Nom, r.Montant, r.Iban, r.Statut, r.Codes.join(QLatin1Char(' ')), r.Motifs, r.Information};
        for (QString &c : champs) {
            const bool controle = !c.isEmpty() && (c.front() == QLatin1Char('\t') || c.front() == QLatin1Char('\r'));
            c = SurUneLigne(c);
            c = controle ? Csv::Champ(QLatin1Char('\'') + c) : Csv::CelluleSure(c);
        }
        Sortie.Ligne(champs.join(QLatin1Char(';')));
        return;
    }
    Sortie.Ligne(SurUneLigne(QStringList{r.Ligne, r.Reference, r.Nom, r.Montant, r.Iban, r.Statut, r.Motifs, r.Information}.join(QStringLiteral(" | "))));
}

// The status of a line that no transaction of the report names: its block's,
// else the file's. `statut` and `origine` tell where it came from.
TBlocLigne TRetour::BlocDeLaLigne(const std::vector<std::string_view> &champs) const
{
    const TDescriptionFichier &d = Virement ? DescriptionVirement() : DescriptionPrelevement();
    TBlocLigne bloc;
    bloc.Sequence = Virement ? std::string_view("RCUR") : SequenceDeLaLigne(champs);
    bloc.Date = ChampsNommes::ValeurDeLaLigne(champs, d, ChampsNommes::TCle::Date);
    if (bloc.Date.empty())
        bloc.Date = EnteteSource[5];
    bloc.Categorie = ChampsNommes::ValeurDeLaLigne(champs, d, ChampsNommes::TCle::Categorie);
    return bloc;
}

TCategorie TRetour::CategorieDeLaLigne(const TBlocLigne &bloc, const TStatutRetour **statut, QString *origine) const
{
    // A partial acceptance with no transaction below it says nothing of which
    // were rejected: the line stays "Partielle", told "indéterminée".
    for (const TLotConnu &lot : Lots) {
        if (!Couvre(lot, bloc) || lot.Statut.Code.isEmpty())
            continue;
        *statut = &lot.Statut;
        *origine = QStringLiteral(" avec le lot %1").arg(lot.Id);
        const TCategorie c = CodesRaison::Categorie(lot.Statut.Code);
        return c == TCategorie::Partielle && lot.Detaille ? TCategorie::Acceptee : c;
    }
    *statut = &Entete.Statut;
    *origine = QStringLiteral(" avec le fichier");
    if (Entete.Statut.Code.isEmpty())
        return TCategorie::Inconnue;
    const TCategorie c = CodesRaison::Categorie(Entete.Statut.Code);
    return c == TCategorie::Partielle && Detaille ? TCategorie::Acceptee : c;
}

bool TRetour::LigneAmbigue(std::string_view reference, const TBlocLigne &bloc)
{
    if (LotsAmbigus.empty())
        return false;
    Cle.assign(reference);
    auto trouve = LotsAmbigus.find(Cle);
    if (trouve == LotsAmbigus.end() && JeuSEPA::PremierHorsJeu(reference) != std::string_view::npos)
        trouve = LotsAmbigus.find(Translittere(reference));
    if (trouve == LotsAmbigus.end())
        return false;
    for (std::uint32_t l : trouve->second)
        if (!(Lots[l].Portee == TPortee::Sequence && !Couvre(Lots[l], bloc)))
            return true;
    return false;
}

// The third reading: each line's status, in source order; the rows, the
// totals and the file of rejected lines.
void TRetour::EcritLignes()
{
    std::unordered_map<qsizetype, std::size_t> parLigne;
    std::unordered_map<qsizetype, bool> douteuses;
    for (std::size_t i = 0; i < Entrees.size(); ++i) {
        if (Entrees[i].Ambigue)
            for (qsizetype n : Entrees[i].Candidats())
                douteuses[n] = true;
        else
            parLigne[Entrees[i].Ligne] = i;
    }

    std::optional<TFichierCible> rejets;
    const auto ecritRejet = [&](std::string_view ligne) {
        if (!rejets)
            return;
        const QByteArray octets = Forme.Utf8 ? Texte(ligne).toUtf8() : QByteArray(ligne.data(), static_cast<qsizetype>(ligne.size()));
        rejets->Ecrit(octets.constData(), static_cast<std::size_t>(octets.size()));
        rejets->Ecrit(Forme.FinDeLigne.constData(), static_cast<std::size_t>(Forme.FinDeLigne.size()));
    };
    if (!FichierRejets.isEmpty()) {
        rejets.emplace(FichierRejets);
        if (Forme.Utf8)
            rejets->Ecrit("\xEF\xBB\xBF", 3);
        for (std::size_t i = 0; i < EnteteSource.size(); ++i)
            ecritRejet(i == 1 ? IdentifiantRenvoi(EnteteSource[1]) : EnteteSource[i]);
    }

    Source.Rembobine();
    std::string_view ligne;
    for (std::size_t i = 0; i < EnteteSource.size(); ++i)
        if (!Source.Suivante(ligne))
            throw EIncompatible(QStringLiteral("le fichier source a changé pendant la lecture"));
    std::vector<std::string_view> champs;
    while (Source.Suivante(ligne)) {
        if (LigneVide(ligne))
            continue;
        const qsizetype numero = Source.Numero();
        DecoupeChamps(ligne, champs);
        const std::string_view montant = ChampOuVide(champs, ChampMontant);
        const TBlocLigne bloc = BlocDeLaLigne(champs);
        const auto entree = parLigne.find(numero);
        TCategorie categorie;
        const TStatutRetour *statut = nullptr;
        QString origine;
        if (entree != parLigne.end()) {
            statut = &Statuts[Entrees[entree->second].Statut];
            categorie = CodesRaison::Categorie(statut->Code);
            if (categorie == TCategorie::Partielle)
                categorie = TCategorie::Inconnue;
        } else if (douteuses.count(numero) || LigneAmbigue(ChampOuVide(champs, ChampReference), bloc)) {
            Indeterminees.Somme.Ajoute(montant);
            ++Indeterminees.Nombre;
            continue;
        } else {
            categorie = CategorieDeLaLigne(bloc, &statut, &origine);
            if (categorie == TCategorie::Partielle) {
                Indeterminees.Somme.Ajoute(montant);
                ++Indeterminees.Nombre;
                PartielSansDetail = true;
                continue;
            }
            if (categorie == TCategorie::Inconnue && statut->Code.isEmpty()) {
                SansStatut.Somme.Ajoute(montant);
                ++SansStatut.Nombre;
                continue;
            }
        }
        TCompte &compte = categorie == TCategorie::Acceptee ? Acceptees : categorie == TCategorie::Rejetee ? Rejetees
                                                                                                           : EnAttente;
        compte.Somme.Ajoute(montant);
        ++compte.Nombre;
        if (categorie == TCategorie::Acceptee)
            continue;
        if (categorie == TCategorie::Rejetee) {
            ++LignesRejetees;
            ecritRejet(ligne);
        }
        TRangee r;
        r.Ligne = QString::number(numero);
        r.Reference = Texte(ChampOuVide(champs, ChampReference));
        r.Nom = Texte(ChampOuVide(champs, ChampNom));
        r.Montant = Texte(montant);
        r.Iban = Texte(ChampOuVide(champs, ChampIban));
        r.Statut = (categorie == TCategorie::Inconnue ? Statut(statut->Code) : LibelleCategorie(categorie)) + origine;
        r.Codes = Codes(*statut);
        r.Motifs = Motifs(*statut);
        r.Information = Informations(*statut);
        EcritRangee(r);
    }
    // The lines read again are those the matching saw (TListeSource::Rembobine
    // already refuses a file whose size or time changed).
    if (Acceptees.Nombre + Rejetees.Nombre + EnAttente.Nombre + Indeterminees.Nombre + SansStatut.Nombre != Total.Nombre)
        throw EIncompatible(QStringLiteral("le fichier source a changé pendant la lecture"));

    // The report's transactions that stand for more than one line.
    for (const TEntree &e : Entrees) {
        if (!e.Ambigue)
            continue;
        const TStatutRetour &statut = Statuts[e.Statut];
        const TCategorie categorie = CodesRaison::Categorie(statut.Code);
        TRangee r;
        r.Ligne = QStringLiteral("?");
        r.Reference = Texte(e.Reference);
        r.Montant = Texte(e.Montant);
        r.Iban = Texte(e.Iban);
        r.Statut = QStringLiteral("%1, ligne ambiguë : lignes %2 possibles").arg(LibelleCategorie(categorie), ListeLignes(e.Candidats(), e.NombreCandidats));
        if (e.NombreRetenus == 0 && e.NombreCandidats > 1)
            r.Statut += QStringLiteral(", aucune avec le montant et l'IBAN du rapport");
        r.Codes = Codes(statut);
        r.Motifs = Motifs(statut);
        r.Information = Informations(statut);
        EcritRangee(r);
        if (categorie == TCategorie::Rejetee) {
            RejetAmbigu = true;
            if (rejets)
                Affichage.EcritSortieErreur(QStringLiteral("Rejet de « %1 » non repris dans %2 : il peut s'agir des lignes %3 du fichier source")
                                                .arg(Texte(e.Reference), QFile::decodeName(FichierRejets), ListeLignes(e.Candidats(), e.NombreCandidats)));
        }
    }

    if (rejets) {
        if (LignesRejetees > 0) {
            rejets->Valide();
            Affichage.EcritSortieErreur(QStringLiteral("%1 ligne(s) rejetée(s) écrite(s) dans %2, message « %3 »")
                                            .arg(LignesRejetees)
                                            .arg(QFile::decodeName(FichierRejets), Texte(IdentifiantRenvoi(EnteteSource[1]))));
        } else {
            Affichage.EcritSortieErreur(QStringLiteral("Aucune transaction rejetée : %1 n'est pas écrit").arg(QFile::decodeName(FichierRejets)));
        }
    }
}

void TRetour::EcritBilan()
{
    if (Csv)
        Sortie.Vide();
    else
        Sortie.Ligne(QString());
    const auto ligne = [this](const QString &quoi, const TCompte &c) {
        Message(QStringLiteral("  %1 : %2 transaction(s), %3 EUR").arg(quoi).arg(c.Nombre).arg(QString::fromLatin1(c.Somme.Format000())));
    };
    Message(QStringLiteral("Totaux :"));
    ligne(QStringLiteral("acceptées"), Acceptees);
    ligne(QStringLiteral("rejetées"), Rejetees);
    if (EnAttente.Nombre > 0)
        ligne(QStringLiteral("en attente"), EnAttente);
    if (Indeterminees.Nombre > 0)
        ligne(QStringLiteral("indéterminées (correspondance ambiguë)"), Indeterminees);
    if (SansStatut.Nombre > 0)
        ligne(QStringLiteral("sans statut dans le rapport"), SansStatut);
    ligne(QStringLiteral("fichier source"), Total);
}

int TRetour::Lance(const QByteArrayList &parametres)
{
    try {
        LitParametres(parametres);
        LitEnteteSource();
        if (!FichierRejets.isEmpty()) {
            // The link itself first: a link would have the file behind it replaced.
            const QString nom = QFile::decodeName(FichierRejets);
            struct stat cible {};
            if (::lstat(FichierRejets.constData(), &cible) == 0) {
                if (S_ISLNK(cible.st_mode))
                    throw EIncompatible(QStringLiteral("Le fichier cible \"%1\" est un lien symbolique : le fichier qu'il désigne serait remplacé ; "
                                                       "nommez le fichier lui-même")
                                            .arg(nom));
                if (!S_ISREG(cible.st_mode))
                    throw EIncompatible(QStringLiteral("Le fichier cible \"%1\" existe et n'est pas un fichier ordinaire (un périphérique, un tube, un dossier) : "
                                                       "il ne sera pas remplacé")
                                            .arg(nom));
                if (Source.MemeFichier(cible.st_dev, cible.st_ino))
                    throw EIncompatible(QStringLiteral("Le fichier cible \"%1\" est le fichier source : il serait écrasé").arg(nom));
                struct stat rapport {};
                if (::stat(FichierRapport.constData(), &rapport) == 0 && rapport.st_dev == cible.st_dev && rapport.st_ino == cible.st_ino)
                    throw EIncompatible(QStringLiteral("Le fichier cible \"%1\" est le rapport de la banque : il serait écrasé").arg(nom));
            }
        }
        LitRapport();
        Rapproche();
        Resout();
        VerifieTotaux();
        EcritEntete();
        EcritLignes();
        EcritBilan();
        Sortie.Vide();
    } catch (const std::exception &e) {
        Sortie.Vide();
        Affichage.EcritSortieErreur(MessageDe(e));
        return CodeIncompatible;
    }
    const bool rejet = RejetAmbigu || PartielSansDetail || Rejetees.Nombre > 0 || CodesRaison::Categorie(Entete.Statut.Code) == TCategorie::Rejetee
        || std::any_of(Lots.begin(), Lots.end(), [](const TLotConnu &l) { return CodesRaison::Categorie(l.Statut.Code) == TCategorie::Rejetee; });
    return rejet ? CodeRejet : 0;
}
} // namespace

int LanceRetour(const QByteArrayList &parametres, IAffichage &affichage)
{
    TRetour retour(affichage);
    return retour.Lance(parametres);
}

std::string IdentifiantRenvoi(std::string_view identifiant)
{
    constexpr std::size_t Maximum = 35;
    std::string_view base = identifiant;
    unsigned long long rang = 1;
    // "...-R<digits>": a file already sent again.
    const std::size_t tiret = identifiant.rfind("-R");
    if (tiret != std::string_view::npos && tiret + 2 < identifiant.size() && identifiant.size() - tiret - 2 <= 6
        && std::all_of(identifiant.begin() + static_cast<std::ptrdiff_t>(tiret) + 2, identifiant.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        base = identifiant.substr(0, tiret);
        rang = std::stoull(std::string(identifiant.substr(tiret + 2))) + 1;
    }
    const std::string suffixe = "-R" + std::to_string(rang);
    if (base.size() + suffixe.size() > Maximum)
        base = base.substr(0, Maximum - suffixe.size());
    return std::string(base) + suffixe;
}
